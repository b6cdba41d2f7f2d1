// Colour texts of the configuration file and the display settings.
#include <gtest/gtest.h>

#include <climits>

#include "headless_window.h"
#include "manual_clock.h"
#include "state/display_settings.h"
#include "state/status_helpers.h"
#include "state/theme.h"
#include "state_fixture.h"
#include "temp_dir.h"

namespace {

// "#35C2FF", the default theme colour, as RGB565: 5, 6 and 5 high bits.
constexpr uint16_t kDefaultAccent = 0x361F;

// Each channel keeps its top bits. For "#080408", red 8>>3 is 1, green 4>>2 is 1 and blue 8>>3 is
// 1, giving 0x0821, while "#070307" loses every bit and gives 0x0000. Surrounding blanks and line
// breaks are trimmed, the "#", "0x" and "0X" prefixes are optional, and hex digits may be either
// case.
TEST(ColourText, ParseAcceptsSixHexDigitsWithOrWithoutPrefix) {
  struct Case {
    const char* text;
    uint16_t expected;
  } cases[] = {
      {"#35C2FF", kDefaultAccent},   {"  #35C2FF\t", kDefaultAccent},
      {"#35c2ff", kDefaultAccent},   {"0X35C2FF", kDefaultAccent},
      {"0x35c2Ff", kDefaultAccent},  {"35C2FF", kDefaultAccent},
      {"\r\n35c2ff \n", kDefaultAccent}, {"#000000", 0x0000},
      {"#FFFFFF", 0xFFFF},           {"#FF0000", 0xF800},
      {"#00FF00", 0x07E0},           {"#0000FF", 0x001F},
      {"#070307", 0x0000},           {"#080408", 0x0821},
  };
  for (const Case& c : cases) {
    // No expected result equals this start value, so a parse that returned true without writing
    // would fail here.
    uint16_t out = 0xBEEF;
    EXPECT_TRUE(parseHexColor(c.text, out)) << '"' << c.text << '"';
    EXPECT_EQ(out, c.expected) << '"' << c.text << '"';
  }
}

// Refuses wrong lengths, non-hex characters, doubled or mixed prefixes and inner blanks. The last
// group has exactly six characters after the prefix, so length alone is not enough: each of the
// six must be a hex digit.
TEST(ColourText, ParseRefusesEverythingElseAndLeavesTheOutputAlone) {
  const char* refused[] = {
      "", "   ", "#", "0x", "#35C2F", "#35C2FF0", "35C2F", "35C2FF0", "#35C2FG",
      "red", "##35C2FF", "#0x35C2FF", "0x#35C2F", "x35C2FF", "#35 C2F",
      // Six characters that a base-16 conversion would still take as a number.
      "#0x1234", "0x0x1234", "#+12345", "#-00001", "# 12345", "#\t12345", "# 0x123", "# 35C2F",
  };
  for (const char* text : refused) {
    uint16_t out = 0xBEEF;
    EXPECT_FALSE(parseHexColor(text, out)) << '"' << text << '"';
    // A refusal must write nothing to the output.
    EXPECT_EQ(out, 0xBEEF) << '"' << text << '"';
  }
}

// Formatting scales each channel back to 0..255. kDefaultAccent holds red 6 and green 48, which
// become 0x31 (49) and 0xC2 (194), so "#35C2FF" comes back as "#31C2FF". Parsing takes the top
// bits again (49>>3 is 6, 194>>2 is 48), and the loop checks this round trip for all 65536
// colours.
TEST(ColourText, FormatWidensEachChannelAndRoundTripsEveryColour) {
  struct Case {
    uint16_t colour;
    const char* text;
  } cases[] = {
      {0xFFFF, "#FFFFFF"}, {0x0000, "#000000"}, {0x07FF, "#00FFFF"},
      {0xF800, "#FF0000"}, {0x0821, "#080408"}, {kDefaultAccent, "#31C2FF"},
  };
  for (const Case& c : cases) EXPECT_EQ(color565ToHex(c.colour), c.text) << c.colour;

  for (uint32_t c = 0; c <= 0xFFFF; ++c) {
    const String text = color565ToHex(static_cast<uint16_t>(c));
    uint16_t back = 0;
    ASSERT_TRUE(parseHexColor(text, back)) << text.c_str();
    ASSERT_EQ(back, c) << text.c_str();
  }
}

TEST(ColourText, PackingMatchesThePanelsOwnColourFunction) {
  // The loop samples the grid in steps of 5, 3 and 7. 255 is a multiple of 5 and 3 but not of 7,
  // so blue never reaches 255 in the loop; the white check after it covers that corner.
  for (int r = 0; r < 256; r += 5)
    for (int g = 0; g < 256; g += 3)
      for (int b = 0; b < 256; b += 7)
        ASSERT_EQ(rgb888To565(r, g, b), color565(r, g, b)) << r << ' ' << g << ' ' << b;
  EXPECT_EQ(rgb888To565(255, 255, 255), 0xFFFF);
}

using ThemeOverrideTest = SketchStateTest;

// A default-constructed JsonObject is null. Both loaders must find no key in it and leave the
// theme and the target untouched.
TEST_F(ThemeOverrideTest, JsonOverridesFindNothingInTheNullDocumentLayer) {
  theme = Theme();
  theme.accent = 0x1234;
  loadThemeFromJson(JsonObject());
  uint16_t target = 0x4321;
  loadThemeColor(JsonObject(), "accent", target);
  EXPECT_EQ(target, 0x4321);
  EXPECT_EQ(theme.accent, 0x1234);
  EXPECT_EQ(theme.bg, 0);
}

// init() opens the trace log in the working folder, so the window tests run in
// a folder of their own.
class WorkingDir : public TempWorkingDir {
public:
  // enter and leave expose the base's setup and teardown, so only the tests that open a window
  // switch folders.
  void enter() { SetUp(); }
  void leave() { TearDown(); }
  void TestBody() override {}
};

class DisplaySettingsTest : public SketchStateTest {
protected:
  // Saves the screensaver, popup and selection globals for TearDown, then starts awake with
  // nothing selected. The clock is set 256 ms before the 32-bit wrap.
  void SetUp() override {
    SketchStateTest::SetUp();
    saved_ = {screensaverActive, lastInteractionMillis, footerDirty,
              detailPopupOpen,  selectedHeardIndex,    lastScreensaverFrameMillis};
    screensaverActive = false;
    lastInteractionMillis = 0;
    footerDirty = false;
    detailPopupOpen = false;
    selectedHeardIndex = -1;
    lastScreensaverFrameMillis = 0;
    testClockSet(0xFFFFFF00u);
  }
  // Resets the rotation to 0 for later tests. The window and the folder are undone only if
  // openWindow ran.
  void TearDown() override {
    screensaverActive = saved_.active;
    lastInteractionMillis = saved_.interaction;
    footerDirty = saved_.footer;
    detailPopupOpen = saved_.popup;
    selectedHeardIndex = saved_.selected;
    lastScreensaverFrameMillis = saved_.frame;
    tft.setRotation(0);
    if (window_) {
      headlessWindowReset();
      dir_.leave();
    }
    SketchStateTest::TearDown();
  }

