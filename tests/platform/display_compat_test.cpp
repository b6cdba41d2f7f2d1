// Pixel tests on the frame in memory: no window is opened.
#include <gtest/gtest.h>

#include <Arduino.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "desktop_window.h"
#include "frame_text.h"
#include "headless_window.h"
#include "hostile_text.h"
#include "temp_dir.h"

namespace {

constexpr int W = 800;
constexpr int H = 480;
constexpr uint16_t kBlue = 0x001F;
constexpr uint16_t kRed = 0xF800;
constexpr uint16_t kGreen = 0x07E0;

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Box& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

std::ostream& operator<<(std::ostream& os, const Box& b) {
  return os << "(" << b.x << ", " << b.y << ", " << b.w << " x " << b.h << ")";
}

// The bounding box of the pixels (x, y) for which `marked` holds.
template <typename Marked>
Box boxWhere(Marked marked) {
  int minX = W, minY = H, maxX = -1, maxY = -1;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      if (!marked(x, y)) continue;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
  }
  if (maxX < 0) return Box{};
  return Box{minX, minY, maxX - minX + 1, maxY - minY + 1};
}

// The bounding box of every pixel that differs from `background`.
Box changedBox(const DisplayCompat& d, uint16_t background) {
  const uint32_t bg = sdlSetColor565(background);
  return boxWhere([&](int x, int y) { return d.framePixel(x, y) != bg; });
}

int countPixels(const DisplayCompat& d, uint16_t color) {
  const uint32_t want = sdlSetColor565(color);
  return static_cast<int>(std::count(d.frameData(), d.frameData() + W * H, want));
}

std::vector<uint32_t> frameOf(const DisplayCompat& d) {
  return std::vector<uint32_t>(d.frameData(), d.frameData() + W * H);
}

// Each test draws on a display of its own; `tft` is the same class.
class DisplayTest : public ::testing::Test {
protected:
  DisplayTest() { d.fillScreen(kBlue); }
  DisplayCompat d;
};

TEST(ColorTest, PackingAndWideningFollowTheIntegerFormulas) {
  EXPECT_EQ(color565(255, 255, 255), 0xFFFF);
  EXPECT_EQ(color565(255, 0, 0), 0xF800);
  EXPECT_EQ(color565(0, 255, 0), 0x07E0);
  EXPECT_EQ(color565(0, 0, 255), 0x001F);
  EXPECT_EQ(color565(7, 3, 7), 0x0000);  // the low bits are dropped

  struct Case {
    uint16_t c;
    uint8_t r, g, b;
  };
  const Case cases[] = {{0x8410, 131, 129, 131}, {0xFFFF, 255, 255, 255}, {0x0000, 0, 0, 0},
                        {0xF800, 255, 0, 0},     {0x07E0, 0, 255, 0},     {0x0001, 0, 0, 8}};
  for (const Case& c : cases) {
    const uint32_t p = sdlSetColor565(c.c);
    EXPECT_EQ(p >> 24, 0xFFu) << std::hex << c.c;
    EXPECT_EQ((p >> 16) & 0xFF, c.r) << std::hex << c.c;
    EXPECT_EQ((p >> 8) & 0xFF, c.g) << std::hex << c.c;
    EXPECT_EQ(p & 0xFF, c.b) << std::hex << c.c;
  }
}

TEST_F(DisplayTest, HeadlessDrawingNeedsNoInit) {
  EXPECT_TRUE(d.ready());
  EXPECT_EQ(d.width(), 800);
  EXPECT_EQ(d.height(), 480);
  d.drawPixel(3, 4, kRed);
  EXPECT_EQ(d.framePixel(3, 4), sdlSetColor565(kRed));
  EXPECT_EQ(d.framePixel(-1, 0), 0u);
  EXPECT_EQ(d.framePixel(800, 0), 0u);
}

TEST_F(DisplayTest, TextBoxFollowsDatumAndFont) {
  struct Case {
    uint8_t font;
    uint8_t datum;
    const char* text;
    Box box;
  };
  const Case cases[] = {
      {2, 4, "ABC", {382, 233, 36, 14}},  // middle centre
      {2, 0, "ABC", {400, 240, 36, 14}},  {2, 1, "ABC", {382, 240, 36, 14}},
      {2, 2, "ABC", {364, 240, 36, 14}},  {2, 3, "ABC", {400, 233, 36, 14}},
      {2, 5, "ABC", {364, 233, 36, 14}},  {2, 9, "ABC", {400, 240, 36, 14}},  // unknown: top left
      {1, 0, "ABC", {400, 240, 18, 7}},   {0, 0, "ABC", {400, 240, 18, 7}},   // font 0 is font 1
      {3, 0, "ABC", {400, 240, 36, 14}},  {4, 4, "ABC", {373, 230, 54, 21}},
      {7, 0, "AB", {400, 240, 36, 21}},
  };
  for (const Case& c : cases) {
    DisplayCompat t;
    t.fillScreen(kBlue);
    t.setTextFont(c.font);
    t.setTextDatum(c.datum);
    t.setTextColor(0xFFFF, kRed);
    const int16_t width = t.drawString(c.text, 400, 240);
    EXPECT_EQ(width, c.box.w) << "font " << int(c.font) << " datum " << int(c.datum);
    EXPECT_EQ(t.textWidth(c.text), c.box.w);
    EXPECT_EQ(changedBox(t, kBlue), c.box) << "font " << int(c.font) << " datum " << int(c.datum);
  }
}

