// The popups' text engine: normalising, word wrap, line counts and the line
// windows, checked by what lands on the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hostile_text.h"
#include "ui/rich_text.h"
#include "ui_fixture.h"

namespace {

class RichTextTest : public UiFrameTest {
protected:
  void SetUp() override {
    UiFrameTest::SetUp();
    tft.setTextFont(2);
    tft.setTextDatum(0);
    tft.setTextColor(theme.text, theme.panel);
  }

  static std::vector<std::string> wrapAll(const String& text, int maxWidth) {
    std::vector<std::string> lines;
    int pos = 0;
    for (int guard = 0; guard < 10000; ++guard) {
      const int before = pos;
      const String line = nextWrappedLine(text, pos, maxWidth);
      if (line.length() == 0) break;
      EXPECT_GT(pos, before) << "every line moves on";
      lines.push_back(line.c_str());
    }
    return lines;
  }

  // Whether the window drew anything in valueColor in the band of one line at y.
  static bool drewLineAt(int x, int y, int w, uint16_t color) { return countColorIn(x, y, w, 14, color) > 0; }
};

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST_F(RichTextTest, NormalisingCleansBlanksAndLineFeeds) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"\r\n A", "A"},
      {"one\n\n\n\ntwo", "one\n\ntwo"},
      {"a\t\tb&nbsp;&nbsp;c", "a b c"},
      {"a   \n   b", "a\nb"},
      {"  x  \r\n\r\n\r\n  y  ", "x\n\ny"},
      {"", ""},
      {" \r\n\t ", ""},
      // A CR goes before anything else is read: it never parts a word nor a blank.
      {"a\rb &nb\r\rsp;c", "ab c"},
      {"&nbsp;\n&nbsp;x&nbsp\n;", "x&nbsp\n;"},
      {"a&&nbsp;&nbspb", "a& &nbspb"},
      {"a \t&nbsp;\r \n \n\t\n&nbsp;b", "a\n\nb"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalizeWrappedPopupText(c.in), c.out) << c.in;
}

