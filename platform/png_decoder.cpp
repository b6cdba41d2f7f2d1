/*
 * Decodes non-interlaced PNG images through caller-supplied open, read, seek and close callbacks,
 * and hands each row to a draw callback as RGBA bytes. open() checks the signature and walks the
 * chunks, keeping in memory the header fields, the palette, the transparency data and all IDAT
 * bytes. decode() then inflates the IDAT data with zlib in one call, unfilters each row in place
 * against the one above and expands it into rowRgba_, which the PNGDRAW given to the draw callback
 * points at. open() must succeed before decode(). close(), which open() and the destructor also
 * call, releases the handle and resets the decoder's state.
 */
#include "png_decoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace {

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Deflate never expands by more than this factor; a header that asks for more
// image than the data could hold is refused before the buffer is allocated.
constexpr uint64_t kMaxDeflateRatio = 1032;
// Added to the ratio bound so that very small images still pass: 10 bytes of IDAT allow
// 10*1032+1024 = 11344 inflated bytes.
constexpr uint64_t kDeflateSlack = 1024;

// Chunk data is taken in steps, so a chunk length that lies allocates no more than arrives.
constexpr uint32_t kReadStep = 64u * 1024u;

// Compares all four type bytes exactly, case included.
bool typeIs(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

}  // namespace

PNG::~PNG() { close(); }

// Reads big-endian: bytes 00 00 01 00 give 256.
uint32_t PNG::be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Loops, since the callback may return fewer bytes than asked. Each request is capped at
// INT32_MAX, and a return below 1 or above the request fails the read.
bool PNG::readExact(uint8_t* buf, size_t n) {
  if (!readCb_ || !buf) return false;
  size_t got = 0;
  while (got < n) {
    const int32_t want =
        int32_t(std::min<size_t>(n - got, size_t(std::numeric_limits<int32_t>::max())));
    const int32_t r = readCb_(&file_, buf + got, want);
    if (r < 1 || r > want) return false;
    // A file longer than its 32-bit size must not wrap the position.
    if (r > std::numeric_limits<int32_t>::max() - file_.iPos) return false;
    got += size_t(r);
    file_.iPos += r;
  }
  return true;
}

bool PNG::readU32(uint32_t& out) {
  uint8_t b[4];
  if (!readExact(b, 4)) return false;
  out = be32(b);
  return true;
}

// Seeks when a seek callback exists, and fails if the target passes INT32_MAX or the callback
// lands elsewhere; without one, reads through a 256-byte scratch buffer.
bool PNG::skipBytes(uint32_t n) {
  if (n == 0) return true;
  if (seekCb_) {
    const int64_t target = int64_t(file_.iPos) + n;
    if (target > std::numeric_limits<int32_t>::max()) return false;
    if (seekCb_(&file_, int32_t(target)) != int32_t(target)) return false;
    file_.iPos = int32_t(target);
    return true;
  }
  uint8_t scratch[256];
  while (n > 0) {
    const uint32_t step = std::min<uint32_t>(n, sizeof scratch);
    if (!readExact(scratch, step)) return false;
    n -= step;
  }
  return true;
}

// Grows the vector one step at a time: a length of 100000 reads 65536 and then 34464 bytes, so a
// chunk length that lies fails at the first short read.
bool PNG::appendChunkData(std::vector<uint8_t>& out, uint32_t length) {
  while (length > 0) {
    const uint32_t step = std::min(length, kReadStep);
    const size_t at = out.size();
    out.resize(at + step);
    if (!readExact(out.data() + at, step)) return false;
    length -= step;
  }
  return true;
}

// 0 is gray, 2 RGB, 3 a palette index, 4 gray with alpha and 6 RGBA. Any other type gives 0, which
// makes bitsPerPixel and rowBytes 0.
int PNG::channelsForColorType(uint8_t colorType) {
  switch (colorType) {
    case 0: return 1;
    case 2: return 3;
    case 3: return 1;
    case 4: return 2;
    case 6: return 4;
    default: return 0;
  }
}