TEST_F(DisplayTest, GlyphBitsRunFromTheLeftAndTheSixthColumnStaysBackground) {
  d.setTextFont(1);
  d.setTextColor(0xFFFF, 0x0000);
  d.drawString("A!", 10, 20);
  const char* expected[7] = {
      ".###....#...",
      "#...#...#...",
      "#...#...#...",
      "#####...#...",
      "#...#...#...",
      "#...#.......",
      "#...#...#...",
  };
  for (int row = 0; row < 7; ++row) {
    std::string got;
    for (int col = 0; col < 12; ++col) {
      got += d.framePixel(10 + col, 20 + row) == sdlSetColor565(0xFFFF) ? '#' : '.';
    }
    EXPECT_EQ(got, expected[row]) << "row " << row;
  }
}

TEST(GlyphTableTest, SixtyNineGlyphsAndQuestionMarksForEverythingElse) {
  const uint8_t* question = DisplayCompat::glyphRows('?');
  std::vector<std::string> distinct;
  for (int c = 0; c < 256; ++c) {
    const uint8_t* rows = DisplayCompat::glyphRows(static_cast<char>(c));
    const bool printable = c >= 0x20 && c <= 0x7E;
    if (c >= 'a' && c <= 'z') {
      EXPECT_EQ(rows, DisplayCompat::glyphRows(static_cast<char>(c - 32))) << c;
    } else if (printable) {
      EXPECT_EQ(rows == question, c == '?') << c;
      distinct.emplace_back(reinterpret_cast<const char*>(rows), 7);
    } else {
      EXPECT_EQ(rows, question) << c;
    }
  }
  std::sort(distinct.begin(), distinct.end());
  EXPECT_EQ(distinct.size(), 69u);
  EXPECT_EQ(std::unique(distinct.begin(), distinct.end()) - distinct.begin(), 69);
}

TEST(TextBytesTest, OddBytesDrawAsTheirStandIns) {
  struct Case {
    std::string text;
    std::string sameAs;
  };
  const Case cases[] = {
      {"hello, world", "HELLO, WORLD"},
      {"\xC3\xA9", "E"},  // é in UTF-8: one cell, its base letter
      {std::string("A\0B", 3), "A?B"},
      {"\x01\x7F\xFF\t", "????"},
  };
  for (const Case& c : cases) {
    DisplayCompat a;
    DisplayCompat b;
    for (DisplayCompat* t : {&a, &b}) {
      t->fillScreen(kBlue);
      t->setTextColor(kGreen, kRed);
    }
    EXPECT_EQ(a.drawString(String(c.text), 5, 5), b.drawString(String(c.sameAs), 5, 5));
    EXPECT_EQ(frameOf(a), frameOf(b)) << c.sameAs;
  }
}

