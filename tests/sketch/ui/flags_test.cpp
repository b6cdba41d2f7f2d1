// Flags beside call signs: the prefix table, where a flag file is looked for,
// and the BMP and PNG drawers that put it on the frame.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "../state/state_fixture.h"
#include "frame_text.h"
#include "state/globals.h"
#include "state/theme.h"
#include "temp_dir.h"
#include "ui/flags.h"

namespace {

// One screen pixel as 8-bit channels, before conversion to the 565 frame format.
struct Rgb {
  uint8_t r, g, b;
};

// BMP header fields are little-endian, so the low byte is written first.
void put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
}
void put16(std::string& s, uint16_t v) {
  s += char(v & 0xFF);
  s += char(v >> 8);
}

// The defaults describe a valid 2 x 2, 24-bit, uncompressed BMP with a 40-byte info header. Each
// test case changes one field to break exactly one thing.
struct BmpShape {
  int width = 2;
  int height = 2;  // negative: rows stored top-down
  uint16_t bits = 24;
  uint32_t compression = 0;
  uint16_t planes = 1;
  uint32_t headerSize = 40;
  int64_t offsetShift = 0;    // moves the pixel offset the header names
  size_t cutBytes = 0;        // drops bytes from the end of the file
  uint32_t claimedWidth = 0;  // a width the header names instead of the real one
};

// A 24-bit BMP whose pixel at (col, row) on screen is `pixel(col, row)`.
std::string makeBmp(const BmpShape& shape, Rgb (*pixel)(int, int)) {
  const int rows = shape.height < 0 ? -shape.height : shape.height;
  // BMP rows are padded to a multiple of 4 bytes. A width of 2 gives 6 bytes of colour, padded to
  // 8.
  const uint32_t rowSize = (uint32_t(shape.width) * 3 + 3) & ~3u;
  std::string pixels;
  for (int stored = 0; stored < rows; ++stored) {
    // With a positive height the rows are stored bottom-up, so stored row 0 is the last screen
    // row. A negative height stores them top-down.
    const int screenRow = shape.height < 0 ? stored : rows - 1 - stored;
    std::string row;
    for (int col = 0; col < shape.width; ++col) {
      const Rgb c = pixel(col, screenRow);
      // BMP stores each pixel as blue, green, red.
      row += char(c.b);
      row += char(c.g);
      row += char(c.r);
    }
    row.resize(rowSize, '\0');
    pixels += row;
  }
  std::string s = "BM";
  // With the defaults the pixel offset is 14 + 40 = 54. `offsetShift` moves it forwards or
  // backwards from there.
  const uint32_t offset = uint32_t(int64_t(14 + shape.headerSize) + shape.offsetShift);
  put32(s, uint32_t(14 + shape.headerSize + pixels.size()));
  put32(s, 0);
  put32(s, offset);
  put32(s, shape.headerSize);
  put32(s, shape.claimedWidth ? shape.claimedWidth : uint32_t(shape.width));
  // A negative height is written as its two's-complement 32-bit value, as BMP expects for top-down
  // files.
  put32(s, uint32_t(shape.height));
  put16(s, shape.planes);
  put16(s, shape.bits);
  put32(s, shape.compression);
  // With a header size below 40, this resize cuts off the fields written after the size. With 12,
  // only width and height survive, and the planes, bits and compression fields are lost.
  s.resize(14 + shape.headerSize, '\0');
  s += pixels;
  // The default file is 54 + 16 = 70 bytes. Cutting 5 removes part of the last pixel row, while
  // cutting 30 leaves 40 bytes, which ends inside the header.
  s.resize(s.size() - shape.cutBytes);
  return s;
}

// A PNG chunk is a big-endian data length, the 4-byte type, the data, and a CRC-32 taken over the
// type and data only.
void pngChunk(std::string& out, const char* type, const std::string& data) {
  const uint32_t n = uint32_t(data.size());
  out += char(n >> 24);
  out += char(n >> 16);
  out += char(n >> 8);
  out += char(n);
  const std::string body = std::string(type, 4) + data;
  out += body;
  // Starting zlib's `crc32` from 0 gives the standard CRC that PNG readers check.
  const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
  out += char(crc >> 24);
  out += char(crc >> 16);
  out += char(crc >> 8);
  out += char(crc);
}