TEST_F(RichTextTest, WrapsGreedilyAndSlicesLongWords) {
  const struct {
    const char* text;
    int width;
    std::vector<std::string> lines;
  } cases[] = {
      {"ABC DEF GHIJKLM", 60, {"ABC", "DEF", "GHIJK", "LM"}},
      {"AB CD EF", 600, {"AB CD EF"}},
      {"AB CD\nEF", 600, {"AB CD", "EF"}},
      // A line feed breaks the line though a blank follows later.
      {"AB\nCD EF", 600, {"AB", "CD EF"}},
      {"AB CD\nEF GH", 600, {"AB CD", "EF GH"}},
      {"AB\n\nCD", 600, {"AB", "CD"}},
      {"ABCDEFGHIJ", 36, {"ABC", "DEF", "GHI", "J"}},
      // A width below one glyph still moves on one byte a line.
      {"ABC", 0, {"A", "B", "C"}},
      {"", 100, {}},
      {"   \n  ", 100, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(wrapAll(c.text, c.width), c.lines) << c.text << " @" << c.width;
}

TEST_F(RichTextTest, EveryLineFitsItsWidthAndNoByteIsLost) {
  const String texts[] = {
      String(repeat("Stra\xc3\x9f" "e M\xc3\xbcnchen ", 20).c_str()),
      String(repeat("X", 500).c_str()),
      String(repeat("word ", 40).c_str()) + String(repeat("Z", 90).c_str()) + " tail",
  };
  for (const String& text : texts) {
    for (int width : {12, 100, 337, 700}) {
      std::string joined;
      for (const std::string& line : wrapAll(text, width)) {
        // Only a character wider than the line itself ("SS" for a sharp s in 12 pixels) may pass it, alone.
        const bool oneCharacter = line.size() <= 2 && static_cast<unsigned char>(line[0]) >= 0xC0;
        if (!oneCharacter) {
          EXPECT_LE(tft.textWidth(line.c_str()), width) << line;
        }
        EXPECT_NE(line.front(), ' ');
        EXPECT_NE(line.back(), ' ');
        joined += line;
      }
      std::string bare;
      for (char c : std::string(text.c_str())) {
        if (c != ' ') bare += c;
      }
      joined.erase(std::remove(joined.begin(), joined.end(), ' '), joined.end());
      EXPECT_EQ(joined, bare) << "width " << width;
    }
  }
}

// Whatever bytes a peer sent (an alert, a comment, a name): every line fits
// its width and is cut between two characters as the panel shows them, and
// both windows draw inside their box.
TEST_F(RichTextTest, AnyBytesWrapBetweenCharactersAndStayInTheirBox) {
  for (const HostileText& t : hostileTexts()) {
    const String text = normalizeWrappedPopupText(t.bytes);
    for (int width : {24, 100, 337, 500}) {
      size_t glyphs = 0, bytes = 0;
      for (const std::string& line : wrapAll(text, width)) {
        EXPECT_LE(tft.textWidth(line.c_str()), width) << t.what << " @" << width << ": " << line;
        glyphs += DisplayCompat::spelledText(String(line)).length();
        bytes += line.size();
      }
      // The blanks and line feeds between lines are one glyph each; a line
      // ending inside a character would add a "?" on either side.
      EXPECT_EQ(glyphs + (text.length() - bytes), DisplayCompat::spelledText(text).length()) << t.what << " @" << width;

      tft.fillScreen(kUntouched);
      drawWrappedTextWindowCurrentFont(t.bytes, 50, 60, width, 0, 4, 20);
      EXPECT_EQ(changedPixelsOutside(50, 60, width, 3 * 20 + tft.glyphH(), kUntouched), 0) << t.what << " @" << width;
      if (width < 337) continue;  // below that a field's first line keeps its 60 pixels right of the label
      tft.fillScreen(kUntouched);
      const int lines = countAlertPopupRichLines(t.bytes, width);
      drawAlertPopupRichTextWindow(t.bytes, 50, 60, width, max(0, lines - 4), 4, 38, theme.warn, theme.text,
                                   theme.panel);
      EXPECT_EQ(changedPixelsOutside(50, 60, width, 3 * 38 + tft.glyphH(), kUntouched), 0) << t.what << " @" << width;
    }
  }
}

TEST_F(RichTextTest, LineHeightsFollowTheFont) {
  const int expected[] = {24, 24, 36, 36, 60, 60, 80, 104, 128, 128};
  for (uint8_t font = 0; font < 10; ++font) EXPECT_EQ(alertPopupLineHeightForFont(font), expected[font]) << int(font);
  EXPECT_EQ(alertPopupRichLineHeight(), 38);
}

TEST_F(RichTextTest, FieldLinesNeedAKnownLabelAndAColonNearTheStart) {
  const struct {
    const char* line;
    bool field;
    const char* label;
    const char* value;
  } cases[] = {
      {"Severity: Moderate", true, "Severity", "Moderate"},
      {"  LAST SEEN :  12 s ", true, "LAST SEEN", "12 s"},
      {"rx freq:438.800", true, "rx freq", "438.800"},
      {"Web: http://127.0.0.1/x", true, "Web", "http://127.0.0.1/x"},
      {"Time:", true, "Time", ""},
      {": no label", false, "", ""},
      {"Instructionsxxxxxxx: y", false, "", ""},  // colon at index 19
      {"Foo: bar", false, "Foo", ""},
      {"http://127.0.0.1/", false, "http", ""},
      {"no colon here", false, "", ""},
  };
  for (const auto& c : cases) {
    String label, value;
    EXPECT_EQ(alertPopupSplitFieldLine(c.line, label, value), c.field) << c.line;
    if (c.field) {
      EXPECT_EQ(label, c.label) << c.line;
      EXPECT_EQ(value, c.value) << c.line;
    }
  }
  EXPECT_TRUE(alertPopupIsKnownFieldLabel(" Description "));
  EXPECT_FALSE(alertPopupIsKnownFieldLabel("freq"));
}

TEST_F(RichTextTest, PlainCountAndWindowAgreeUpToTheCap) {
  EXPECT_EQ(countWrappedLinesForCurrentFont("", 100), 1);
  EXPECT_EQ(countWrappedLinesForCurrentFont("AB CD EF", 600), 1);
  EXPECT_EQ(countWrappedLinesForFont("ABC DEF GHIJKLM", 60, 2), 4);
  // 200 lines of one word each stop at 160.
  const String tall(repeat("word\n", 200).c_str());
  EXPECT_EQ(countWrappedLinesForCurrentFont(tall, 600), WRAPPED_TEXT_MAX_LINES);

  // The window from the last counted line draws that line, and nothing past it.
  for (const String& text : {String("ABC DEF GHIJKLM"), tall, String(repeat("Q", 3000).c_str())}) {
    const int count = countWrappedLinesForCurrentFont(text, 60);
    tft.fillScreen(kUntouched);
    drawWrappedTextWindowCurrentFont(text, 100, 100, 60, count - 1, 3, 36);
    EXPECT_TRUE(drewLineAt(100, 100, 60, theme.text)) << count;
    EXPECT_FALSE(drewLineAt(100, 136, 60, theme.text)) << count;
  }
  // An empty text draws "-".
  tft.fillScreen(kUntouched);
  drawWrappedTextWindowCurrentFont(" ", 100, 100, 60, 0, 3, 36);
  EXPECT_TRUE(frameShowsText("-", 2, 0, 100, 100, theme.text, theme.panel));
}

TEST_F(RichTextTest, RichWindowDrawsALabelColumnAndWrapsValuesUnderIt) {
  // "Area:" is 60 pixels, so the value starts 73 to the right and its first
  // line may be 327 wide (27 glyphs); later lines take the whole 400 (33 glyphs).
  const std::string first = repeat("A", 26);
  const std::string second = repeat("B", 33);
  const String text = String("Area: ") + first.c_str() + " " + second.c_str() + " CC\n\nplain words here\nTime:";
  EXPECT_EQ(countAlertPopupRichLines(text, 400), 5);
  drawAlertPopupRichTextWindow(text, 50, 60, 400, 0, 10, 38, theme.warn, theme.text, theme.panel);
  keepFrame("rich_text_window");
  EXPECT_TRUE(frameShowsText("Area:", 2, 0, 50, 60, theme.warn, theme.panel));
  EXPECT_TRUE(frameShowsText(first.c_str(), 2, 0, 123, 60, theme.text, theme.panel));
  EXPECT_TRUE(frameShowsText(second.c_str(), 2, 0, 50, 98, theme.text, theme.panel));
  EXPECT_TRUE(frameShowsText("CC", 2, 0, 50, 136, theme.text, theme.panel));
  EXPECT_TRUE(frameShowsText("plain words here", 2, 0, 50, 174, theme.text, theme.panel));
  // A field with no value is its label alone, one line.
  EXPECT_TRUE(frameShowsText("Time:", 2, 0, 50, 212, theme.warn, theme.panel));
  EXPECT_EQ(countColorIn(50 + 60, 212, 400, 14, theme.text), 0);

  // From line 3 on, the fourth display line stands at the top.
  tft.fillScreen(kUntouched);
  drawAlertPopupRichTextWindow(text, 50, 60, 400, 3, 10, 38, theme.warn, theme.text, theme.panel);
  EXPECT_TRUE(frameShowsText("plain words here", 2, 0, 50, 60, theme.text, theme.panel));
  EXPECT_TRUE(frameShowsText("Time:", 2, 0, 50, 98, theme.warn, theme.panel));
  EXPECT_EQ(countColorIn(0, 130, 800, 350, theme.text) + countColorIn(0, 130, 800, 350, theme.warn), 0);
}

// A scroll limit of count - visible lines must still show text on its last
// page: the count may never name a line the window cannot draw.
TEST_F(RichTextTest, RichCountNeverPassesWhatTheWindowDraws) {
  const std::string fields = repeat("Area: x\n", 179);
  const std::string longParagraph = repeat("many words in one long paragraph ", 60);
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"179 fields and a long paragraph", fields + longParagraph},
      {"179 fields and a long field", fields + "Description: " + longParagraph},
      {"a short alert", "Severity: Minor\nArea: Coast\n\nWind gusts up to 60 km/h."},
      {"16 KB of text without fields", repeat("lorem ipsum dolor sit amet ", 600)},
  };
  const int width = 400;
  const int visible = 4;
  for (const auto& c : cases) {
    const String text(c.text.c_str());
    const int count = countAlertPopupRichLines(text, width);
    EXPECT_LE(count, RICH_TEXT_MAX_LINES) << c.name;
    const int lastPage = max(0, count - visible);
    tft.fillScreen(kUntouched);
    drawAlertPopupRichTextWindow(text, 50, 60, width, lastPage, visible, 38, theme.warn, theme.text, theme.panel);
    for (int k = 0; k < min(count, visible); ++k) {
      EXPECT_TRUE(drewLineAt(50, 60 + 38 * k, width, theme.text) || drewLineAt(50, 60 + 38 * k, width, theme.warn))
          << c.name << ": line " << lastPage + k << " of " << count;
    }
  }
}