// The one rule for what the font lacks. German ä ö ü ß are spelled with two
// letters whose case follows their word; every other Latin letter with a mark
// shows its base letter; everything else the font lacks, and each broken
// sequence, one "?" (one per maximal ill-formed part, as the Unicode standard
// recommends and Python's bytes.decode(errors="replace") counts).
TEST(TextUtf8Test, EachCharacterIsSpelledByTheOneRule) {
  struct Case {
    std::string text;
    std::string spelled;
  };
  const Case cases[] = {
      // German pairs take the case of their word.
      {"mäßiger Regen", "maessiger Regen"},
      {"Mäßiger Regen", "Maessiger Regen"},
      {"MäßIGER REGEN", "MAESSIGER REGEN"},  // String::toUpperCase leaves ä and ß small
      {"MÄSSIGER", "MAESSIGER"},
      {"Ärger ÄRGER äRGER", "Aerger AERGER AERGER"},
      {"Grüße GRÜßE", "Gruesse GRUESSE"},
      {"Fuß FUß", "Fuss FUSS"},                  // at the end: the letter before decides
      {"Dü DÜ", "Due DUE"},                      // a capital first letter says nothing
      {"Ö ü ß", "Oe ue ss"},                     // no cased neighbour: its own case
      {"ÄÖÜ äöü", "AEOEUE aeoeue"},
      {"Jürgen Müller", "Juergen Mueller"},
      {"Über 5°", "Ueber 5?"},
      {"ẞ STRAẞE", "Ss STRASSE"},                 // the capital sharp s
      {"12ä-Ü", "12ae-Ue"},                      // digits and signs end a word
      // Other Latin letters with marks: the base letter, case kept.
      {"é É č Č ł Ł ñ å ş ț ǎ ạ ỹ", "e E c C l L n a s t a a y"},
      {"Łukasz Żółw", "Lukasz Zolw"},
      {"ÀÁÂÃÅÇÈÉÊËÌÍÎÏ", "AAAAACEEEEIIII"},
      {"ĀāĂăĄąĆćĈĉĊċČčĎď", "AaAaAaCcCcCcCcDd"},
      {"ĐđĒēĔĕĖėĘęĚěĜĝĞğ", "DdEeEeEeEeEeGgGg"},
      {"ŐőŔŕŘřŚśŠšŢţŰűŸŹźŻżŽž", "OoRrRrSsSsTtUuYZzZzZz"},
      {"ø Ø ǿ", "o O o"},  // the stroke is a mark like any other
      // Ligatures, letters of their own, other scripts, signs and emoji: one "?".
      {"æ Æ œ ð þ ı ĸ ŉ ſ ǅ", "? ? ? ? ? ? ? ? ? ?"},
      {"Søren Ærø", "Soren ?ro"},
      {"Иван", "????"},
      {"漢字 Ω€©\xC2\xA0×÷", "?? ??????"},
      {"Kenji 📡", "Kenji ?"},  // beyond the first plane
      {std::string("A\0B\x01\x7F\t", 6), "A?B???"},
      // Broken UTF-8.
      {"\xC3", "?"},
      {"A\xC3", "A?"},
      {"\xC3(", "?("},
      {"\xE2\x82", "?"},  // cut short: one "?", not two
      {"\xE2\x82(", "?("},
      {"\xF0\x9F\x93", "?"},
      {"\x80\x80", "??"},  // continuation bytes alone
      {"\xC0\xAF", "??"},  // overlong
      {"\xE0\x80\x80", "???"},
      {"\xED\xA0\x80", "???"},      // an encoded surrogate
      {"\xF4\x90\x80\x80", "????"},  // past U+10FFFF
      {"M\xC3\xA4\xC3", "Mae?"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DisplayCompat::spelledText(String(c.text)), String(c.spelled)) << c.text;
    // Measured and drawn as the spelling, centred and once partly off the left edge.
    for (int x : {400, -30}) {
      DisplayCompat a;
      DisplayCompat b;
      for (DisplayCompat* t : {&a, &b}) {
        t->fillScreen(kBlue);
        t->setTextDatum(4);
        t->setTextColor(kGreen, kRed);
      }
      EXPECT_EQ(a.textWidth(String(c.text)), b.textWidth(String(c.spelled))) << c.spelled;
      EXPECT_EQ(a.drawString(String(c.text), x, 240), b.drawString(String(c.spelled), x, 240));
      EXPECT_EQ(frameOf(a), frameOf(b)) << c.spelled << " at " << x;
    }
  }
}

// Every cut of a text measures as what it draws, whatever byte it ends on.
TEST(TextUtf8Test, EveryPrefixMeasuresAsItDraws) {
  const std::string text = "Grüße aus Köln, Søren ÆRØ 漢字 📡 Dü\xC3";
  DisplayCompat d;
  for (size_t n = 0; n <= text.size(); ++n) {
    const String cut(text.substr(0, n));
    d.fillScreen(kBlue);
    d.setTextColor(kGreen, kRed);
    const int width = d.drawString(cut, 0, 0);
    EXPECT_EQ(width, d.textWidth(cut)) << n;
    EXPECT_EQ(width, static_cast<int>(DisplayCompat::spelledText(cut).length()) * d.glyphW()) << n;
    EXPECT_EQ(changedBox(d, kBlue).w, width) << n;
  }
}