uint32_t PNG::bitsPerPixel() const { return uint32_t(channelsForColorType(colorType_)) * bitDepth_; }

uint64_t PNG::rowBytes() const {
  if (width_ < 1) return 0;
  // Rounds bits up to whole bytes: a width of 3 at 4-bit gray is 12 bits, and (12+7)/8 = 2 bytes.
  return (uint64_t(bitsPerPixel()) * uint64_t(width_) + 7) / 8;
}

// The filter's left-neighbour distance, at least one byte: 16-bit RGBA has 64 bits, or 8 bytes.
uint32_t PNG::filterBppBytes() const { return std::max<uint32_t>(1, (bitsPerPixel() + 7) / 8); }

// 16-bit samples yield only their high byte. Smaller depths are packed from the top bit down: at
// depth 2, index 5 starts at bit 10, so byte 1 with shift 8-2-2 = 4.
uint32_t PNG::readPackedSample(const uint8_t* row, uint32_t index) const {
  switch (bitDepth_) {
    case 8: return row[index];
    case 16: return row[size_t(index) * 2];
    default: {
      const size_t bit = size_t(index) * bitDepth_;
      const unsigned shift = 8 - bitDepth_ - unsigned(bit & 7);
      return (row[bit >> 3] >> shift) & ((1u << bitDepth_) - 1);
    }
  }
}

// Stretches a sample to 0-255: 4-bit 15*17 = 255 and 2-bit 3*85 = 255; 16-bit samples were already
// cut to their high byte.
uint8_t PNG::scaleSample(uint32_t sample) const {
  switch (bitDepth_) {
    case 4: return uint8_t(sample * 17);
    case 2: return uint8_t(sample * 85);
    case 1: return sample ? 255 : 0;
    default: return uint8_t(sample);
  }
}

// Picks the neighbour closest to a+b-c: pa is |b-c|, the distance of that estimate from a. Ties
// favour a, then b.
uint8_t PNG::paeth(uint8_t a, uint8_t b, uint8_t c) {
  const int pa = std::abs(int(b) - int(c));
  const int pb = std::abs(int(a) - int(c));
  const int pc = std::abs(int(a) + int(b) - 2 * int(c));
  if (pa <= pb && pa <= pc) return a;
  if (pb <= pc) return b;
  return c;
}

// Left neighbours before the first bpp bytes count as 0, and prev is an all-zero row for the first
// image row. Any filter type above 4 fails.
bool PNG::unfilterRow(uint8_t filter, uint8_t* row, const uint8_t* prev, size_t n, size_t bpp) {
  switch (filter) {
    case 0:
      return true;
    case 1:
      for (size_t i = bpp; i < n; ++i) row[i] = uint8_t(row[i] + row[i - bpp]);
      return true;
    case 2:
      for (size_t i = 0; i < n; ++i) row[i] = uint8_t(row[i] + prev[i]);
      return true;
    case 3: {
      const size_t head = std::min(bpp, n);
      for (size_t i = 0; i < head; ++i) row[i] = uint8_t(row[i] + (prev[i] >> 1));
      for (size_t i = bpp; i < n; ++i)
        row[i] = uint8_t(row[i] + ((unsigned(row[i - bpp]) + prev[i]) >> 1));
      return true;
    }
    case 4: {
      const size_t head = std::min(bpp, n);
      for (size_t i = 0; i < head; ++i) row[i] = uint8_t(row[i] + prev[i]);
      for (size_t i = bpp; i < n; ++i)
        row[i] = uint8_t(row[i] + paeth(row[i - bpp], prev[i], prev[i - bpp]));
      return true;
    }
    default:
      return false;
  }
}

