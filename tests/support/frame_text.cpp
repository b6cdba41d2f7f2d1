/*
 * Checks the headless frame held by tft against what drawing would leave there. frameShowsText
 * draws the same string into a private scratch display and compares the two pixel by pixel over
 * the text's box. On a mismatch, readGlyphs turns the frame's pixels back into characters by
 * matching 5x7 glyph rows. The counting helpers compare pixels against sdlSetColor565 of a 565
 * colour, and writeFramePng encodes the frame as an RGB PNG through zlib.
 */
#include "frame_text.h"

#include <zlib.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int kW = DisplayCompat::kWidth;
constexpr int kH = DisplayCompat::kHeight;

// Fonts 0 and 1 draw at scale 1, 2 and 3 at scale 2, and higher fonts at 3. A glyph is 7*scale
// tall and a cell 6*scale wide.
int scaleOf(uint8_t font) { return font <= 1 ? 1 : font <= 3 ? 2 : 3; }

// The top left corner of the text's box, as drawString places it.
void boxOrigin(int width, int height, uint8_t datum, int x, int y, int& left, int& top) {
  left = x;
  top = y;
  // Datums 1 and 2 move the box left by half or all of its width, 3-5 also raise it by half its
  // height, and any other datum leaves (x, y) as the top left. For example, datum 4 with a 30 by
  // 14 box at (100, 50) gives left 85 and top 43.
  switch (datum) {
    case 1: left -= width / 2; break;
    case 2: left -= width; break;
    case 3: top -= height / 2; break;
    case 4: left -= width / 2; top -= height / 2; break;
    case 5: left -= width; top -= height / 2; break;
    default: break;
  }
}

}  // namespace

testing::AssertionResult frameShowsText(const String& text, uint8_t font, uint8_t datum, int x, int y,
                                        uint16_t fg, uint16_t bg) {
  // The scratch display is static, so earlier drawings stay in it; only this call's box is
  // compared.
  static DisplayCompat scratch;
  const int scale = scaleOf(font);
  scratch.setTextFont(font);
  const int width = scratch.textWidth(text);  // one cell per character, not per byte
  const int height = 7 * scale;
  int left = 0, top = 0;
  boxOrigin(width, height, datum, x, y, left, top);
  scratch.setTextDatum(datum);
  scratch.setTextColor(fg, bg);
  scratch.drawString(text, x, y);
  int mismatches = 0;
  for (int py = top; py < top + height; ++py) {
    for (int px = left; px < left + width; ++px) {
      // Parts of the box outside the frame are skipped rather than counted as mismatches.
      if (px < 0 || py < 0 || px >= kW || py >= kH) continue;
      if (scratch.framePixel(px, py) != tft.framePixel(px, py)) ++mismatches;
    }
  }
  if (mismatches == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << "\"" << text.c_str() << "\" (font " << int(font) << ", datum " << int(datum) << ") at " << x
         << "," << y << ": " << mismatches << " pixels differ; the frame reads \""
         << readGlyphs(left, top, font, fg, width / (6 * scale) + 2) << "\"";
}

std::string readGlyphs(int left, int top, uint8_t font, uint16_t fg, int cells) {
  const int scale = scaleOf(font);
  const uint32_t ink = sdlSetColor565(fg);
  std::string out;
  for (int i = 0; i < cells; ++i) {
    uint8_t rows[7] = {};
    for (int r = 0; r < 7; ++r) {
      for (int c = 0; c < 5; ++c) {
        // Samples one pixel per scaled dot, at its top left. For column c, bit 0x10>>c is set, so
        // at scale 2 column 3 of cell 1 is read at x = left + 12 + 6.
        if (tft.framePixel(left + i * 6 * scale + c * scale, top + r * scale) == ink) {
          rows[r] |= static_cast<uint8_t>(0x10 >> c);
        }
      }
    }
    char found = '?';
    for (int code = 0x20; code < 0x7F; ++code) {
      // Lowercase codes are skipped, so the first matching glyph from 0x20 upward is a capital,
      // digit or sign.
      if (code >= 'a' && code <= 'z') continue;
      const uint8_t* g = DisplayCompat::glyphRows(static_cast<char>(code));
      bool same = true;
      for (int r = 0; r < 7 && same; ++r) same = (g[r] & 0x1F) == rows[r];
      if (same) {
        found = static_cast<char>(code);
        break;
      }
    }
    out += found;
  }
  return out;
}

int countColorIn(int x, int y, int w, int h, uint16_t color) {
  const uint32_t want = sdlSetColor565(color);
  int n = 0;
  for (int py = y; py < y + h; ++py) {
    for (int px = x; px < x + w; ++px) {
      if (px >= 0 && py >= 0 && px < kW && py < kH && tft.framePixel(px, py) == want) ++n;
    }
  }
  return n;
}

bool pixelIs(int x, int y, uint16_t color) { return tft.framePixel(x, y) == sdlSetColor565(color); }

int changedPixelsOutside(int x, int y, int w, int h, uint16_t background) {
  const uint32_t bg = sdlSetColor565(background);
  const uint32_t* frame = tft.frameData();
  int n = 0;
  for (int py = 0; py < kH; ++py) {
    const bool rowInside = py >= y && py < y + h;
    for (int px = 0; px < kW; ++px) {
      // Reads the frame directly in row-major order, scanning every pixel and leaving out only
      // those inside the box.
      if (frame[py * kW + px] != bg && !(rowInside && px >= x && px < x + w)) ++n;
    }
  }
  return n;
}

namespace {

void putU32(std::vector<uint8_t>& out, uint32_t v) {
  // Big-endian, as PNG requires, so 0x0102 goes out as 00 00 01 02.
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

void putChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  putU32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  // The length covers only the data, while the CRC covers the type and data written from start.
  putU32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

}  // namespace

bool writeFramePng(const std::string& path) {
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(kH) * (1 + kW * 3));
  for (int y = 0; y < kH; ++y) {
    // Filter byte 0 (none) begins each scanline.
    raw.push_back(0);
    for (int x = 0; x < kW; ++x) {
      const uint32_t p = tft.framePixel(x, y);
      // Bits 23-16, 15-8 and 7-0 of the frame pixel go out as red, green and blue.
      raw.push_back(static_cast<uint8_t>(p >> 16));
      raw.push_back(static_cast<uint8_t>(p >> 8));
      raw.push_back(static_cast<uint8_t>(p));
    }
  }
  // compressBound is the worst case, so compress cannot run short of room; the buffer is cut to
  // the real size afterwards.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size())) != Z_OK) return false;
  packed.resize(packedSize);
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  putU32(header, kW);
  putU32(header, kH);
  // Bit depth 8, colour type 2 (truecolour), then zero compression, filter and interlace methods.
  header.insert(header.end(), {8, 2, 0, 0, 0});
  putChunk(png, "IHDR", header);
  putChunk(png, "IDAT", packed);
  putChunk(png, "IEND", {});
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  // fclose is checked as well, since a buffered write can fail only when the file is closed.
  return std::fclose(f) == 0 && ok;
}