// A value or paragraph longer than the window's lines counts every line the
// window draws of it: the line after it is never reached, so it is not counted.
TEST_F(RichTextTest, ALongValueCountsAsFarAsTheWindowDrawsIt) {
  const std::string words = repeat("many words in one long paragraph ", 400);
  for (const std::string& text : {"Description: " + words + "\nArea: Coast", words + "\nArea: Coast"}) {
    const String t(text.c_str());
    EXPECT_EQ(countAlertPopupRichLines(t, 400), RICH_TEXT_MAX_LINES) << text.substr(0, 12);
    tft.fillScreen(kUntouched);
    drawAlertPopupRichTextWindow(t, 50, 60, 400, RICH_TEXT_MAX_LINES - 1, 2, 38, theme.warn, theme.text, theme.panel);
    EXPECT_TRUE(drewLineAt(50, 60, 400, theme.text)) << "the last line is the value's";
    EXPECT_FALSE(drewLineAt(50, 60, 400, theme.warn)) << "no label on it";
    EXPECT_FALSE(drewLineAt(50, 98, 400, theme.text) || drewLineAt(50, 98, 400, theme.warn)) << "nothing after it";
  }
}

TEST_F(RichTextTest, FieldValueCountsUseTheNarrowFirstLine) {
  EXPECT_EQ(countAlertPopupFieldValueLines("", 100, 200), 1);
  // 10 glyphs fit the first line (120), 20 the later ones (240).
  const String value(repeat("W", 30).c_str());
  EXPECT_EQ(countAlertPopupFieldValueLines(value, 120, 240), 2);
  EXPECT_EQ(countAlertPopupFieldValueLines(value, 119, 240), 3);
  int pos = 0;
  EXPECT_EQ(alertPopupNextSourceLine(" a \nb", pos), "a");
  EXPECT_EQ(alertPopupNextSourceLine(" a \nb", pos), "b");
  EXPECT_EQ(alertPopupNextSourceLine(" a \nb", pos), "");
}

}  // namespace