bool PNG::expandRowToRgba(const uint8_t* row) {
  const size_t w = size_t(width_);
  uint8_t* out = rowRgba_.data();
  switch (colorType_) {
    case 0: {
      const bool keyed = !trns_.empty();
      const uint32_t key = trns_.size() >= 2 ? (uint32_t(trns_[0]) << 8) | trns_[1] : 65535u;
      for (size_t x = 0; x < w; ++x, out += 4) {
        const uint32_t s = readPackedSample(row, uint32_t(x));
        const uint8_t v = scaleSample(s);
        const uint32_t raw = bitDepth_ == 16 ? (s << 8) : s;
        out[0] = out[1] = out[2] = v;
        out[3] = keyed && raw == key ? 0 : 255;
      }
      return true;
    }
    case 2: {
      // RGB keying needs all six tRNS bytes; at depth 8 each key is compared with a single byte.
      const bool keyed = trns_.size() >= 6;
      const uint32_t kr = keyed ? (uint32_t(trns_[0]) << 8) | trns_[1] : 0;
      const uint32_t kg = keyed ? (uint32_t(trns_[2]) << 8) | trns_[3] : 0;
      const uint32_t kb = keyed ? (uint32_t(trns_[4]) << 8) | trns_[5] : 0;
      if (bitDepth_ == 8) {
        for (size_t x = 0; x < w; ++x, out += 4, row += 3) {
          out[0] = row[0];
          out[1] = row[1];
          out[2] = row[2];
          out[3] = keyed && row[0] == kr && row[1] == kg && row[2] == kb ? 0 : 255;
        }
      } else {
        for (size_t x = 0; x < w; ++x, out += 4, row += 6) {
          out[0] = row[0];
          out[1] = row[2];
          out[2] = row[4];
          const bool hit = keyed && ((uint32_t(row[0]) << 8) | row[1]) == kr &&
                           ((uint32_t(row[2]) << 8) | row[3]) == kg &&
                           ((uint32_t(row[4]) << 8) | row[5]) == kb;
          out[3] = hit ? 0 : 255;
        }
      }
      return true;
    }
    case 3: {
      // Rebuilt for each row. Indices past the palette read as opaque black, so a stray index
      // never reads outside the table.
      Rgba lut[256];
      const size_t known = std::min<size_t>(palette_.size(), 256);
      std::copy(palette_.begin(), palette_.begin() + known, lut);
      std::fill(lut + known, lut + 256, Rgba{0, 0, 0, 255});
      if (bitDepth_ == 8) {
        for (size_t x = 0; x < w; ++x, out += 4) std::memcpy(out, &lut[row[x]], 4);
      } else {
        for (size_t x = 0; x < w; ++x, out += 4)
          std::memcpy(out, &lut[readPackedSample(row, uint32_t(x))], 4);
      }
      return true;
    }
    case 4: {
      const size_t step = bitDepth_ == 16 ? 4 : 2;
      const size_t alpha = bitDepth_ == 16 ? 2 : 1;
      for (size_t x = 0; x < w; ++x, out += 4, row += step) {
        out[0] = out[1] = out[2] = row[0];
        out[3] = row[alpha];
      }
      return true;
    }
    case 6:
      if (bitDepth_ == 8) {
        // 8-bit RGBA already matches the output layout and is copied whole; 16-bit keeps the high
        // byte of each channel.
        std::memcpy(out, row, w * 4);
      } else {
        for (size_t x = 0; x < w; ++x, out += 4, row += 8) {
          out[0] = row[0];
          out[1] = row[2];
          out[2] = row[4];
          out[3] = row[6];
        }
      }
      return true;
    default:
      return false;
  }
}

// Only the depths allowed for each colour type pass, and only compression, filter and interlace
// method 0; interlaced images are refused.
bool PNG::validFormat() const {
  if (width_ < 1 || height_ < 1) return false;
  if (compression_ != 0 || filter_ != 0 || interlace_ != 0) return false;
  switch (colorType_) {
    case 0:
      return bitDepth_ == 1 || bitDepth_ == 2 || bitDepth_ == 4 || bitDepth_ == 8 || bitDepth_ == 16;
    case 3:
      return bitDepth_ == 1 || bitDepth_ == 2 || bitDepth_ == 4 || bitDepth_ == 8;
    case 2:
    case 4:
    case 6:
      return bitDepth_ == 8 || bitDepth_ == 16;
    default:
      return false;
  }
}

