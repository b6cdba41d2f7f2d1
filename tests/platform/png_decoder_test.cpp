/*
 * Tests the PNG decoder against fixture files and hand-built inputs. Each image is served from
 * memory through PngMemorySource, and the tests read its counts of opens and closes. Decoded rows
 * reach recordRow, which stores them in the shared Delivered record that openBytes resets before
 * each open. Accepted fixtures must match libpng's RGBA output row by row in three read modes.
 * Other tests cover refusal at open or decode, an oversized file, the alpha flag, stopping from
 * the callback, reopening and RGB565 conversion.
 */
#include <Arduino.h>
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "libpng_oracle.h"
#include "png_memory_source.h"

namespace {

// The macro is joined with the folder name as adjacent string literals.
const std::string kFixtures = QUORREL_TEST_SOURCE_DIR "/platform/png_fixtures/";

std::vector<uint8_t> readFixture(const std::string& name) {
  std::ifstream in(kFixtures + name, std::ios::binary);
  // A file that cannot be opened yields an empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Sorting makes the test order independent of directory order. A missing folder yields an empty
// list, which the callers' minimum counts then catch.
std::vector<std::string> fixturesStartingWith(const std::string& prefix) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(kFixtures.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.rfind(prefix, 0) == 0 && name.size() > 4 &&
          name.compare(name.size() - 4, 4, ".png") == 0)
        names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Every row the draw callback saw, and where to stop.
struct Delivered {
  std::vector<int> ys;
  std::vector<uint8_t> rgba;
  int width = -1;
  // -1 never equals a row number, so decoding runs to the end unless a test sets this.
  int stopAtRow = -1;
};
// Global because recordRow is a plain function that has no other place to put what it records.
Delivered delivered;

// Takes iWidth * 4 bytes per row, so rows are read as RGBA. Returning 0 on stopAtRow tells the
// decoder to stop after that row.
int recordRow(PNGDRAW* draw) {
  delivered.ys.push_back(draw->y);
  delivered.width = draw->iWidth;
  delivered.rgba.insert(delivered.rgba.end(), draw->pPixels, draw->pPixels + draw->iWidth * 4);
  return draw->y == delivered.stopAtRow ? 0 : 1;
}

enum class Reads { Seeking, ReadingOnly, OneByteAtATime };

// ReadingOnly and OneByteAtATime pass no seek function, and OneByteAtATime also caps each read at
// one byte. The decoder then has to move forward by reading alone, in the smallest steps.
int openBytes(PNG& png, const std::vector<uint8_t>& bytes, Reads reads = Reads::Seeking) {
  PngMemorySource::use(bytes.data(), bytes.size());
  if (reads == Reads::OneByteAtATime) PngMemorySource::current().maxRead = 1;
  delivered = Delivered();
  return png.open("image.png", PngMemorySource::open, PngMemorySource::close,
                  PngMemorySource::read,
                  reads == Reads::Seeking ? PngMemorySource::seek : nullptr, recordRow);
}

TEST(PngDecoderFixtures, EveryAcceptedImageMatchesLibpngRowByRow) {
  const std::vector<std::string> names = fixturesStartingWith("ok_");
  // Requiring at least 40 fixtures keeps an empty or misplaced folder from passing silently.
  ASSERT_GE(names.size(), 40u);
  for (const std::string& name : names) {
    const std::vector<uint8_t> bytes = readFixture(name);
    const LibpngImage expected = libpngDecodeRgba(bytes.data(), bytes.size());
    ASSERT_TRUE(expected.ok) << name;
    for (Reads reads : {Reads::Seeking, Reads::ReadingOnly, Reads::OneByteAtATime}) {
      SCOPED_TRACE(name + " read mode " + std::to_string(int(reads)));
      PNG png;
      ASSERT_EQ(openBytes(png, bytes, reads), 0);
      EXPECT_EQ(uint32_t(png.getWidth()), expected.width);
      EXPECT_EQ(uint32_t(png.getHeight()), expected.height);
      ASSERT_EQ(png.decode(nullptr, 0), 0);
      ASSERT_EQ(delivered.ys.size(), expected.height);
      EXPECT_EQ(delivered.width, int(expected.width));
      // Both buffers are addressed at y * width * 4. On a mismatch, the byte offset divided by 4
      // gives the pixel and the remainder gives the channel.
      const size_t rowBytes = size_t(expected.width) * 4;
      for (uint32_t y = 0; y < expected.height; ++y) {
        EXPECT_EQ(delivered.ys[y], int(y));
        const uint8_t* ours = delivered.rgba.data() + y * rowBytes;
        const uint8_t* theirs = expected.rgba.data() + y * rowBytes;
        const auto diff = std::mismatch(ours, ours + rowBytes, theirs);
        ASSERT_TRUE(diff.first == ours + rowBytes)
            << "row " << y << " pixel " << (diff.first - ours) / 4 << " channel "
            << (diff.first - ours) % 4 << ": ours " << int(*diff.first) << ", libpng "
            << int(*diff.second);
      }
      // The alpha flag says whether any pixel could be see-through.
      const bool anyTransparent = [&] {
        for (size_t i = 3; i < expected.rgba.size(); i += 4) {
          if (expected.rgba[i] != 255) return true;
        }
        return false;
      }();
      // Only one direction is checked: any transparent pixel needs type 6, but an opaque image may
      // still report it.
      if (anyTransparent) {
        EXPECT_EQ(png.getPixelType(), 6);
      }
      // An ok_trns_ fixture whose key hits no pixel would prove nothing about transparency, so it
      // must produce some.
      if (name.rfind("ok_trns_", 0) == 0) {
        EXPECT_TRUE(anyTransparent) << "the fixture's key or alpha must hit some pixel";
      }
      png.close();
      EXPECT_EQ(PngMemorySource::current().closes, 1);
    }
  }
}

// After a refused open, width and height read 0, the pixel type is 2, decode fails and no row is
// drawn. The source has also been closed exactly once.
TEST(PngDecoderFixtures, BrokenOrUnsupportedFilesAreRefusedAtOpen) {
  const std::vector<std::string> names = fixturesStartingWith("bad_open_");
  ASSERT_GE(names.size(), 20u);
  for (const std::string& name : names) {
    for (Reads reads : {Reads::Seeking, Reads::ReadingOnly}) {
      SCOPED_TRACE(name);
      PNG png;
      EXPECT_EQ(openBytes(png, readFixture(name), reads), -1);
      EXPECT_EQ(PngMemorySource::current().closes, 1) << "the file is closed once";
      EXPECT_EQ(png.getWidth(), 0);
      EXPECT_EQ(png.getHeight(), 0);
      EXPECT_EQ(png.getPixelType(), 2);
      EXPECT_EQ(png.decode(nullptr, 0), -1);
      EXPECT_TRUE(delivered.ys.empty());
    }
  }
}

// These files open successfully and fail only once decoding starts.
TEST(PngDecoderFixtures, CorruptOrOversizedImageDataFailsAtDecode) {
  const std::vector<std::string> names = fixturesStartingWith("bad_decode_");
  ASSERT_GE(names.size(), 8u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    PNG png;
    ASSERT_EQ(openBytes(png, readFixture(name)), 0);
    EXPECT_EQ(png.decode(nullptr, 0), -1);
    // Only the bad filter byte on row 1 lets row 0 through; the data is checked whole first.
    EXPECT_EQ(delivered.ys.size(), name == "bad_decode_filter5.png" ? 1u : 0u);
    png.close();
    EXPECT_EQ(PngMemorySource::current().closes, 1);
  }
}

// An empty file is opened and closed once each, and a later png.close() does not close it again.
TEST(PngDecoder, EmptyFileFailsAndIsClosedOnce) {
  PNG png;
  EXPECT_EQ(openBytes(png, {}), -1);
  EXPECT_EQ(PngMemorySource::current().opens, 1);
  EXPECT_EQ(PngMemorySource::current().closes, 1);
  png.close();
  EXPECT_EQ(PngMemorySource::current().closes, 1);
}

// Each call lacks one of the name, open, read or draw arguments. An opens count of 0 shows that
// none of them reached the open callback.
TEST(PngDecoder, MissingNameOrCallbackFailsWithoutOpening) {
  const std::vector<uint8_t> bytes = readFixture("ok_rgba8_1x1.png");
  PngMemorySource::use(bytes.data(), bytes.size());
  auto* o = PngMemorySource::open;
  auto* r = PngMemorySource::read;
  PNG png;
  EXPECT_EQ(png.open(nullptr, o, nullptr, r, nullptr, recordRow), -1);
  EXPECT_EQ(png.open("a.png", nullptr, nullptr, r, nullptr, recordRow), -1);
  EXPECT_EQ(png.open("a.png", o, nullptr, nullptr, nullptr, recordRow), -1);
  EXPECT_EQ(png.open("a.png", o, nullptr, r, nullptr, nullptr), -1);
  EXPECT_EQ(PngMemorySource::current().opens, 0);
  // Close and seek are optional.
  EXPECT_EQ(png.open("a.png", o, nullptr, r, nullptr, recordRow), 0);
}

// A file that goes on past the size it reported (a size cut to 32 bits): chunks of
// nearly 64 MiB, skipped by seeking, bring the position within 3 bytes of 2^31 - 1.
struct EndlessFile {
  // Sparse contents held as (offset, bytes) pairs; any byte not covered reads as zero.
  static std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& segments() {
    static std::vector<std::pair<uint32_t, std::vector<uint8_t>>> list;
    return list;
  }
  static void* open(const char*, int32_t* size) {
    *size = 0x7FFFFFFF;
    return &segments();
  }
  // Zeroes the buffer, copies in any segment bytes that fall within [pos, pos + len), and always
  // reports the full length as read.
  static int32_t read(PNGFILE* file, uint8_t* buf, int32_t len) {
    const uint32_t pos = uint32_t(file->iPos);
    std::fill(buf, buf + len, 0);
    for (const auto& segment : segments()) {
      for (size_t i = 0; i < segment.second.size(); ++i) {
        const uint64_t at = uint64_t(segment.first) + i;
        if (at >= pos && at < uint64_t(pos) + uint64_t(len)) buf[at - pos] = segment.second[i];
      }
    }
    return len;
  }
  // Only echoes the position; read relies on the decoder's own iPos.
  static int32_t seek(PNGFILE*, int32_t position) { return position; }
};

// After the first 33 bytes, quRl chunks are laid end to end, each with 12 bytes of framing around
// its data, until the next would start at 0x7FFFFFFD. Open must fail there.
TEST(PngDecoder, PositionNeverRunsPastTheLargestFileSize) {
  std::vector<uint8_t> start = readFixture("ok_grey8.png");
  start.resize(33);  // signature and header
  auto& segments = EndlessFile::segments();
  segments.clear();
  segments.emplace_back(0, start);
  uint32_t pos = 33;
  const uint32_t last = 0x7FFFFFFD;
  while (pos < last) {
    // Each length is at most 0x03FFFFF0, and the last one shrinks so that pos + length + 12 lands
    // exactly on last.
    const uint32_t length = std::min<uint32_t>(0x03FFFFF0, last - pos - 12);
    // A big-endian length and the four type letters; the chunk data and CRC read back as zeros.
    std::vector<uint8_t> head = {uint8_t(length >> 24), uint8_t(length >> 16),
                                 uint8_t(length >> 8), uint8_t(length), 'q', 'u', 'R', 'l'};
    segments.emplace_back(pos, head);
    pos += length + 12;
  }
  ASSERT_EQ(pos, last);
  PNG png;
  EXPECT_EQ(png.open("big.png", EndlessFile::open, nullptr, EndlessFile::read, EndlessFile::seek,
                     recordRow),
            -1);
}

TEST(PngDecoder, OnePixelRgbaIsDeliveredOnceWithItsChannels) {
  PNG png;
  ASSERT_EQ(openBytes(png, readFixture("ok_rgba8_1x1.png")), 0);
  EXPECT_EQ(png.getPixelType(), 6);
  EXPECT_TRUE(png.hasAlpha());
  ASSERT_EQ(png.decode(nullptr, 0), 0);
  ASSERT_EQ(delivered.ys, std::vector<int>{0});
  EXPECT_EQ(delivered.width, 1);
  // The single pixel's four channel values come through unchanged.
  EXPECT_EQ(delivered.rgba, (std::vector<uint8_t>{200, 100, 50, 128}));
}

TEST(PngDecoder, AlphaFlagAndPixelTypeFollowTheImage) {
  struct Case {
    const char* name;
    bool alpha;
  };
  const Case cases[] = {
      {"ok_rgb8.png", false},          {"ok_grey8.png", false},
      {"ok_palette8.png", false},      {"ok_rgba16.png", true},
      {"ok_grey_alpha8.png", true},    {"ok_trns_rgb8.png", true},
      {"ok_trns_grey2.png", true},     {"ok_trns_palette4_short.png", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PNG png;
    ASSERT_EQ(openBytes(png, readFixture(c.name)), 0);
    // Alpha comes from an alpha channel or a trns key, and the pixel type follows it: 6 with
    // alpha, 2 without.
    EXPECT_EQ(png.hasAlpha(), c.alpha);
    EXPECT_EQ(png.getPixelType(), c.alpha ? 6 : 2);
  }
}

TEST(PngDecoder, SixteenBitGreyKeyMatchesOnTheHighByte) {
  PNG png;
  ASSERT_EQ(openBytes(png, readFixture("key_grey16_high_byte.png")), 0);
  EXPECT_TRUE(png.hasAlpha());
  ASSERT_EQ(png.decode(nullptr, 0), 0);
  // The first two pixels, grey 0x0A, become transparent, and the third, 0x0B, stays opaque.
  EXPECT_EQ(delivered.rgba,
            (std::vector<uint8_t>{0x0A, 0x0A, 0x0A, 0, 0x0A, 0x0A, 0x0A, 0, 0x0B, 0x0B, 0x0B, 255}));
}

TEST(PngDecoder, DrawCallbackStopsDecodingAfterItsRow) {
  PNG png;
  ASSERT_EQ(openBytes(png, readFixture("ok_rgba8.png")), 0);
  ASSERT_EQ(png.getHeight(), 10);
  delivered.stopAtRow = 3;
  // Stopping on row 3 makes decode return -1, after rows 0 to 3 have been delivered.
  EXPECT_EQ(png.decode(nullptr, 0), -1);
  EXPECT_EQ(delivered.ys, (std::vector<int>{0, 1, 2, 3}));
}

TEST(PngDecoder, DecodesAgainWhileOpenAndResetsOnClose) {
  PNG png;
  ASSERT_EQ(openBytes(png, readFixture("ok_palette4.png")), 0);
  ASSERT_EQ(png.decode(nullptr, 0), 0);
  const std::vector<uint8_t> first = delivered.rgba;
  delivered.rgba.clear();
  ASSERT_EQ(png.decode(nullptr, 0), 0);
  // Decoding again while the file is open repeats the same pixels.
  EXPECT_EQ(delivered.rgba, first);

  // A second open closes the first file before it starts.
  const std::vector<uint8_t> other = readFixture("ok_rgba8_1x1.png");
  const int closesBefore = PngMemorySource::current().closes;
  EXPECT_EQ(closesBefore, 0);
  // Only the data pointer and size change, so the source's counters carry over and closes counts
  // across both files.
  PngMemorySource::current().data = other.data();
  PngMemorySource::current().size = other.size();
  ASSERT_EQ(png.open("b.png", PngMemorySource::open, PngMemorySource::close,
                     PngMemorySource::read, PngMemorySource::seek, recordRow),
            0);
  EXPECT_EQ(PngMemorySource::current().closes, 1);
  EXPECT_EQ(png.getWidth(), 1);

  // Close resets every reported value, and a second close does nothing.
  png.close();
  EXPECT_EQ(PngMemorySource::current().closes, 2);
  EXPECT_EQ(png.getWidth(), 0);
  EXPECT_EQ(png.getHeight(), 0);
  EXPECT_EQ(png.getPixelType(), 2);
  EXPECT_FALSE(png.hasAlpha());
  EXPECT_EQ(png.decode(nullptr, 0), -1);
  png.close();
  EXPECT_EQ(PngMemorySource::current().closes, 2);
}

TEST(PngDecoder, RowToRgb565KeepsTheTopBitsAndIgnoresAlpha) {
  uint8_t rgba[] = {255, 255, 255, 0, 0, 0, 0, 255, 0x87, 0x43, 0x21, 17, 0xF8, 0x03, 0x07, 255};
  PNGDRAW draw;
  draw.iWidth = 4;
  draw.pPixels = rgba;
  uint16_t out[4] = {1, 1, 1, 1};
  PNG png;
  // Each channel keeps its top 5, 6 and 5 bits. 0x87, 0x43, 0x21 gives 0x80 << 8, 0x40 << 3 and
  // 0x21 >> 3. A white pixel with alpha 0 still gives 0xFFFF.
  png.getLineAsRGB565(&draw, out, 1, 0xFFFFFFFF);
  EXPECT_EQ(out[0], 0xFFFF);
  EXPECT_EQ(out[1], 0x0000);
  EXPECT_EQ(out[2], (0x80 << 8) | (0x40 << 3) | (0x21 >> 3));
  EXPECT_EQ(out[3], 0xF800);
  // Nothing to convert: the output stays as it was.
  draw.iWidth = 0;
  png.getLineAsRGB565(&draw, out, 1, 0);
  png.getLineAsRGB565(nullptr, out, 1, 0);
  EXPECT_EQ(out[1], 0x0000);
}

}  // namespace
