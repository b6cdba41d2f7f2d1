// Panels, rows and fitted texts, read back from the headless frame.
#include <gtest/gtest.h>

#include "hostile_text.h"
#include "manual_clock.h"
#include "state/display_settings.h"
#include "state/text_helpers.h"
#include "ui/widgets.h"
#include "ui_fixture.h"

namespace {

using WidgetsTest = UiFrameTest;

TEST_F(WidgetsTest, FittingCutsWithATildeInTheCurrentFontAndNeverPassesTheWidth) {
  struct Case {
    uint8_t font;
    const char* input;
    int maxWidth;
    const char* expected;
  };
  const Case cases[] = {
      {2, "", 100, "-"},
      {2, "   ", 100, "-"},
      {2, "  ABC  ", 0, "ABC"},            // no width: trimmed, never cut
      {2, "ABCDEFGHIJ", 60, "ABCD~"},      // 12 pixels a byte
      {2, "ABCDE", 60, "ABCDE"},           // exactly fits
      {2, "ABCDEFGHIJ", 5, "~"},           // nothing fits
      {2, "ABCDEFGHIJ", 12, "~"},
      {2, "ABCDEFGHIJ", 24, "A~"},
      {1, "ABCDEFGHIJ", 30, "ABCD~"},      // 6 pixels a byte
      {4, "ABCDEFGHIJ", 54, "AB~"},        // 18 pixels a byte
      {2, "M\xC3\xBCller", 60, "M\xC3\xBCl~"},  // measured as shown: "MUEL~"
      {2, "M\xC3\xBCller", 48, "M\xC3\xBC~"},
      {2, "J\xC3\xBCrgen", 36, "J~"},              // "UE" goes whole or not at all
      {2, "M\xC3\xA4\xC3\x9FIGER REGEN", 120, "M\xC3\xA4\xC3\x9FIGER~"},  // "MAESSIGER~", ten cells
      {2, "74.5\xC2\xB0", 60, "74.5\xC2\xB0"},    // one "?" for the degree sign
      {2, "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", 36, "\xD0\x98\xD0\xB2~"},
  };
  for (const Case& c : cases) {
    tft.setTextFont(c.font);
    const String out = fitTextInCurrentFont(c.input, c.maxWidth);
    EXPECT_EQ(out, String(c.expected)) << c.input << " in " << c.maxWidth;
    if (c.maxWidth > 0 && out != "~") {
      EXPECT_LE(tft.textWidth(out), c.maxWidth) << c.input;
    }
  }
}

// Whatever the width, a fitted text is never wider than it, keeps every
// character whole (no "?" appears) and is the longest such cut.
TEST_F(WidgetsTest, FittingEveryWidthKeepsCharactersWholeAndFillsTheBox) {
  const String text = "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln \xC5\x81\xC3\xB3" "d\xC5\xBA";
  tft.setTextFont(2);
  const int full = tft.textWidth(text);
  for (int width = 1; width <= full + 12; ++width) {
    const String out = fitTextInCurrentFont(text, width);
    EXPECT_EQ(DisplayCompat::spelledText(out).indexOf('?'), -1) << width;
    if (width >= full) {
      EXPECT_EQ(out, text);
      continue;
    }
    if (out == "~") continue;
    EXPECT_LE(tft.textWidth(out), width) << width;
    // One more character would not have fitted (each here is one or two bytes).
    const size_t kept = out.length() - 1;
    const size_t next = kept + (static_cast<unsigned char>(text[kept]) < 0x80 ? 1 : 2);
    EXPECT_GT(tft.textWidth(text.substring(0, static_cast<int>(next)) + "~"), width) << width;
  }
}

// Draws the text at (40, 100) as the widgets' callers do; passes when it
// measures as it draws, fits the width and leaves nothing outside its box.
testing::AssertionResult drawsInsideItsBox(const String& text, int width) {
  tft.fillScreen(kUntouched);
  tft.setTextDatum(0);
  tft.setTextColor(kWhite, 0x0000);
  const int drawn = tft.drawString(text, 40, 100);
  if (drawn != tft.textWidth(text)) {
    return testing::AssertionFailure() << "drawn " << drawn << " wide, measured " << tft.textWidth(text);
  }
  if (drawn > width) return testing::AssertionFailure() << drawn << " wide for " << width;
  const int outside = changedPixelsOutside(40, 100, width, tft.glyphH(), kUntouched);
  if (outside != 0) return testing::AssertionFailure() << outside << " pixels outside the box";
  return testing::AssertionSuccess();
}

// Whatever bytes a peer sent, a fitted, sliced, wrapped or scrolling text
// stays in its box, measures as it draws, and is cut only between two
// characters as the panel shows them, at the last such place that fits.
TEST_F(WidgetsTest, AnyBytesAreFittedSlicedWrappedAndScrolledInsideTheirBox) {
  for (const HostileText& t : hostileTexts()) {
    const String text(t.bytes);
    const String trimmed = trimSafe(text);
    for (uint8_t font : {1, 2, 4}) {
      tft.setTextFont(font);
      const int cell = tft.glyphW();
      for (int width : {cell, 2 * cell + 1, 61, 250, 700}) {
        const std::string where =
            std::string(t.what) + ", font " + std::to_string(font) + ", width " + std::to_string(width);
        const String fitted = fitTextInCurrentFont(text, width);
        if (tft.textWidth(trimmed) <= width) {
          EXPECT_EQ(fitted, trimmed) << where;
        } else {
          ASSERT_TRUE(fitted.endsWith("~")) << where;
          const size_t kept = fitted.length() - 1;
          EXPECT_TRUE(trimmed.startsWith(fitted.substring(0, static_cast<int>(kept)))) << where;
          EXPECT_TRUE(cutsBetweenShownCharacters(trimmed, kept)) << where;
          const size_t next = nextShownCharacterCut(trimmed, kept);
          EXPECT_GT(tft.textWidth(trimmed.substring(0, static_cast<int>(next)) + "~"), width) << where;
        }
        EXPECT_TRUE(drawsInsideItsBox(fitted, width)) << where << ", fitted";

        const String sliced = fitTextSliceInCurrentFont(text, width);
        EXPECT_TRUE(text.startsWith(sliced)) << where;
        EXPECT_TRUE(cutsBetweenShownCharacters(text, sliced.length())) << where;
        if (sliced.length() < text.length()) {
          const size_t next = nextShownCharacterCut(text, sliced.length());
          EXPECT_GT(tft.textWidth(text.substring(0, static_cast<int>(next))), width) << where;
        }
        EXPECT_TRUE(drawsInsideItsBox(sliced, width)) << where << ", sliced";

        for (uint32_t step : {0u, 3u, 40u}) {
          testClockSet(step * SCROLL_TEXT_STEP_MS);
          const String frame = scrollingTextFrameInCurrentFont(text, width);
          EXPECT_TRUE(drawsInsideItsBox(frame, width)) << where << ", marquee step " << step;
        }

        tft.fillScreen(kUntouched);
        tft.setTextColor(kWhite, 0x0000);
        const int lineHeight = tft.glyphH() + 4;
        drawWrappedTextInCurrentFont(text, 40, 100, width, 3, lineHeight);
        EXPECT_EQ(changedPixelsOutside(40, 100, width, 2 * lineHeight + tft.glyphH(), kUntouched), 0)
            << where << ", wrapped";
      }
    }
  }
}

TEST_F(WidgetsTest, SlicingKeepsBlanksAndAddsNoMarker) {
  tft.setTextFont(2);
  EXPECT_EQ(fitTextSliceInCurrentFont("ABCDEF", 30), "AB");
  EXPECT_EQ(fitTextSliceInCurrentFont("ABCDEF", 0), "");
  EXPECT_EQ(fitTextSliceInCurrentFont(" AB", 24), " A");
  EXPECT_EQ(fitTextSliceInCurrentFont("AB", 11), "");
  EXPECT_EQ(fitTextSliceInCurrentFont("AB", 500), "AB");
  // Whole characters: each umlaut is two glyphs, and a pair is never split.
  EXPECT_EQ(fitTextSliceInCurrentFont("\xC3\x84\xC3\x96\xC3\x9C", 48), "\xC3\x84\xC3\x96");
  EXPECT_EQ(fitTextSliceInCurrentFont("\xC3\x84\xC3\x96\xC3\x9C", 36), "\xC3\x84");
  EXPECT_EQ(fitTextSliceInCurrentFont("\xC3\x84", 12), "");
  EXPECT_EQ(fitTextSliceInCurrentFont("A\xE2\x82\xAC" "B", 30), "A\xE2\x82\xAC");
}

TEST_F(WidgetsTest, WrappedTextBreaksAtWordsSlicesLongWordsAndFitsTheLastLine) {
  struct Case {
    const char* input;
    int maxWidth;
    int maxLines;
    std::vector<const char*> lines;
  };
  const Case cases[] = {
      {"alpha beta gamma delta", 120, 3, {"alpha beta", "gamma", "delta"}},
      {"alpha beta gamma delta", 120, 2, {"alpha beta", "gamma del~"}},  // the last line takes the rest, fitted
      {"alpha beta gamma delta", 120, 1, {"alpha bet~"}},
      {"ABCDEFGHIJKLMNOP xy", 60, 3, {"ABCDE", "FGHIJ", "KLMN~"}},        // sliced, no marker
      {"  one\r\ntwo  ", 120, 3, {"one two"}},
      {"", 120, 2, {"-"}},
  };
  for (const Case& c : cases) {
    tft.fillScreen(kUntouched);
    tft.setTextFont(2);
    tft.setTextDatum(0);
    tft.setTextColor(kWhite, 0x0000);
    drawWrappedTextInCurrentFont(c.input, 40, 100, c.maxWidth, c.maxLines, 20);
    for (size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_TRUE(frameShowsText(c.lines[i], 2, 0, 40, 100 + 20 * static_cast<int>(i), kWhite, 0x0000))
          << c.input;
    }
    // Nothing below the expected lines, nothing right of the width.
    EXPECT_EQ(countColorIn(0, 100 + 20 * static_cast<int>(c.lines.size()), 800, 200, kWhite), 0) << c.input;
    EXPECT_EQ(countColorIn(40 + c.maxWidth, 90, 400, 100, kWhite), 0) << c.input;
  }
  tft.fillScreen(kUntouched);
  drawWrappedTextInCurrentFont("text", 40, 100, 0, 3, 20);
  drawWrappedTextInCurrentFont("text", 40, 100, 100, 0, 20);
  EXPECT_EQ(countColorIn(0, 0, 800, 480, kUntouched), 800 * 480);
}

TEST_F(WidgetsTest, MarqueeMovesOneByteEvery230MillisecondsAndWrapsAfterTheGap) {
  // "ABCDEFGHIJ" plus three blanks is a 13-step cycle; five bytes fit.
  struct Case {
    uint32_t now;
    const char* frame;
  };
  const Case cases[] = {
      {0, "ABCDE"},        {229, "ABCDE"},      {230, "BCDEF"},        {230 * 5, "FGHIJ"},
      {230 * 8, "IJ   "},  {230 * 9, "J   A"},  {230 * 12, " ABCD"},   {230 * 13, "ABCDE"},
      {230 * 14, "BCDEF"}, {4294967295u, "  ABC"},  // just before the 32-bit wrap: step 11
  };
  tft.setTextFont(2);
  for (const Case& c : cases) {
    testClockSet(c.now);
    scrollingTextActiveFrame = false;
    EXPECT_EQ(scrollingTextFrameInCurrentFont("  ABCDEFGHIJ ", 60), String(c.frame)) << c.now;
    EXPECT_TRUE(scrollingTextActiveFrame);
  }
}

TEST_F(WidgetsTest, MarqueeStepsOneCharacterAndNeverShowsHalfOfOne) {
  // "GR\xC3\x9C\xC3\x9F" "E" is five characters, seven glyphs; with the gap an 8-step cycle.
  struct Case {
    uint32_t now;
    const char* frame;
  };
  const Case cases[] = {
      {0, "GR\xC3\x9C"},                // "GRUE": the next pair does not fit whole
      {230 * 2, "\xC3\x9C\xC3\x9F"},    // "UESS"
      {230 * 3, "\xC3\x9F" "E "},         // "SSE "
      {230 * 7, " GR"},
  };
  tft.setTextFont(2);
  for (const Case& c : cases) {
    testClockSet(c.now);
    const String frame = scrollingTextFrameInCurrentFont("GR\xC3\x9C\xC3\x9F" "E", 48);
    EXPECT_EQ(frame, String(c.frame)) << c.now;
    EXPECT_LE(tft.textWidth(frame), 48);
    EXPECT_EQ(DisplayCompat::spelledText(frame).indexOf('?'), -1) << c.now;
  }
}

TEST_F(WidgetsTest, MarqueeStepsThroughBrokenSequencesOneAtATime) {
  // Each stray byte is one "?", so one step: "??GHIJKLM" and the gap are a 12-step cycle.
  struct Case {
    uint32_t step;
    const char* frame;
  };
  const Case cases[] = {
      {0, "\x94\x94GH"}, {1, "\x94GHI"}, {2, "GHIJ"}, {9, "   \x94"}, {11, " \x94\x94G"}, {12, "\x94\x94GH"},
  };
  tft.setTextFont(2);
  for (const Case& c : cases) {
    testClockSet(c.step * SCROLL_TEXT_STEP_MS);
    EXPECT_EQ(scrollingTextFrameInCurrentFont("\x94\x94GHIJKLM", 48), String(c.frame)) << c.step;
  }
}

TEST_F(WidgetsTest, MarqueeStandsStillWhenTheTextFitsOrScrollingIsOff) {
  tft.setTextFont(2);
  testClockSet(230 * 3);
  EXPECT_EQ(scrollingTextFrameInCurrentFont("ABCDE", 60), "ABCDE");
  EXPECT_EQ(scrollingTextFrameInCurrentFont("", 60), "-");
  EXPECT_EQ(scrollingTextFrameInCurrentFont("ABCDEFG", 0), "");
  EXPECT_FALSE(scrollingTextActiveFrame);
  cfg.scrollingTextEnabled = false;
  EXPECT_EQ(scrollingTextFrameInCurrentFont("ABCDEFGHIJ", 60), "ABCD~");
  EXPECT_FALSE(scrollingTextActiveFrame);

  cfg.scrollingTextEnabled = true;
  tft.setTextDatum(3);
  tft.setTextColor(kWhite, 0x0000);
  drawScrollingTextInCurrentFont("ABCDEFGHIJ", 100, 200, 60);
  EXPECT_TRUE(frameShowsText("DEFGH", 2, 3, 100, 200, kWhite, 0x0000));
}

TEST_F(WidgetsTest, PointInRectIncludesTheTopLeftEdgeOnly) {
  struct Case {
    int px, py;
    bool inside;
  };
  const Case cases[] = {{10, 10, true}, {14, 14, true}, {15, 10, false}, {10, 15, false}, {9, 12, false}};
  for (const Case& c : cases) EXPECT_EQ(pointInRect(c.px, c.py, 10, 10, 5, 5), c.inside) << c.px << "," << c.py;
}

TEST_F(WidgetsTest, SoftPanelHasFillBorderAndALighterInnerLine) {
  const uint16_t fill = 0x18C3, border = 0x4208;
  fillSoftPanel(100, 100, 60, 40, fill, border, 5);
  const uint16_t highlight = mix565(fill, kWhite, 0.1f);
  EXPECT_TRUE(pixelIs(100, 120, border));
  EXPECT_TRUE(pixelIs(159, 139, border));
  EXPECT_TRUE(pixelIs(101, 120, highlight));
  EXPECT_TRUE(pixelIs(130, 101, highlight));
  EXPECT_TRUE(pixelIs(130, 120, fill));
  EXPECT_TRUE(pixelIs(99, 120, kUntouched));
  EXPECT_TRUE(pixelIs(160, 120, kUntouched));

  tft.fillScreen(kUntouched);
  fillPanel(100, 100, 60, 40, fill, border);
  EXPECT_TRUE(pixelIs(100, 120, border));
  EXPECT_TRUE(pixelIs(101, 120, fill));  // no inner line
}

TEST_F(WidgetsTest, InfoRowFitsLongValuesToTheirPanel) {
  // Value panel from x + 200 to x + w; the text from x + 220 keeps 20 pixels on the right too.
  const String value51(std::string(51, 'V').c_str());
  drawInfoRow(10, 100, 530, "Label", value51, theme.panel, theme.panel2, theme.subtext, theme.text);
  EXPECT_TRUE(frameShowsText("Label", 2, 3, 30, 122, theme.subtext, theme.panel));
  EXPECT_TRUE(frameShowsText(String(std::string(23, 'V').c_str()) + "~", 2, 3, 230, 122, theme.text, theme.panel2));
  EXPECT_TRUE(pixelIs(220, 101, mix565(theme.panel2, kWhite, 0.1f)));
  EXPECT_TRUE(pixelIs(520, 122, theme.panel2)) << "nothing drawn in the last 20 pixels";

  tft.fillScreen(kUntouched);
  drawInfoRow(10, 100, 300, "L", "ABCDEFG", theme.panel, theme.panel2, theme.subtext, theme.text);
  EXPECT_TRUE(frameShowsText("ABCD~", 2, 3, 230, 122, theme.text, theme.panel2));
  tft.fillScreen(kUntouched);
  drawInfoRow(10, 100, 324, "L", "ABCDEFG", theme.panel, theme.panel2, theme.subtext, theme.text);
  EXPECT_TRUE(frameShowsText("ABCDEFG", 2, 3, 230, 122, theme.text, theme.panel2)) << "a value that fits stays whole";
}

TEST_F(WidgetsTest, SizedInfoRowClampsTheLabelAndShowsADashForAnEmptyValue) {
  drawInfoRowSized(10, 100, 150, 20, "Name", "", theme.panel, theme.panel2, theme.subtext, theme.text);
  // Label panel 70 wide, value panel from 90, 70 wide.
  EXPECT_TRUE(pixelIs(79, 120, theme.border));
  EXPECT_TRUE(pixelIs(90, 120, theme.border));
  EXPECT_TRUE(pixelIs(159, 120, theme.border));
  EXPECT_TRUE(pixelIs(160, 120, kUntouched));
  EXPECT_TRUE(frameShowsText("-", 2, 3, 108, 122, theme.text, theme.panel2));
  // The label is fitted to max(20, 70 - 30) = 40 pixels.
  EXPECT_TRUE(frameShowsText("Na~", 2, 3, 25, 122, theme.subtext, theme.panel));

  tft.fillScreen(kUntouched);
  drawInfoRowSized(0, 100, 400, 150, "Label", "a value far too long for its box", theme.panel,
                   theme.panel2, theme.subtext, theme.text);
  // Value panel 240 wide from 160; the value fitted to 205 pixels.
  EXPECT_TRUE(frameShowsText("a value far too ~", 2, 3, 178, 122, theme.text, theme.panel2));
}

TEST_F(WidgetsTest, LabelValuePutsTheValue195PixelsRight) {
  drawLabelValue(20, 200, "Mode:", "DMR", theme.subtext, theme.text, theme.panel);
  EXPECT_TRUE(frameShowsText("Mode:", 2, 0, 20, 200, theme.subtext, theme.panel));
  EXPECT_TRUE(frameShowsText("DMR", 2, 0, 215, 200, theme.text, theme.panel));

  // Fitted: the value ends at the given right edge, "-" when empty.
  tft.fillScreen(kUntouched);
  drawLabelValueFitted(20, 200, "Name:", "Hans-J\xC3\xBCrgen", theme.subtext, theme.text, theme.panel, 215 + 108);
  EXPECT_TRUE(frameShowsText("HANS-JUE~", 2, 0, 215, 200, theme.text, theme.panel));
  EXPECT_TRUE(pixelIs(215 + 108, 205, kUntouched));
  drawLabelValueFitted(20, 230, "Grid:", "", theme.subtext, theme.text, theme.panel, 400);
  EXPECT_TRUE(frameShowsText("-", 2, 0, 215, 230, theme.text, theme.panel));
}

}  // namespace