// Whatever bytes a peer sends: the text measures as it draws, every pixel
// lands in its box, and characterEnd splits it where the spelling does.
TEST(TextUtf8Test, AnyBytesMeasureAsTheyDrawAndSplitWhereTheSpellingDoes) {
  for (const HostileText& t : hostileTexts()) {
    const String text(t.bytes);
    for (size_t at = 0; at < text.length();) {
      const size_t end = DisplayCompat::characterEnd(text, at);
      ASSERT_GT(end, at) << t.what;
      ASSERT_EQ(end, nextShownCharacterCut(text, at)) << t.what << " at " << at;
      at = end;
    }
    EXPECT_EQ(DisplayCompat::characterEnd(text, text.length()), text.length()) << t.what;
    EXPECT_EQ(DisplayCompat::characterEnd(text, text.length() + 3), text.length()) << t.what;
    for (uint8_t font : {1, 2, 4}) {
      DisplayCompat d;
      d.fillScreen(kBlue);
      d.setTextFont(font);
      d.setTextColor(kGreen, kRed);
      const int width = d.drawString(text, 10, 100);
      EXPECT_EQ(width, d.textWidth(text)) << t.what;
      EXPECT_EQ(width, static_cast<int>(DisplayCompat::spelledText(text).length()) * d.glyphW()) << t.what;
      EXPECT_EQ(changedBox(d, kBlue), (Box{10, 100, std::min(width, W - 10), d.glyphH()})) << t.what;
    }
  }
  EXPECT_EQ(DisplayCompat::spelledText(String(std::string(60, '\x94'))), String(std::string(60, '?')));
}

// What a user reads on the panel, glyph by glyph, up to the end of the box.
TEST(TextUtf8Test, NamesReadBackAsSpelled) {
  struct Case {
    std::string text;
    std::string reads;
  };
  const Case cases[] = {
      {"JÜRGEN", "JUERGEN"},
      {"Łukasz Żółw", "LUKASZ ZOLW"},
      {"Иван", "????"},
      {"MäßIGER", "MAESSIGER"},
      {"S\xC3\xB8ren \xC3", "SOREN ?"},
  };
  tft.setTextDatum(0);
  for (uint8_t font : {1, 2, 4}) {
    for (const Case& c : cases) {
      tft.fillScreen(kBlue);
      tft.setTextFont(font);
      tft.setTextColor(0xFFFF, kRed);
      const int width = tft.drawString(String(c.text), 20, 30);
      const int cell = tft.glyphW();
      EXPECT_EQ(width, static_cast<int>(c.reads.size()) * cell) << c.reads;
      EXPECT_EQ(readGlyphs(20, 30, font, 0xFFFF, static_cast<int>(c.reads.size())), c.reads);
      EXPECT_TRUE(pixelIs(20 + width - 1, 30, kRed)) << c.reads;  // the box ends with the last cell
      EXPECT_TRUE(pixelIs(20 + width, 30, kBlue)) << c.reads;
    }
  }
  tft.setTextFont(2);
  tft.setTextColor(0xFFFF, 0x0000);
  tft.fillScreen(0x0000);
}

TEST_F(DisplayTest, EmptyTextDrawsNothingAndIsZeroWide) {
  d.setTextDatum(4);
  EXPECT_EQ(d.textWidth(""), 0);
  EXPECT_EQ(d.drawString("", 400, 240), 0);
  EXPECT_EQ(changedBox(d, kBlue), Box{});
}

TEST_F(DisplayTest, TextFarOutsideOrVeryLongStaysInTheFrame) {
  d.setTextFont(4);
  d.setTextColor(kGreen, kRed);
  d.drawString("FAR", -32768, -32768);
  d.drawString("FAR", 32767, 32767);
  EXPECT_EQ(changedBox(d, kBlue), Box{});

  // 4000 cells of font 4 are 72000 pixels: the width saturates, the box is clipped.
  const String longText(std::string(4000, 'W').c_str());
  d.setTextDatum(4);
  EXPECT_EQ(d.textWidth(longText), INT16_MAX);
  EXPECT_EQ(d.drawString(longText, 400, 240), INT16_MAX);
  EXPECT_EQ(changedBox(d, kBlue), (Box{0, 230, 800, 21}));
}