// An 8-bit RGBA PNG, every pixel the same.
std::string makeRgbaPng(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  std::string ihdr;
  for (uint32_t v : {uint32_t(w), uint32_t(h)})
    for (int i = 3; i >= 0; --i) ihdr += char((v >> (8 * i)) & 0xFF);
  // These bytes are bit depth 8, colour type 6 (RGBA), and compression, filter and interlace
  // methods all 0.
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);
  std::string raw;
  for (int y = 0; y < h; ++y) {
    // Each scanline starts with filter type 0, so the raw bytes are used unchanged.
    raw += '\0';
    for (int x = 0; x < w; ++x) raw += std::string{char(r), char(g), char(b), char(a)};
  }
  // `compressBound` sizes the buffer for the worst case. The resize then trims it to what
  // `compress` actually wrote.
  uLongf packedSize = compressBound(uLong(raw.size()));
  std::string packed(packedSize, '\0');
  compress(reinterpret_cast<Bytef*>(&packed[0]), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
           uLong(raw.size()));
  packed.resize(packedSize);
  std::string out("\x89PNG\r\n\x1a\n", 8);
  pngChunk(out, "IHDR", ihdr);
  pngChunk(out, "IDAT", packed);
  pngChunk(out, "IEND", "");
  return out;
}

// This is the frame value a colour should end up as after going through RGB565. Comparing against
// it lets tests ignore precision lost in the conversion.
uint32_t shown(uint8_t r, uint8_t g, uint8_t b) { return sdlSetColor565(rgb888To565(r, g, b)); }

// Quadrant colours are meant for the 2 x 2 BMP. Red, green, blue and yellow each land in one
// pixel, so a flipped or shifted row changes the result.
Rgb quadrants(int col, int row) {
  // Each quarter of the image has its own colour, so flips and offsets show.
  if (row < 1) return col < 1 ? Rgb{255, 0, 0} : Rgb{0, 255, 0};
  return col < 1 ? Rgb{0, 0, 255} : Rgb{255, 255, 0};
}

// Red fills columns 0..63 and blue fills 64 and up. Halving a 128-wide image puts the colour edge
// at box column 32.
Rgb halves(int col, int) { return col < 64 ? Rgb{255, 0, 0} : Rgb{0, 0, 255}; }