  void openWindow() {
    // The temporary folder must be entered before tft.init, so the trace log is written there.
    dir_.enter();
    window_ = true;
    headlessWindowReset();
    tft.init();
  }

  // The picture as the window shows it, at (x, y).
  static uint32_t shown(int x, int y) {
    // The picture is stored row by row, kWidth pixels per row.
    return headlessWindowPicture()[static_cast<size_t>(y) * DisplayCompat::kWidth + x];
  }

private:
  struct Saved {
    bool active;
    uint32_t interaction;
    bool footer;
    bool popup;
    int selected;
    uint32_t frame;
  } saved_{};
  WorkingDir dir_;
  bool window_ = false;
};

// Flip selects rotation 2, so the pixel drawn at panel (0,0) shows in the window's bottom-right
// corner; without flip it stays top-left. applyDisplaySettings must repaint the white screen with
// theme.bg and mark the UI dirty, so the opposite corner and the centre show the background.
TEST_F(DisplaySettingsTest, FlipTurnsTheShownPictureAndSettingsFillTheBackground) {
  openWindow();
  constexpr uint16_t kMarker = 0xF81F;
  const int right = DisplayCompat::kWidth - 1;
  const int bottom = DisplayCompat::kHeight - 1;
  theme.bg = 0x18C3;
  struct Case {
    bool flip;
    uint8_t rotation;
    int markerX, markerY;
  } cases[] = {{true, 2, right, bottom}, {false, 0, 0, 0}};
  for (const Case& c : cases) {
    cfg.flipScreen = c.flip;
    uiDirty = false;
    EXPECT_EQ(runtimeFlipScreenEnabled(), c.flip);
    EXPECT_EQ(currentDisplayRotation(), c.rotation);
    tft.fillScreen(0xFFFF);
    applyDisplaySettings();
    EXPECT_TRUE(uiDirty);
    tft.drawPixel(0, 0, kMarker);
    tft.flush();
    ASSERT_NE(headlessWindowPicture(), nullptr);
    EXPECT_EQ(shown(c.markerX, c.markerY), sdlSetColor565(kMarker)) << "flip " << c.flip;
    EXPECT_EQ(shown(right - c.markerX, bottom - c.markerY), sdlSetColor565(theme.bg));
    EXPECT_EQ(shown(400, 240), sdlSetColor565(theme.bg));
  }
}

// Turning the screensaver on closes the popup, clears the selection to -1, zeroes the frame stamp
// and marks the screen and footer for redraw.
TEST_F(DisplaySettingsTest, ScreensaverSwitchActsOnlyOnAChange) {
  detailPopupOpen = true;
  selectedHeardIndex = 3;
  lastScreensaverFrameMillis = 777;

  setScreensaverActive(true);
  EXPECT_TRUE(screensaverActive);
  EXPECT_TRUE(uiDirty);
  EXPECT_TRUE(footerDirty);
  EXPECT_FALSE(detailPopupOpen);
  EXPECT_EQ(selectedHeardIndex, -1);
  EXPECT_EQ(lastScreensaverFrameMillis, 0u);

  // Switching on again changes nothing.
  uiDirty = false;
  footerDirty = false;
  detailPopupOpen = true;
  selectedHeardIndex = 2;
  // It is already on, so nothing is reset or redrawn.
  setScreensaverActive(true);
  EXPECT_FALSE(uiDirty);
  EXPECT_FALSE(footerDirty);
  EXPECT_TRUE(detailPopupOpen);

  // Switching off redraws but keeps the selection.
  setScreensaverActive(false);
  EXPECT_FALSE(screensaverActive);
  EXPECT_TRUE(uiDirty);
  EXPECT_TRUE(footerDirty);
  EXPECT_TRUE(detailPopupOpen);
  EXPECT_EQ(selectedHeardIndex, 2);
}

// The clock starts at 0xFFFFFF00. Two steps of 0x80 reach 0xFFFFFF80 and then wrap to 0, which is
// why the stamp ends at 0. While the screen is awake, activity only records the time and the white
// fill stays.
TEST_F(DisplaySettingsTest, ActivityWhileAwakeOnlyStampsTheTime) {
  openWindow();
  tft.fillScreen(0xFFFF);
  theme.bg = 0x0000;
  for (bool fromTouch : {false, true}) {
    testClockAdvance(0x80);  // crosses the 32-bit wrap on the second turn
    noteScreenActivity(fromTouch);
    EXPECT_EQ(lastInteractionMillis, millis());
    EXPECT_FALSE(uiDirty);
    EXPECT_FALSE(footerDirty);
    EXPECT_EQ(tft.framePixel(400, 240), sdlSetColor565(0xFFFF));
  }
  EXPECT_EQ(lastInteractionMillis, 0u);
}

TEST_F(DisplaySettingsTest, ActivityWakesTheScreensaverOntoACleanScreen) {
  openWindow();
  // Both entry points must wake the screen from either input source and repaint the whole frame
  // with the background colour.
  void (*const wakers[])(bool) = {noteScreenActivity, noteUserInteraction};
  for (auto wake : wakers) {
    for (bool fromTouch : {false, true}) {
      screensaverActive = true;
      uiDirty = false;
      footerDirty = false;
      theme.bg = 0x2104;
      tft.fillScreen(0xFFFF);
      testClockAdvance(1000);
      wake(fromTouch);
      EXPECT_FALSE(screensaverActive);
      EXPECT_EQ(lastInteractionMillis, millis());
      EXPECT_TRUE(uiDirty);
      EXPECT_TRUE(footerDirty);
      EXPECT_EQ(tft.framePixel(0, 0), sdlSetColor565(0x2104));
      EXPECT_EQ(tft.framePixel(799, 479), sdlSetColor565(0x2104));
    }
  }
}

// The track runs from x 280 to 632, 352 pixels, and the results drop fractions. 456 is 176 pixels
// in, and 176 × 255 / 352 = 127.5 gives 127; 631 gives 254 and 281 gives 0. Positions beyond
// either end are held at 0 or 255, all the way out to INT_MIN and INT_MAX.
TEST_F(DisplaySettingsTest, BrightnessFollowsTheSliderTrackAndIsLimited) {
  struct Case {
    int x;
    uint8_t brightness;
  } cases[] = {
      {280, 0},  {632, 255}, {456, 127}, {281, 0},        {631, 254},      {270, 0},
      {645, 255}, {0, 0},    {800, 255}, {INT_MIN, 0}, {INT_MAX, 255},
  };
  for (const Case& c : cases) {
    // 99 matches no expected value, so a call that changed nothing would show.
    cfg.brightness = 99;
    setBrightnessFromTouchX(c.x);
    EXPECT_EQ(cfg.brightness, c.brightness) << "x " << c.x;
  }
}

}  // namespace