TEST_F(DisplayTest, CirclesAndDiscs) {
  d.drawCircle(100, 100, 0, kRed);
  EXPECT_EQ(countPixels(d, kRed), 1);
  d.fillCircle(200, 100, 0, kGreen);
  EXPECT_EQ(countPixels(d, kGreen), 1);
  EXPECT_EQ(d.framePixel(200, 100), sdlSetColor565(kGreen));

  d.fillScreen(kBlue);
  d.drawCircle(400, 240, 10, kRed);
  // One point every 4 degrees, cut toward zero: 88 and 272 degrees reach 9 only.
  for (auto [x, y] : {std::pair{410, 240}, {400, 249}, {390, 240}, {400, 231}}) {
    EXPECT_EQ(d.framePixel(x, y), sdlSetColor565(kRed)) << x << "," << y;
  }
  EXPECT_LE(countPixels(d, kRed), 90);
  EXPECT_EQ(changedBox(d, kBlue), (Box{390, 231, 21, 19}));

  // A disc is every pixel with dx * dx + dy * dy <= r * r, clipped at the edges.
  struct Disc {
    int cx, cy, r;
  };
  for (const Disc& c : {Disc{400, 240, 60}, Disc{5, 5, 60}, Disc{799, 479, 100},
                        Disc{-50, 240, 70}, Disc{400, 240, 1}, Disc{400, 240, 2000}}) {
    DisplayCompat t;
    t.fillScreen(kBlue);
    t.fillCircle(c.cx, c.cy, c.r, kGreen);
    int mismatches = 0;
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        const long long dx = x - c.cx, dy = y - c.cy;
        const bool inside = dx * dx + dy * dy <= static_cast<long long>(c.r) * c.r;
        mismatches += inside != (t.framePixel(x, y) == sdlSetColor565(kGreen));
      }
    }
    EXPECT_EQ(mismatches, 0) << c.cx << "," << c.cy << " r " << c.r;
  }
}

TEST_F(DisplayTest, RoundRectanglesEqualPlainOnes) {
  for (int radius : {0, 5, 1000, -3}) {
    DisplayCompat round;
    DisplayCompat plain;
    round.drawRoundRect(10, 20, 200, 100, radius, kRed);
    round.fillRoundRect(300, 20, 50, 60, radius, kGreen);
    plain.drawRect(10, 20, 200, 100, kRed);
    plain.fillRect(300, 20, 50, 60, kGreen);
    EXPECT_EQ(frameOf(round), frameOf(plain)) << radius;
  }
}

TEST_F(DisplayTest, LinesAndRectanglesOfNoSizeDrawNothing) {
  d.drawFastHLine(10, 10, 0, kRed);
  d.drawFastHLine(10, 10, -5, kRed);
  d.drawFastVLine(10, 10, 0, kRed);
  d.drawFastVLine(10, 10, -5, kRed);
  d.drawRect(10, 10, 0, 5, kRed);
  d.drawRect(10, 10, 5, -1, kRed);
  d.fillRect(10, 10, -10, 5, kRed);
  d.fillRect(10, 10, 5, 0, kRed);
  d.pushImage(10, 10, -2, 2, std::vector<uint16_t>(4, kRed).data());
  d.pushImage(10, 10, 2, 2, nullptr);
  d.fillCircle(10, 10, -4, kRed);
  EXPECT_EQ(changedBox(d, kBlue), Box{});

  d.drawFastHLine(10, 10, 1, kRed);
  EXPECT_EQ(changedBox(d, kBlue), (Box{10, 10, 1, 1}));
  d.drawFastVLine(20, 30, 3, kRed);
  EXPECT_EQ(countPixels(d, kRed), 4);
}

TEST_F(DisplayTest, ExtremeCoordinatesNeverLeaveTheFrame) {
  // Out-of-frame writes would trip AddressSanitizer; what lands must be clipped.
  const int16_t lo = INT16_MIN, hi = INT16_MAX;
  std::vector<uint16_t> image(64 * 64, kRed);
  d.drawLine(lo, lo, hi, hi, kRed);
  d.drawLine(hi, lo, lo, hi, kRed);
  d.drawLine(lo, 100, hi, 100, kRed);
  d.drawFastHLine(lo, 200, hi, kRed);
  d.drawFastVLine(300, lo, hi, kRed);
  d.drawRect(lo, lo, hi, hi, kRed);
  d.fillRect(-10, -10, 20, 20, kGreen);
  d.fillRect(790, 470, hi, hi, kGreen);
  d.drawCircle(400, 240, hi, kRed);
  d.drawCircle(400, 240, lo, kRed);
  d.fillCircle(lo, lo, hi, kRed);
  d.fillCircle(400, 240, hi, kRed);
  d.pushImage(-32, -32, 64, 64, image.data());
  d.pushImage(780, 460, 64, 64, image.data());
  d.drawPixel(lo, hi, kRed);
  EXPECT_EQ(d.framePixel(0, 0), sdlSetColor565(kRed));  // the disc covers everything
}