class FlagsTest : public SketchStateTest {
protected:
  void SetUp() override {
    SketchStateTest::SetUp();
    // The temp working directory member is built before `SetUp` runs. So these folders are created
    // inside it, not in the real current directory.
    mkdir("sdcard", 0700);
    mkdir("sdcard/flags", 0700);
    // Another folder: nothing an earlier test's storage lacked holds here.
    storageChangedOutside();
    // The frame reads 0xFF000000 where this black fill was never drawn over. The tests use that
    // value to detect untouched pixels.
    tft.fillScreen(0);
  }
  // As an upload puts it there.
  void store(const std::string& path, const std::string& bytes) {
    // This writes through the program's storage layer. The tests show that such writes, unlike
    // `storeByHand`, make remembered flag searches start afresh.
    ASSERT_TRUE(storageReplace(String(path.c_str()), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
        << path;
  }
  // Behind the program's back, as a user copying into the folder by hand.
  void storeByHand(const std::string& path, const std::string& bytes) { writeHostFile("sdcard" + path, bytes); }
  uint32_t at(int x, int y) const { return tft.framePixel(x, y); }
  int countIn(int x0, int y0, int w, int h, uint32_t colour) const {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) n += at(x, y) == colour;
    return n;
  }

  ScopedTempWorkingDir dir_;
};

TEST(CountryCodeTest, PrefixTableInTableOrderAndNoCountryForAnUnknownPrefix) {
  const struct {
    const char* call;
    const char* code;
  } cases[] = {
      {"DL1ABC", "de"},   {"DB0XYZ", "de"},  {"G4ABC", "uk"},   {"M0XYZ", "uk"},  {"2E0ABC", "uk"},
      {"BV2AB", "cn"},    // "B" of the cn rule comes before "BV" of tw
      {"3DN1AB", "fj"},   // fj's 3DN comes before gn's 3D and 3DN
      {"3D2AB", "sz"},    {"W1AW", "us"},    {"K1ABC", "us"},   {"N0CALL", "us"},
      {"VE3XYZ", "ca"},   {"VK2ABC", "au"},  {"ZL1AB", "nz"},   {"JA1XYZ", "jp"}, {"OE3ABC", "at"},
      {"9A1ABC", "hr"},   {"PD0ABC", "nl"},  {"SP5ABC", "pl"},  {"HB9ABC", "ch"}, {"F4ABC", "fr"},
      {"EA4ABC", "es"},   {"IZ0ABC", "it"},  {"ON4ABC", "be"},  {"UA3ABC", "ru"}, {"UR5ABC", "ua"},
      {"LU1ABC", "ar"},   {"PY2ABC", "br"},  {"ZS6ABC", "za"},  {"4X1AB", "il"},  {"HL1ABC", "kr"},
      {"4U1ITU", "un"},   {"4Y1A", "icao"},  {"C7A", "wmo"},    {"  dl1abc ", "de"},
      {"RA3ABC", "ru"},   {"RZ9ABC", "ru"},  {"DR5ABC", "de"},  {"Y21ABC", "de"},
      {"", ""},           {"   ", ""},
      // No rule knows these: no country, never the flag of another one.
      {"R1ABC", ""},      {"Q1ABC", ""},     {"1A0KM", ""},     {"DZ1ABC", ""},   {"X5AB", ""},
      {"-", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(countryCodeFromCallsign(c.call), String(c.code)) << c.call;
}

// The order shown here is: any PNG beats any BMP. Within a format, the "_64" name beats the plain
// one when large is asked for. Within BMP, the flags folder beats the top level. With large false,
// "_64" files are skipped.
TEST_F(FlagsTest, SearchOrderPrefersLargeThenPngThenFlagsFolder) {
  EXPECT_EQ(flagExistingPathForCode("at", true), String(""));
  store("/at.bmp", makeBmp({}, quadrants));
  EXPECT_EQ(flagExistingPathForCode("at", true), String("/at.bmp"));
  store("/flags/at.bmp", makeBmp({}, quadrants));
  EXPECT_EQ(flagExistingPathForCode("at", true), String("/flags/at.bmp"));
  store("/flags/at_64.bmp", makeBmp({}, quadrants));
  EXPECT_EQ(flagExistingPathForCode("at", true), String("/flags/at_64.bmp"));
  EXPECT_EQ(flagExistingPathForCode("at", false), String("/flags/at.bmp"));
  store("/at.png", makeRgbaPng(2, 2, 1, 2, 3, 255));
  EXPECT_EQ(flagExistingPathForCode("at", true), String("/at.png"));
  store("/at_64.png", makeRgbaPng(2, 2, 1, 2, 3, 255));
  EXPECT_EQ(flagExistingPathForCode("at", true), String("/at_64.png"));
  EXPECT_EQ(flagExistingPathForCode("at", false), String("/at.png"));
  EXPECT_EQ(flagExistingPathForCode("", true), String(""));
}

TEST_F(FlagsTest, NoOtherCountrysFlagStandsInForAMissingOne) {
  store("/flags/de.bmp", makeBmp({}, quadrants));
  store("/flags/de.png", makeRgbaPng(2, 2, 0, 255, 0, 255));
  // Only German files exist, so an Austrian code finds nothing. Nothing falls back to another
  // country's flag.
  EXPECT_EQ(flagFilePathFromCode("AT", true), String(""));
  EXPECT_EQ(flagFilePathFromCode("", false), String(""));
  EXPECT_FALSE(drawFlagForCountryCode(0, 0, 64, 64, "at", 0));
  EXPECT_FALSE(drawFlagForCallsign(0, 0, 64, 64, "R1ABC", 0));
  EXPECT_FALSE(drawFlagForCallsign(0, 0, 64, 64, "", 0));
  // None of the failed draws may have touched the frame.
  EXPECT_EQ(countIn(0, 0, 64, 64, 0xFF000000u), 64 * 64) << "nothing drawn";
  EXPECT_TRUE(drawFlagForCallsign(0, 0, 64, 64, "DL1ABC", 0));
  store("/flags/at.png", makeRgbaPng(2, 2, 1, 2, 3, 255));
  // The code is trimmed and lowercased before the path is built.
  EXPECT_EQ(flagFilePathFromCode(" AT ", true), String("/flags/at.png"));
}

TEST_F(FlagsTest, SearchesAreRememberedUntilTheStorageChanges) {
  // A missing flag asks the storage once: one put in by hand afterwards stays unseen...
  EXPECT_EQ(flagExistingPathForCode("at", true), String(""));
  storeByHand("/flags/at.png", makeRgbaPng(2, 2, 0, 255, 0, 255));
  storeByHand("/at.bmp", makeBmp({}, quadrants));
  EXPECT_EQ(flagExistingPathForCode("at", true), String(""));
  EXPECT_FALSE(drawFlagForCountryCode(0, 0, 64, 64, "at", 0));
  // ...until the program changes the storage, here with another file.
  store("/notes.txt", "x");
  EXPECT_EQ(flagExistingPathForCode("at", true), String("/flags/at.png"));
  ASSERT_TRUE(drawFlagForCountryCode(0, 0, 64, 64, "at", 0));

  // A found flag removed by hand is still the answer, and simply does not draw.
  ASSERT_EQ(::remove("sdcard/flags/at.png"), 0);
  EXPECT_EQ(flagExistingPathForCode("at", true), String("/flags/at.png"));
  EXPECT_FALSE(drawFlagForCountryCode(0, 0, 64, 64, "at", 0));
  // Removing a file through the storage layer counts as a change. The next search looks again and
  // finds the BMP now that the PNG is gone.
  ASSERT_TRUE(storageRemove("/notes.txt"));
  EXPECT_EQ(flagExistingPathForCode("at", true), String("/at.bmp"));

  // The missing "flags" folder of a fresh card stands for every flag in it.
  ASSERT_TRUE(storageRmdir("/flags"));
  EXPECT_EQ(flagExistingPathForCode("nl", false), String(""));
  mkdir("sdcard/flags", 0700);
  storeByHand("/flags/fr.png", makeRgbaPng(2, 2, 0, 255, 0, 255));
  EXPECT_EQ(flagExistingPathForCode("fr", false), String(""));
  ASSERT_TRUE(storageMkdir("/lookup"));
  EXPECT_EQ(flagExistingPathForCode("fr", false), String("/flags/fr.png"));
}

TEST_F(FlagsTest, BmpRowsLandRightWayUpInBothStorageOrders) {
  for (int height : {2, -2}) {
    tft.fillScreen(0);
    BmpShape shape;
    shape.height = height;
    store("/q.bmp", makeBmp(shape, quadrants));
    ASSERT_TRUE(drawBmp24FromSD("/q.bmp", 10, 20, 2, 2)) << height;
    EXPECT_EQ(at(10, 20), shown(255, 0, 0)) << height;
    EXPECT_EQ(at(11, 20), shown(0, 255, 0)) << height;
    EXPECT_EQ(at(10, 21), shown(0, 0, 255)) << height;
    EXPECT_EQ(at(11, 21), shown(255, 255, 0)) << height;
    // Column 12 lies outside the 2-pixel-wide image and must stay black.
    EXPECT_EQ(at(12, 21), 0xFF000000u) << height;
  }
}

// A 128 x 96 image in a 64 x 64 box halves to 64 x 48. It is centred with (64 - 48) / 2 = 8 rows
// above. The red/blue edge lands at x 100 + 32 = 132, and the last column is 163.
TEST_F(FlagsTest, BmpFlagTooBigForItsBoxIsScaledAndCentred) {
  BmpShape shape;
  shape.width = 128;
  shape.height = 96;
  store("/flags/at_64.bmp", makeBmp(shape, halves));
  ASSERT_TRUE(drawFlagForCountryCode(100, 100, 64, 64, "at", 0));
  // 64 x 48 at y + 8: rows 100..107 untouched, 108..155 drawn.
  EXPECT_EQ(at(100, 107), 0xFF000000u);
  EXPECT_EQ(at(100, 108), shown(255, 0, 0));
  EXPECT_EQ(at(131, 130), shown(255, 0, 0));
  EXPECT_EQ(at(132, 130), shown(0, 0, 255));
  EXPECT_EQ(at(163, 155), shown(0, 0, 255));
  EXPECT_EQ(at(163, 156), 0xFF000000u);
  EXPECT_EQ(at(164, 130), 0xFF000000u);
}

TEST_F(FlagsTest, UnsupportedOrDamagedBmpsAreRefused) {
  struct Case {
    const char* what;
    BmpShape shape;
  };
  std::vector<Case> cases;
  // Each case starts from valid defaults and changes one field, so a refusal can only come from
  // that field.
  auto add = [&](const char* what, auto change) {
    BmpShape s;
    change(s);
    cases.push_back({what, s});
  };
  add("32 bits", [](BmpShape& s) { s.bits = 32; });
  add("compressed", [](BmpShape& s) { s.compression = 1; });
  add("two planes", [](BmpShape& s) { s.planes = 2; });
  add("short header", [](BmpShape& s) { s.headerSize = 12; });
  add("zero width", [](BmpShape& s) { s.width = 0; });
  // The header claims a huge width while the pixel data still holds only 2 columns.
  add("width 0x7FFFFFFF", [](BmpShape& s) { s.claimedWidth = 0x7FFFFFFF; });
  add("file cut in the pixels", [](BmpShape& s) { s.cutBytes = 5; });
  add("file cut in the header", [](BmpShape& s) { s.cutBytes = 30; });
  // Pixels start at 62 instead of 54. That leaves 8 bytes of the 70-byte file for the 16 bytes two
  // padded rows need.
  add("offset past the pixels", [](BmpShape& s) { s.offsetShift = 8; });
  // Offset 34 points inside the 54-byte header.
  add("offset inside the header", [](BmpShape& s) { s.offsetShift = -20; });
  for (const Case& c : cases) {
    tft.fillScreen(0);
    store("/bad.bmp", makeBmp(c.shape, quadrants));
    // Starting w at 7 shows that a refused file sets the width to 0 instead of leaving it as it
    // was.
    int16_t w = 7, h = 7;
    EXPECT_FALSE(bmp24DimensionsFromSD("/bad.bmp", w, h)) << c.what;
    EXPECT_EQ(w, 0) << c.what;
    EXPECT_FALSE(drawBmp24FromSD("/bad.bmp", 0, 0, 400, 400)) << c.what;
    EXPECT_FALSE(drawBmp24ScaledFromSD("/bad.bmp", 0, 0, 4, 4)) << c.what;
    EXPECT_EQ(at(0, 0), 0xFF000000u) << c.what;
  }
  EXPECT_FALSE(drawBmp24FromSD("/missing.bmp", 0, 0, 10, 10));
  EXPECT_FALSE(drawBmp24FromSD(nullptr, 0, 0, 10, 10));
}

TEST_F(FlagsTest, BmpSizeLimits) {
  BmpShape wide;
  wide.width = 513;
  wide.height = 1;
  store("/wide.bmp", makeBmp(wide, quadrants));
  int16_t w = 0, h = 0;
  // The dimension reader and the scaled drawer refuse a width of 513. The plain drawer takes it
  // while the box is at least as wide as the image, and refuses a 512-wide box.
  EXPECT_FALSE(bmp24DimensionsFromSD("/wide.bmp", w, h));
  EXPECT_FALSE(drawBmp24ScaledFromSD("/wide.bmp", 0, 0, 10, 1));
  // The plain drawer has no 512 limit of its own, only its box.
  EXPECT_TRUE(drawBmp24FromSD("/wide.bmp", 0, 0, 513, 1));
  EXPECT_FALSE(drawBmp24FromSD("/wide.bmp", 0, 0, 512, 1));
}

TEST_F(FlagsTest, PngAlphaIsBlendedOverTheBackground) {
  store("/half.png", makeRgbaPng(3, 2, 255, 0, 0, 128));
  ASSERT_TRUE(drawPngFromSD("/half.png", 5, 6, 3, 2, 0));
  // (255 x 128 + 0 x 127 + 127) / 255 = 128
  EXPECT_EQ(at(5, 6), shown(128, 0, 0));
  EXPECT_EQ(at(7, 7), shown(128, 0, 0));
  // Column 8 lies just past the 3-wide image.
  EXPECT_EQ(at(8, 7), 0xFF000000u);
  store("/clear.png", makeRgbaPng(1, 1, 255, 255, 255, 0));
  const uint16_t bg = rgb888To565(0, 0, 255);
  // With alpha 0, the drawn pixel is exactly the given background colour.
  ASSERT_TRUE(drawPngFromSD("/clear.png", 0, 0, 1, 1, bg));
  EXPECT_EQ(at(0, 0), sdlSetColor565(bg));
}

TEST_F(FlagsTest, PngLargerThanItsBoxIsNotDrawn) {
  store("/flags/at_64.png", makeRgbaPng(80, 60, 0, 255, 0, 255));
  // An 80 x 60 image does not fit a 64 x 64 box. The draw fails instead of scaling down or
  // cropping.
  EXPECT_FALSE(drawPngFromSD("/flags/at_64.png", 0, 0, 64, 64, 0));
  EXPECT_FALSE(drawFlagForCountryCode(0, 0, 64, 64, "at", 0));
  EXPECT_EQ(at(0, 0), 0xFF000000u);
  // Only the PNG signature is valid here, so decoding fails and nothing draws.
  store("/flags/at_64.png", "\x89PNG\r\n\x1a\n broken");
  EXPECT_FALSE(drawFlagForCountryCode(0, 0, 64, 64, "at", 0));
  store("/flags/at_64.png", makeRgbaPng(40, 20, 0, 255, 0, 255));
  ASSERT_TRUE(drawFlagForCountryCode(0, 0, 64, 64, "at", 0));
  // A 40 x 20 image in the 64 box sits (64 - 40) / 2 = 12 from the left and (64 - 20) / 2 = 22
  // from the top. It ends at (51, 41).
  EXPECT_EQ(at(12, 22), shown(0, 255, 0));  // centred: (12, 22) to (51, 41)
  EXPECT_EQ(at(11, 22), 0xFF000000u);
  EXPECT_EQ(at(12, 21), 0xFF000000u);
  EXPECT_EQ(at(51, 41), shown(0, 255, 0));
  EXPECT_EQ(at(52, 41), 0xFF000000u);
}

TEST_F(FlagsTest, FlagBoxOfAnUnknownPrefixIsNeutral) {
  store("/flags/de.png", makeRgbaPng(10, 10, 0, 255, 0, 255));
  store("/flags/de_64.png", makeRgbaPng(40, 40, 0, 255, 0, 255));
  // An unknown prefix gives an empty code. So the stored German flags must not appear, and "--" is
  // drawn centred in the box at (30, 130).
  drawFlagOrPlaceholder(0, 100, 60, 60, countryCodeFromCallsign("R1ABC"));
  EXPECT_EQ(countIn(0, 100, 60, 60, shown(0, 255, 0)), 0);
  EXPECT_TRUE(frameShowsText("--", 2, 4, 30, 130, theme.accent, theme.panel2));
}

TEST_F(FlagsTest, FlagBoxShowsTheCodeWhenNoFlagDraws) {
  // The 80 x 60 PNG does not fit the 52-pixel inner box: the code text shows.
  store("/flags/at_64.png", makeRgbaPng(80, 60, 0, 255, 0, 255));
  drawFlagOrPlaceholder(0, 100, 60, 60, "AT");
  const uint32_t accent = sdlSetColor565(theme.accent);
  int accentPixels = 0;
  for (int y = 100; y < 160; ++y)
    for (int x = 0; x < 60; ++x) accentPixels += at(x, y) == accent;
  EXPECT_GT(accentPixels, 10);
  // The pixel 20 rows above the centre lies above the code text and keeps the box's panel fill.
  EXPECT_EQ(at(30, 130 - 20), sdlSetColor565(theme.panel2));

  // An empty code draws "--" without looking for a flag, even a stored German one.
  store("/flags/de.png", makeRgbaPng(10, 10, 0, 255, 0, 255));
  tft.fillScreen(0);
  drawFlagOrPlaceholder(0, 100, 60, 60, "");
  int green = 0;
  accentPixels = 0;
  for (int y = 100; y < 160; ++y)
    for (int x = 0; x < 60; ++x) {
      green += at(x, y) == shown(0, 255, 0);
      accentPixels += at(x, y) == accent;
    }
  EXPECT_EQ(green, 0);
  // Two dashes give fewer accent pixels than "AT", so the threshold here is lower than the earlier
  // 10.
  EXPECT_GT(accentPixels, 4);

  // A flag that draws leaves no text.
  store("/flags/xx.png", makeRgbaPng(10, 10, 0, 255, 0, 255));
  tft.fillScreen(0);
  drawFlagOrPlaceholder(0, 100, 60, 60, "xx");
  green = 0;
  for (int y = 100; y < 160; ++y)
    for (int x = 0; x < 60; ++x) green += at(x, y) == shown(0, 255, 0);
  // Exactly 10 x 10 green pixels means the small PNG is drawn at its own size, unscaled.
  EXPECT_EQ(green, 100);
}

}  // namespace
