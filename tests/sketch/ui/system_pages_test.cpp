// The status, access-point, info, about and boot-ready pages as a user sees them.
#include <gtest/gtest.h>

#include "state/globals.h"
#include "state/theme.h"
#include "ui/system_pages.h"
#include "ui_fixture.h"

namespace {

class SystemPagesTest : public UiFrameTest {
protected:
  // The value of an info row drawn at (x, y).
  testing::AssertionResult rowValue(int x, int y, const String& value, uint16_t color, uint16_t bg) {
    // Each row's value is drawn 220 pixels right of and 22 pixels below the row's origin with the
    // same font arguments, so callers pass only the row's top-left corner and the colors they
    // expect.
    return frameShowsText(value, 2, 3, x + 220, y + 22, color, bg);
  }
};

// Two draws of the same page: Wi-Fi down with brightness 0, then Wi-Fi up with brightness 255, so
// both ends of the slider and both link states are covered. Rows sit 48 pixels apart from y 132.
TEST_F(SystemPagesTest, StatusPageRowsAndSlider) {
  // The first row's text and color follow wifiOk: "Disconnected" in theme.bad here, "Connected" in
  // theme.good after the redraw.
  wifiOk = false;
  cfg.wifiSsid = "Shack";
  cfg.refreshMs = 1500;
  cfg.flipScreen = true;
  cfg.deviceCallsign = "DL0QRL";
  // The lowest brightness puts the slider knob at its leftmost position.
  cfg.brightness = 0;
  drawSetupPage();
  keepFrame("status_page");
  EXPECT_TRUE(frameShowsText("CONFIG / STATUS", 2, 0, 35, 92, theme.accent, theme.panel));
  EXPECT_TRUE(rowValue(35, 132, "Disconnected", theme.bad, theme.panel2));
  EXPECT_TRUE(rowValue(35, 180, "Shack", theme.text, theme.panel2));
  // The web UI's address while the server listens (an earlier test may have started it), else why not.
  if (server.listening()) {
    EXPECT_TRUE(rowValue(35, 228, server.localUrl(), theme.text, theme.panel2));
  } else {
    EXPECT_TRUE(rowValue(35, 228, "Not started", theme.subtext, theme.panel2));
  }
  // The callsign row is drawn in theme.good rather than theme.text.
  EXPECT_TRUE(rowValue(35, 276, "DL0QRL", theme.good, theme.panel2));
  EXPECT_TRUE(rowValue(35, 324, "1500 ms", theme.text, theme.panel2));
  // The refresh row also has a second column at x 415, and it shows the flip setting: "On" for
  // flipScreen true.
  EXPECT_TRUE(rowValue(415, 324, "On", theme.good, theme.panel2));
  EXPECT_TRUE(frameShowsText("BRIGHT", 2, 3, 55, 394, theme.warn, theme.panel2));
  // Brightness 0: knob at x 280, 10 pixels of the track filled.
  EXPECT_TRUE(pixelIs(280, 394, theme.warn));
  // The numeric brightness is drawn at x 740 with other font arguments than the rows use.
  EXPECT_TRUE(frameShowsText("0", 1, 5, 740, 394, theme.text, theme.panel2));

  cfg.brightness = 255;
  wifiOk = true;
  drawSetupPage();
  EXPECT_TRUE(rowValue(35, 132, "Connected", theme.good, theme.panel2));
  // At 255 the knob moves to x 632. With x 280 at 0, the track spans 352 pixels.
  EXPECT_TRUE(pixelIs(632, 394, theme.warn));
  // Six pixels above the slider row, at x 400, the frame is theme.accent once the value is at its
  // top.
  EXPECT_TRUE(pixelIs(400, 388, theme.accent));
  EXPECT_TRUE(frameShowsText("255", 1, 5, 740, 394, theme.text, theme.panel2));
}

// An inactive access point shows dashes for name, password and address. An active one shows the
// values it was given, and the closing line depends on setupRequired.
TEST_F(SystemPagesTest, AccessPointPageInactiveAndActive) {
  apModeActive = false;
  setupRequired = false;
  // An empty SSID while inactive still shows "-" rather than blank text.
  apSsid = "";
  activeStorageLabel = "SD";
  drawApModePage();
  EXPECT_TRUE(rowValue(35, 132, "Inactive", theme.subtext, theme.panel2));
  EXPECT_TRUE(rowValue(35, 180, "-", theme.text, theme.panel2));
  EXPECT_TRUE(rowValue(35, 228, "-", theme.text, theme.panel2));
  // The address row keeps theme.good even when it only shows a dash.
  EXPECT_TRUE(rowValue(35, 276, "-", theme.good, theme.panel2));
  // The storage row shows activeStorageLabel as given.
  EXPECT_TRUE(rowValue(35, 324, "SD", theme.text, theme.panel2));
  EXPECT_TRUE(frameShowsText("Optional AP status", 1, 0, 50, 390, theme.subtext, theme.panel2));

  apModeActive = true;
  setupRequired = true;
  apSsid = "Quorrel-DESKTOP";
  apPass = "73737373";
  drawApModePage();
  keepFrame("ap_page");
  EXPECT_TRUE(rowValue(35, 132, "Active", theme.good, theme.panel2));
  EXPECT_TRUE(rowValue(35, 180, "Quorrel-DESKTOP", theme.text, theme.panel2));
  EXPECT_TRUE(rowValue(35, 228, "73737373", theme.text, theme.panel2));
  // The web UI's address with its port: the access point's address alone opens nothing.
  EXPECT_TRUE(rowValue(35, 276, server.localUrl(), theme.good, theme.panel2));
  EXPECT_TRUE(frameShowsText("Setup required before normal run", 1, 0, 50, 390, theme.subtext, theme.panel2));
}

TEST_F(SystemPagesTest, InfoPageStatisticsAndModeTiles) {
  // A default SessionInfo gives "0 hits", and with no RSSI recorded the RSSI row shows "-".
  sessionInfo = SessionInfo();
  drawInfoPage();
  EXPECT_TRUE(frameShowsText("SESSION STATISTICS", 2, 0, 60, 100, theme.accent, theme.panel));
  EXPECT_TRUE(rowValue(50, 276, "0 hits", theme.text, theme.panel2));
  EXPECT_TRUE(rowValue(50, 320, "-", theme.text, theme.panel2));

  sessionInfo.totalQsos = 17;
  sessionInfo.hasRssi = true;
  sessionInfo.bestRssi = -60;
  sessionInfo.worstRssi = -95;
  sessionInfo.modeDMR = 9;
  sessionInfo.modeDSTAR = 3;
  sessionInfo.modeYSF = 2;
  sessionInfo.modeP25 = 1;
  sessionInfo.modeNXDN = 1;
  sessionInfo.modePOCSAG = 1;
  drawInfoPage();
  keepFrame("info_page");
  EXPECT_TRUE(rowValue(50, 276, "17 hits", theme.text, theme.panel2));
  // Best and worst RSSI share one row as best/worst with the unit.
  EXPECT_TRUE(rowValue(50, 320, "-60/-95 dBm", theme.text, theme.panel2));
  const char* labels[] = {"DMR", "DSTAR", "YSF", "OTHERS"};
  // The fourth tile sums the remaining modes: P25 1 + NXDN 1 + POCSAG 1 = 3. Tiles start at x 50
  // and are 175 pixels apart, with the label at y 380 and the count at y 404.
  const char* counts[] = {"9", "3", "2", "3"};
  for (int i = 0; i < 4; ++i) {
    const int x = 50 + 175 * i;
    EXPECT_TRUE(frameShowsText(labels[i], 2, 0, x + 15, 380, theme.warn, theme.panel)) << i;
    EXPECT_TRUE(frameShowsText(counts[i], 2, 0, x + 15, 404, theme.text, theme.panel)) << i;
  }
}

TEST_F(SystemPagesTest, AboutPageNamesProductAndVersion) {
  drawAboutPage();
  EXPECT_TRUE(frameShowsText("Quorrel", 4, 0, 60, 112, theme.accent, theme.panel));
  // The version row is drawn at x 65, left of where the other pages put their rows.
  EXPECT_TRUE(rowValue(65, 244, "0.0.2.2", theme.text, theme.panel2));
}

TEST_F(SystemPagesTest, BootReadyPageGivesTheRealWebAddress) {
  setupRequired = true;
  activeStorageLabel = "SD";
  drawDesktopBootReadyPage();
  keepFrame("boot_ready_page");
  // This page uses fixed RGB colors converted to 565 rather than theme colors, so the expectations
  // convert the same triples.
  const uint16_t bg = rgb888To565(8, 12, 22);
  const uint16_t text = rgb888To565(220, 230, 245);
  EXPECT_TRUE(frameShowsText("Quorrel - DESKTOP", 2, 0, 52, 56, rgb888To565(70, 200, 255), rgb888To565(18, 28, 45)));
  EXPECT_TRUE(frameShowsText("Mode: desktop setup simulation", 1, 0, 52, 186, text, bg));
  // The shown address is whatever server.localUrl() returns at the time of drawing.
  EXPECT_TRUE(frameShowsText("AP/Web stub: " + server.localUrl(), 1, 0, 52, 212, text, bg));
  EXPECT_TRUE(frameShowsText("Storage: SD", 1, 0, 52, 238, text, bg));
  // The old claim that nothing listens is gone: its row is plain background.
  EXPECT_EQ(countColorIn(52, 318, 700, 8, bg), 700 * 8);
}

}  // namespace