TEST_F(DisplayTest, ClippedShapesKeepTheirVisiblePart) {
  d.fillRect(-10, -10, 20, 20, kGreen);
  EXPECT_EQ(changedBox(d, kBlue), (Box{0, 0, 10, 10}));

  d.fillScreen(kBlue);
  d.drawRect(790, 470, 20, 20, kRed);
  EXPECT_EQ(changedBox(d, kBlue), (Box{790, 470, 10, 10}));
  EXPECT_EQ(countPixels(d, kRed), 19);  // top row and left column only

  // The bottom-right quarter of a 4 x 4 image placed at (-2, -2).
  d.fillScreen(kBlue);
  std::vector<uint16_t> image(16);
  for (int i = 0; i < 16; ++i) image[i] = static_cast<uint16_t>(i + 1);
  d.pushImage(-2, -2, 4, 4, image.data());
  EXPECT_EQ(changedBox(d, kBlue), (Box{0, 0, 2, 2}));
  EXPECT_EQ(d.framePixel(0, 0), sdlSetColor565(11));
  EXPECT_EQ(d.framePixel(1, 0), sdlSetColor565(12));
  EXPECT_EQ(d.framePixel(0, 1), sdlSetColor565(15));
  EXPECT_EQ(d.framePixel(1, 1), sdlSetColor565(16));
}

// init() opens the trace log, so these run in a folder of their own.
class PresentTest : public TempWorkingDir {
protected:
  void SetUp() override {
    TempWorkingDir::SetUp();
    headlessWindowReset();
  }
  void TearDown() override {
    headlessWindowReset();
    TempWorkingDir::TearDown();
  }
  const uint32_t* picture() const { return headlessWindowPicture(); }
};

TEST_F(PresentTest, FlushShowsTheFrameOnlyWhenSomethingWasDrawn) {
  DisplayCompat t;
  t.fillRect(0, 0, 10, 10, kRed);
  t.flush();  // no window yet: nothing is shown
  EXPECT_EQ(headlessWindowPresentCount(), 0);

  t.init();  // clears to black and shows it
  EXPECT_EQ(headlessWindowPresentCount(), 1);
  ASSERT_NE(picture(), nullptr);
  EXPECT_EQ(picture()[0], sdlSetColor565(0));
  EXPECT_EQ(t.framePixel(5, 5), sdlSetColor565(0));

  t.flush();
  EXPECT_EQ(headlessWindowPresentCount(), 1);
  t.drawPixel(7, 8, kGreen);
  t.flush();
  EXPECT_EQ(headlessWindowPresentCount(), 2);
  EXPECT_EQ(picture()[8 * W + 7], sdlSetColor565(kGreen));
  t.flush();
  EXPECT_EQ(headlessWindowPresentCount(), 2);

  headlessWindowRequestRepaint();  // the window lost its content
  t.flush();
  EXPECT_EQ(headlessWindowPresentCount(), 3);
  t.init();  // a second init clears and shows again
  EXPECT_EQ(headlessWindowPresentCount(), 4);
  EXPECT_EQ(picture()[8 * W + 7], sdlSetColor565(0));
}

TEST_F(PresentTest, RotationTwoTurnsThePictureNotTheFrame) {
  DisplayCompat t;
  t.init();
  t.drawPixel(0, 0, kRed);
  t.drawPixel(10, 2, kGreen);
  t.setRotation(2);
  t.flush();
  EXPECT_EQ(picture()[(H - 1) * W + (W - 1)], sdlSetColor565(kRed));
  EXPECT_EQ(picture()[(H - 3) * W + (W - 11)], sdlSetColor565(kGreen));
  EXPECT_EQ(t.framePixel(0, 0), sdlSetColor565(kRed));

  const int presents = headlessWindowPresentCount();
  t.setRotation(2);
  t.flush();
  EXPECT_EQ(headlessWindowPresentCount(), presents);  // no change, nothing to show
  t.setRotation(0);  // back upright, shown at the next flush without any drawing
  t.flush();
  EXPECT_EQ(headlessWindowPresentCount(), presents + 1);
  EXPECT_EQ(picture()[0], sdlSetColor565(kRed));
  for (uint8_t other : {1, 3}) {
    t.setRotation(other);
    t.flush();
    EXPECT_EQ(picture()[0], sdlSetColor565(kRed)) << int(other);
  }
}


// What the window shows is the whole frame as it is now.
bool windowShowsTheFrame(const DisplayCompat& t) {
  const uint32_t* shown = headlessWindowPicture();
  return shown && std::memcmp(shown, t.frameData(), sizeof(uint32_t) * W * H) == 0;
}