// Palette entries that tRNS gave alpha below 255 also count. pixelType_ becomes 6 with alpha and 2
// without.
void PNG::updateAlphaFlags() {
  hasAlpha_ = colorType_ == 4 || colorType_ == 6 || !trns_.empty();
  for (const Rgba& entry : palette_) {
    if (entry.a < 255) hasAlpha_ = true;
  }
  pixelType_ = hasAlpha_ ? 6 : 2;
}

bool PNG::readChunks() {
  bool sawHeader = false;
  bool sawEnd = false;
  // Stops at IEND or at the file's end. Each chunk is a length, a type, its data and a 4-byte CRC.
  while (!sawEnd && file_.iPos < file_.iSize) {
    uint32_t length = 0;
    uint8_t type[4];
    if (!readU32(length) || !readExact(type, 4)) return false;
    // The length is checked against the cap before any of its data is read.
    if (length > kMaxChunkBytes) return false;
    if (typeIs(type, "IHDR")) {
      if (length != 13) return false;
      uint8_t h[13];
      if (!readExact(h, 13)) return false;
      // Widths above 2^31 - 1 turn negative here and fail the format check.
      width_ = int32_t(be32(h));
      height_ = int32_t(be32(h + 4));
      bitDepth_ = h[8];
      colorType_ = h[9];
      compression_ = h[10];
      filter_ = h[11];
      interlace_ = h[12];
      sawHeader = true;
    } else if (typeIs(type, "PLTE")) {
      std::vector<uint8_t> data;
      if (!appendChunkData(data, length)) return false;
      palette_.clear();
      // Trailing bytes short of a full triple are dropped; a later PLTE replaces the earlier one
      // and starts out opaque.
      for (size_t i = 0; i + 3 <= data.size(); i += 3)
        palette_.push_back(Rgba{data[i], data[i + 1], data[i + 2], 255});
    } else if (typeIs(type, "tRNS")) {
      trns_.clear();
      if (!appendChunkData(trns_, length)) return false;
      // tRNS alpha reaches only palette entries read before it; tRNS bytes beyond the palette's
      // size leave no alpha.
      if (colorType_ == 3) {
        const size_t n = std::min(trns_.size(), palette_.size());
        for (size_t i = 0; i < n; ++i) palette_[i].a = trns_[i];
      }
    } else if (typeIs(type, "IDAT")) {
      // Successive IDAT chunks are joined into one zlib stream.
      if (!appendChunkData(idat_, length)) return false;
    } else if (typeIs(type, "IEND")) {
      if (!skipBytes(length)) return false;
      sawEnd = true;
    } else {
      if (!skipBytes(length)) return false;
    }
    if (!skipBytes(4)) return false;  // CRC, not checked
  }
  updateAlphaFlags();
  // The image must have an IHDR, an IEND, some IDAT data and a valid format; palette images also
  // need a PLTE.
  if (!sawHeader || !sawEnd || idat_.empty() || !validFormat()) return false;
  return colorType_ != 3 || !palette_.empty();
}

int PNG::open(const char* szFilename, PNG_OPEN_CALLBACK openCb, PNG_CLOSE_CALLBACK closeCb,
              PNG_READ_CALLBACK readCb, PNG_SEEK_CALLBACK seekCb, PNG_DRAW_CALLBACK drawCb) {
  // Closing first releases any earlier file, so one PNG object can be reopened.
  close();
  if (!szFilename || !openCb || !readCb || !drawCb) return -1;
  int32_t size = 0;
  void* handle = openCb(szFilename, &size);
  if (!handle) return -1;
  // An empty or unsized file is closed at once, before any callback is stored.
  if (size < 1) {
    if (closeCb) closeCb(handle);
    return -1;
  }
  openCb_ = openCb;
  closeCb_ = closeCb;
  readCb_ = readCb;
  seekCb_ = seekCb;
  drawCb_ = drawCb;
  file_.fHandle = handle;
  file_.iSize = size;
  file_.iPos = 0;
  opened_ = true;

  uint8_t signature[8];
  // Any failure here goes through close(), which runs the close callback and clears the partly
  // read chunks.
  if (!readExact(signature, 8) || std::memcmp(signature, kSignature, 8) != 0 || !readChunks()) {
    close();
    return -1;
  }
  return 0;
}

