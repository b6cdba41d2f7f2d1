// The screen-mirror page: a black, framed mirror area with one panel, which
// says the feature is off or that this build has no receiver.
#include <gtest/gtest.h>

#include "sources/watch/screen_mirror.h"
#include "ui/watch/screen_mirror_page.h"
#include "ui_fixture.h"

namespace {

class ScreenMirrorPageTest : public UiFrameTest {
protected:
  void SetUp() override {
    UiFrameTest::SetUp();
    currentPage = PAGE_LIVE;
    footerText = "Desktop Web UI: http://127.0.0.1:8080/";
  }
};

// The area spans the full 800-pixel width and runs from y 68 down to 68 + 376 = 444, which is the
// body between the header and the footer.
TEST_F(ScreenMirrorPageTest, AreaIsTheBodyBetweenHeaderAndFooter) {
  EXPECT_EQ(screenMirrorAreaX(), 0);
  EXPECT_EQ(screenMirrorAreaY(), 68);
  EXPECT_EQ(screenMirrorAreaW(), 800);
  EXPECT_EQ(screenMirrorAreaH(), 376);
}

// Each setting shows one panel. Disabled gives the taller "disabled" panel at y 112. Enabled gives
// the "ESP32 only" panel at y 104, because the desktop build has no receiver to start.
TEST_F(ScreenMirrorPageTest, OnePanelOnTheBlackAreaForEachSetting) {
  const uint16_t black = color565(0, 0, 0);
  const struct {
    bool enabled;
    int panelY, panelH;
    const char* title;
    int titleY;
    const char* hint;
    int hintY;
    const char* otherTitle;
  } cases[] = {
      {false, 112, 184, "Screen Mirror disabled", 172, "Enable it in Web UI > Application > Screen Mirror.", 224,
       "Screen Mirror ESP32 only"},
      {true, 104, 168, "Screen Mirror ESP32 only", 160, "WebSocket/JPEG receiver is disabled in the desktop build.",
       208, "Screen Mirror disabled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    cfg.screenMirrorEnabled = c.enabled;
    currentWatchSource = c.enabled ? WATCH_SCREEN_MIRROR : WATCH_MMDVM;
    tft.fillScreen(kUntouched);
    drawScreenMirrorPage();
    EXPECT_EQ(countColorIn(0, 0, 800, 480, kUntouched), 0) << "header, area and footer cover the panel";
    // The area: framed in the border colour, black around the panel.
    EXPECT_TRUE(pixelIs(0, 68, theme.border));
    // This is the frame's bottom-right corner: x 0 + 800 - 1 = 799 and y 68 + 376 - 1 = 443.
    EXPECT_TRUE(pixelIs(799, 443, theme.border));
    EXPECT_TRUE(pixelIs(5, 80, black));
    // Two pixels above and two below the panel are still black, so the panel sits inside the area
    // with a gap around it.
    EXPECT_TRUE(pixelIs(400, c.panelY - 2, black));
    EXPECT_TRUE(pixelIs(400, c.panelY + c.panelH + 2, black));
    // The panel, centred, framed in the warning colour.
    EXPECT_TRUE(pixelIs(25, c.panelY + c.panelH / 2, theme.warn));
    EXPECT_TRUE(pixelIs(774, c.panelY + c.panelH / 2, theme.warn));
    EXPECT_TRUE(pixelIs(400, c.panelY, theme.warn));
    EXPECT_TRUE(frameShowsText(c.title, 2, 4, 400, c.titleY, theme.warn, theme.panel));
    EXPECT_TRUE(frameShowsText(c.hint, 1, 4, 400, c.hintY, theme.subtext, theme.panel));
    // Never both panels.
    EXPECT_FALSE(frameShowsText(c.otherTitle, 2, 4, 400, c.enabled ? 172 : 160, theme.warn, theme.panel));
    // Header tabs and footer.
    EXPECT_TRUE(frameShowsText(footerText, 2, 0, 10, 452, theme.subtext, theme.panel2));
    EXPECT_TRUE(frameShowsText(c.enabled ? "WATCH" : "LIVE", 2, 4, 82, 36, 0xFFFF, theme.tabActive));
    keepFrame(c.enabled ? "screen_mirror_enabled" : "screen_mirror_disabled");
  }
}

// On this build the receiver hooks neither draw nor mark the UI dirty, and every tap is declined.
// This includes a tap on a header tab and one off the screen at (-1, -1).
TEST_F(ScreenMirrorPageTest, ReceiverHooksDoNothingAndTapsGoOn) {
  cfg.screenMirrorEnabled = true;
  tft.fillScreen(kUntouched);
  uiDirty = false;
  screenMirrorBeginIfNeeded();
  screenMirrorService();
  screenMirrorStop();
  const struct {
    int x, y;
  } taps[] = {{400, 200}, {0, 68}, {82, 36}, {799, 479}, {-1, -1}};
  for (const auto& t : taps) EXPECT_FALSE(screenMirrorHandleTouch(t.x, t.y)) << t.x << "," << t.y;
  // All 800 * 480 pixels still hold the fill colour, so none of the hooks or taps drew anything.
  EXPECT_EQ(countColorIn(0, 0, 800, 480, kUntouched), 800 * 480);
  EXPECT_FALSE(uiDirty);
}

}  // namespace