TEST_F(PresentTest, AFrameDrawnAgainUnchangedSendsNothingAndAChangedOneIsSent) {
  DisplayCompat t;
  t.init();
  // A page as a redraw draws it: background, a box, a text on its box.
  auto drawPage = [&t](const char* clock) {
    t.fillScreen(kBlue);
    t.fillRect(20, 400, 760, 60, kRed);
    t.setTextFont(2);
    t.setTextColor(0xFFFF, kRed);
    t.drawString(clock, 30, 420);
  };
  drawPage("12:00");
  t.flush();
  EXPECT_EQ(headlessWindowPresentCount(), 2);
  EXPECT_TRUE(windowShowsTheFrame(t));

  drawPage("12:00");  // the redraw after a poll that changed nothing
  t.flush();
  EXPECT_EQ(headlessWindowPresentCount(), 2) << "the same picture is not sent again";
  t.drawPixel(5, 5, kGreen);
  t.drawPixel(5, 5, kBlue);  // changed and put back before the flush
  t.flush();
  EXPECT_EQ(headlessWindowPresentCount(), 2);

  drawPage("12:01");
  t.flush();
  EXPECT_EQ(headlessWindowPresentCount(), 3) << "a changed picture is sent";
  EXPECT_TRUE(windowShowsTheFrame(t));

  // Changes in single rows (the first, the last, one between) are each sent,
  // and so is putting a row back: the window's picture is always the frame.
  int presents = 3;
  for (int y : {0, H - 1, 300}) {
    const uint32_t before = t.framePixel(W / 2, y);
    t.drawPixel(W / 2, y, kGreen);
    t.flush();
    EXPECT_EQ(headlessWindowPresentCount(), ++presents) << y;
    EXPECT_TRUE(windowShowsTheFrame(t)) << y;
    t.drawPixel(W / 2, y, before == sdlSetColor565(kRed) ? kRed : kBlue);
    t.flush();
    EXPECT_EQ(headlessWindowPresentCount(), ++presents) << y << " put back";
    EXPECT_TRUE(windowShowsTheFrame(t)) << y;
    t.drawPixel(W / 2, y, before == sdlSetColor565(kRed) ? kRed : kBlue);
    t.flush();
    EXPECT_EQ(headlessWindowPresentCount(), presents) << y << " put back again: no change";
  }

  // A window that lost its picture gets the last one again, once.
  headlessWindowRequestRepaint();
  drawPage("12:01");
  t.flush();
  EXPECT_EQ(headlessWindowPresentCount(), ++presents);
  t.flush();
  EXPECT_EQ(headlessWindowPresentCount(), presents);
  EXPECT_TRUE(windowShowsTheFrame(t));

  // The same frame turned is another picture.
  t.setRotation(2);
  drawPage("12:01");
  t.flush();
  EXPECT_EQ(headlessWindowPresentCount(), ++presents);
  EXPECT_EQ(picture()[0], t.framePixel(W - 1, H - 1));
}

TEST_F(PresentTest, LostContentIsRepaintedWhenTheTurnReadsItsEvents) {
  DisplayCompat t;
  t.init();
  t.fillRect(0, 0, 10, 10, kRed);
  t.flush();
  ASSERT_EQ(headlessWindowPresentCount(), 2);
  // An idle page draws nothing: the exposed window must not wait for the next change.
  headlessWindowRequestRepaint();
  desktopBeginTurnEvents();
  desktopEndTurnEvents();
  EXPECT_EQ(headlessWindowPresentCount(), 3);
  EXPECT_TRUE(windowShowsTheFrame(t));
  desktopBeginTurnEvents();  // nothing lost since: nothing sent
  desktopEndTurnEvents();
  EXPECT_EQ(headlessWindowPresentCount(), 3);
}

// The window's pixel at (x, y) as the frame gives it, turned when asked.
uint32_t frameAsShown(const DisplayCompat& t, bool turned, int x, int y) {
  return turned ? t.framePixel(W - 1 - x, H - 1 - y) : t.framePixel(x, y);
}

// The box of window pixels where `before` differs from the frame as shown now,
// found by looking at every pixel: the least a present has to send.
Box differingBox(const std::vector<uint32_t>& before, const DisplayCompat& t, bool turned) {
  return boxWhere([&](int x, int y) {
    return before[static_cast<size_t>(y) * W + x] != frameAsShown(t, turned, x, y);
  });
}

Box lastSent() {
  const DesktopFrameRect r = headlessWindowLastSent();
  return Box{r.x, r.y, r.w, r.h};
}

bool pictureIsTheFrame(const DisplayCompat& t, bool turned) {
  const uint32_t* shown = headlessWindowPicture();
  if (!shown) return false;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      if (shown[static_cast<size_t>(y) * W + x] != frameAsShown(t, turned, x, y)) return false;
    }
  }
  return true;
}