int PNG::decode(void* /*pUser*/, int /*iOptions*/) {
  if (!opened_ || !drawCb_ || width_ < 1 || height_ < 1 || idat_.empty()) return -1;
  const uint64_t rb = rowBytes();
  if (rb == 0) return -1;
  // 64-bit sizes, all checked before anything is allocated.
  const uint64_t expected = uint64_t(height_) * (rb + 1);
  if (expected == 0 || expected > kMaxInflatedBytes) return -1;
  if (uint64_t(width_) * 4 > kMaxInflatedBytes) return -1;
  // Example: 1000 bytes of IDAT allow at most 1000*1032+1024 = 1033024 inflated bytes, so a header
  // asking for more is refused before allocation.
  if (expected > uint64_t(idat_.size()) * kMaxDeflateRatio + kDeflateSlack) return -1;

  // A nothrow allocation, so a failed allocation returns -1.
  std::unique_ptr<uint8_t[]> image(new (std::nothrow) uint8_t[expected]);
  if (!image) return -1;
  uLongf produced = uLongf(expected);
  if (uncompress(image.get(), &produced, idat_.data(), uLong(idat_.size())) != Z_OK) return -1;
  // The inflated size must match exactly; data that is short or long fails the decode.
  if (uint64_t(produced) != expected) return -1;

  const size_t rowLen = size_t(rb);
  const size_t bpp = filterBppBytes();
  std::vector<uint8_t> zeroRow(rowLen, 0);
  rowRgba_.assign(size_t(width_) * 4, 0);
  // The first row's filters see an all-zero row above them.
  const uint8_t* prev = zeroRow.data();
  PNGDRAW draw;
  draw.iWidth = width_;
  draw.pPixels = rowRgba_.data();
  for (int32_t y = 0; y < height_; ++y) {
    // Rows are unfiltered in place: the row above is already plain bytes.
    uint8_t* line = image.get() + size_t(y) * (rowLen + 1);
    uint8_t* row = line + 1;
    if (!unfilterRow(line[0], row, prev, rowLen, bpp)) return -1;
    if (!expandRowToRgba(row)) return -1;
    draw.y = y;
    // A draw callback returning 0 stops decoding with -1, after the earlier rows were already
    // delivered.
    if (drawCb_(&draw) == 0) return -1;
    prev = row;
  }
  return 0;
}

void PNG::close() {
  // The close callback runs only for a handle that open() stored.
  if (opened_ && closeCb_) closeCb_(file_.fHandle);
  file_ = PNGFILE();
  openCb_ = nullptr;
  closeCb_ = nullptr;
  readCb_ = nullptr;
  seekCb_ = nullptr;
  drawCb_ = nullptr;
  width_ = 0;
  height_ = 0;
  bitDepth_ = 0;
  colorType_ = 0;
  compression_ = 0;
  filter_ = 0;
  interlace_ = 0;
  opened_ = false;
  hasAlpha_ = false;
  pixelType_ = 2;
  idat_.clear();
  idat_.shrink_to_fit();
  palette_.clear();
  trns_.clear();
  rowRgba_.clear();
  rowRgba_.shrink_to_fit();
}

// Keeps the top 5 bits of red, 6 of green and 5 of blue, and drops alpha: white 255,255,255
// becomes 0xF800|0x07E0|0x001F = 0xFFFF.
void PNG::getLineAsRGB565(PNGDRAW* pDraw, uint16_t* pPixels, int /*iEndianness*/,
                          uint32_t /*u32Bkgd*/) {
  if (!pDraw || !pDraw->pPixels || !pPixels || pDraw->iWidth < 1) return;
  const uint8_t* in = pDraw->pPixels;
  for (int x = 0; x < pDraw->iWidth; ++x, in += 4)
    pPixels[x] = uint16_t(((in[0] & 0xF8) << 8) | ((in[1] & 0xFC) << 3) | (in[2] >> 3));
}