TEST_F(PresentTest, EachPresentSendsExactlyWhatChangedAndThePictureStaysTheFrame) {
  // Drawing of every kind, in and across the edges, some of it drawing what
  // is already there; each step is flushed on its own.
  const std::vector<uint16_t> image(37 * 23, kGreen);
  const std::vector<std::function<void(DisplayCompat&)>> steps = {
      [](DisplayCompat& t) { t.drawPixel(0, 0, kRed); },
      [](DisplayCompat& t) { t.drawPixel(W - 1, H - 1, kGreen); },
      [](DisplayCompat& t) { t.drawString("LISTENING - POCSAG", 65, 120); },
      [](DisplayCompat& t) { t.drawString("LISTENING - POCSAG", 65, 120); },  // the same again
      [](DisplayCompat& t) { t.drawString("LISTENING - POCSAH", 65, 120); },  // one glyph
      [](DisplayCompat& t) { t.drawString("ISTENING - POCSAH ", 65, 120); },  // a marquee step
      [](DisplayCompat& t) { t.drawLine(-40, 470, 850, 10, kBlue); },
      [&image](DisplayCompat& t) { t.pushImage(780, -5, 37, 23, image.data()); },
      [](DisplayCompat& t) { t.fillCircle(400, 478, 30, kRed); },
      [](DisplayCompat& t) { t.drawCircle(10, 240, 25, kGreen); },
      [](DisplayCompat& t) { t.fillRect(300, 200, 1, 1, kBlue); },
      [](DisplayCompat& t) { t.drawRect(-5, 300, 900, 50, kRed); },
      [](DisplayCompat& t) {  // drawn over and put back before the flush
        t.fillRect(500, 50, 100, 100, kRed);
        t.fillRect(500, 50, 100, 100, 0);
      },
      [](DisplayCompat& t) { t.fillScreen(kBlue); },
      [](DisplayCompat& t) { t.fillScreen(kBlue); },
      [](DisplayCompat& t) { t.drawFastVLine(799, 0, 480, kRed); },
  };
  for (const bool turned : {false, true}) {
    SCOPED_TRACE(turned ? "turned" : "upright");
    headlessWindowReset();
    DisplayCompat t;
    t.setRotation(turned ? 2 : 0);
    t.setTextFont(2);
    t.setTextColor(0xFFFF, kBlue);
    t.init();
    ASSERT_TRUE(pictureIsTheFrame(t, turned));
    for (size_t i = 0; i < steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i));
      const std::vector<uint32_t> before(headlessWindowPicture(), headlessWindowPicture() + W * H);
      const int presents = headlessWindowPresentCount();
      steps[i](t);
      const Box least = differingBox(before, t, turned);
      t.flush();
      EXPECT_TRUE(pictureIsTheFrame(t, turned));
      if (least.w == 0) {
        EXPECT_EQ(headlessWindowPresentCount(), presents) << "nothing changed, nothing sent";
      } else {
        EXPECT_EQ(headlessWindowPresentCount(), presents + 1);
        EXPECT_EQ(lastSent(), least);
      }
    }
  }
}

TEST_F(PresentTest, TheWholeFrameIsSentFirstAfterATurnAfterAFailureAndWhenTheWindowLostIt) {
  const Box whole{0, 0, W, H};
  DisplayCompat t;
  t.init();
  EXPECT_EQ(lastSent(), whole) << "the first present";
  t.drawPixel(5, 5, kRed);
  t.flush();
  EXPECT_EQ(lastSent(), (Box{5, 5, 1, 1}));

  t.setRotation(2);
  t.flush();
  EXPECT_EQ(lastSent(), whole) << "a turn, nothing drawn";
  EXPECT_TRUE(pictureIsTheFrame(t, true));
  t.drawPixel(5, 5, kGreen);
  t.flush();
  EXPECT_EQ(lastSent(), (Box{W - 6, H - 6, 1, 1})) << "turned, the pixel lands in the opposite corner";

  headlessWindowRequestRepaint();
  t.drawPixel(6, 6, kGreen);
  t.flush();
  EXPECT_EQ(lastSent(), whole) << "lost content and a change: all of it, once";
  const long long sent = headlessWindowSentArea();
  headlessWindowRequestRepaint();
  t.flush();
  EXPECT_EQ(headlessWindowSentArea(), sent + W * H) << "lost content, nothing drawn";
  EXPECT_TRUE(pictureIsTheFrame(t, true));

  t.setRotation(0);
  t.drawPixel(7, 7, kGreen);
  t.flush();
  EXPECT_EQ(lastSent(), whole) << "back upright";
  EXPECT_TRUE(pictureIsTheFrame(t, false));

  headlessWindowFailNextPresent();
  t.drawPixel(8, 8, kRed);
  t.flush();
  EXPECT_FALSE(pictureIsTheFrame(t, false)) << "the present failed";
  t.flush();
  EXPECT_EQ(lastSent(), whole) << "after a failed present, nothing drawn since";
  EXPECT_TRUE(pictureIsTheFrame(t, false));
}

}  // namespace
