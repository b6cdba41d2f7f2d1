// The popups over a page as a user sees them: the station details, the mode
// confirmation, the quick actions and the watch-source chooser.
#include <gtest/gtest.h>

#include <string>

#include "sources/html_text.h"
#include "sources/target_labels.h"
#include "state/text_helpers.h"
#include "temp_dir.h"
#include "ui/flags.h"
#include "ui/popups.h"
#include "ui/widgets.h"
#include "ui_fixture.h"

namespace {

class PopupsTest : public UiFrameTest {
protected:
  // Saves the five mode-confirm and quick-action globals before any test writes them, so TearDown
  // can put them back. Every test starts with MMDVM as the watch source and with UTC-to-local
  // conversion off, so the detail popup's time row is labelled "UTC:" unless a test turns it on.
  void SetUp() override {
    UiFrameTest::SetUp();
    label_ = modeConfirmTargetLabel;
    enable_ = modeConfirmEnableRequested;
    dvswitch_ = modeConfirmIsDvswitch;
    svxAction_ = activeQuickActionIsSvxlink;
    dvsAction_ = activeQuickActionIsDvswitch;
    currentWatchSource = WATCH_MMDVM;
    cfg.apiUtcToLocalTime = false;
  }
  // Restores the saved globals before the base fixture tears down, so the next test sees the
  // values it had before this one.
  void TearDown() override {
    modeConfirmTargetLabel = label_;
    modeConfirmEnableRequested = enable_;
    modeConfirmIsDvswitch = dvswitch_;
    activeQuickActionIsSvxlink = svxAction_;
    activeQuickActionIsDvswitch = dvsAction_;
    UiFrameTest::TearDown();
  }

  // A DMR record on timeslot 1, which the detail popup shows as "DMR TS1" in row 2. RSSI and BER
  // fill the quality row 6.
  static HeardRecord dmrStation() {
    HeardRecord r = heard("DL1ABC", "2024-05-01 13:45:10", "DMR");
    r.timeslot = "1";
    r.rssi = "-85";
    r.ber = "0.5";
    return r;
  }

  // A row of the detail popup: the label at x 55, its value at x 250.
  static testing::AssertionResult detailRow(int row, const String& label, const String& value, uint16_t valueColor) {
    // Rows are 36 pixels apart from y 140, so row 0 is at 140 and row 7 (the time row) at 392.
    // Labels are drawn in warn and values in the given colour, both on panel2.
    const int y = 140 + 36 * row;
    testing::AssertionResult r = frameShowsText(label, 2, 0, 55, y, theme.warn, theme.panel2);
    if (!r) return r;
    return frameShowsText(value, 2, 0, 250, y, valueColor, theme.panel2);
  }

  // Nothing outside the box was drawn on (the frame was filled with kUntouched).
  static int touchedOutside(int x, int y, int w, int h) {
    // The frame must be filled with kUntouched before the draw, or pixels that were already
    // another colour count as touched.
    const int all = countColorIn(0, 0, 800, 480, kUntouched);
    const int inside = countColorIn(x, y, w, h, kUntouched);
    // The area outside the box minus the untouched pixels outside it is the number of pixels drawn
    // outside. For the detail box: 800*480 - 740*364 = 114640 pixels lie outside, and all 114640
    // must still be untouched for the result to be 0.
    return (800 * 480 - w * h) - (all - inside);
  }

private:
  String label_;
  bool enable_ = false, dvswitch_ = false, svxAction_ = false, dvsAction_ = false;
  // A fresh working directory holds no flag files, so the detail popup falls back to the country
  // code text in its flag box.
  ScopedTempWorkingDir noFlags_;
};

TEST_F(PopupsTest, DetailPopupListsTheStationRowByRow) {
  const HeardRecord r = dmrStation();
  drawDetailPopup(r);
  keepFrame("popup_detail");
  // The detail panel spans x 30 to 770 and y 64 to 428, and nothing may be drawn outside it.
  EXPECT_EQ(touchedOutside(30, 64, 740, 364), 0);
  EXPECT_TRUE(frameShowsText("QSO DETAILS", 2, 0, 55, 84, theme.accent, theme.panel2));
  const String cc = countryCodeFromCallsign(r.callsign);
  // The later country checks compare against this code, so an empty code would make them prove
  // nothing.
  ASSERT_GT(cc.length(), 0u);
  // No flag file on the storage: the box shows the country code.
  EXPECT_TRUE(frameShowsText(cc, 2, 4, 615 + 65, 84 + 42, theme.accent, theme.panel2));
  EXPECT_TRUE(detailRow(0, "User:", "DL1ABC", theme.text));
  EXPECT_TRUE(detailRow(1, "Name:", "-", theme.text));
  EXPECT_TRUE(detailRow(2, "Mode:", "DMR TS1", theme.text));
  // fitTextInCurrentFont measures in whatever font is set, so font 2 is selected first. The
  // destination row may be 745 - 250 = 495 pixels wide.
  tft.setTextFont(2);
  EXPECT_TRUE(detailRow(3, "Dest:", fitTextInCurrentFont(resolveTargetDisplay(r), 745 - 250), theme.text));
  EXPECT_TRUE(detailRow(4, "Grid:", "-", theme.good));
  EXPECT_TRUE(detailRow(5, "Cntry:", cc, theme.text));
  // The BER is expected as prettyMetricValue formats it with a percent unit, so this check follows
  // that helper's output.
  EXPECT_TRUE(detailRow(6, "Qual:", "RSSI -85 dBm  BER " + prettyMetricValue("0.5", "%", false), theme.subtext));
}

// The time of a QSO is worth its row: the eighth row still ends inside the panel.
TEST_F(PopupsTest, DetailPopupShowsTheTimeRow) {
  HeardRecord r = dmrStation();
  r.name = "Hans";
  r.grid = "JO62";
  r.country = "Germany";
  drawDetailPopup(r);
  EXPECT_TRUE(detailRow(1, "Name:", "Hans", theme.text));
  EXPECT_TRUE(detailRow(4, "Grid:", "JO62", theme.good));
  EXPECT_TRUE(detailRow(5, "Cntry:", "Germany", theme.text));
  EXPECT_TRUE(detailRow(7, "UTC:", "2024-05-01 13:45:10", theme.subtext));
  // The panel's bottom border under it is whole.
  EXPECT_EQ(countColorIn(40, 64 + 364 - 1, 720, 1, theme.border), 720);

  // With conversion on, the time row's label becomes "Local:", and an empty time is shown as "-".
  cfg.apiUtcToLocalTime = true;
  r.timeUtc = "";
  // The frame is refilled so touchedOutside measures this draw alone.
  tft.fillScreen(kUntouched);
  drawDetailPopup(r);
  keepFrame("popup_detail_local");
  EXPECT_TRUE(detailRow(7, "Local:", "-", theme.subtext));
  EXPECT_EQ(touchedOutside(30, 64, 740, 364), 0);
}

// A record whose mode is SVXLink gets the "SVXLINK DETAILS" title.
TEST_F(PopupsTest, DetailPopupOfSvxlinkAndOfOddRecords) {
  HeardRecord svx = heard("DL1ABC", "", "SVXLink");
  drawDetailPopup(svx);
  EXPECT_TRUE(frameShowsText("SVXLINK DETAILS", 2, 0, 55, 84, theme.accent, theme.panel2));

  // With SVXLink enabled, a host set and SVXLink as the watch source, even a DMR record gets the
  // SVXLink title.
  cfg.svxlinkEnabled = true;
  cfg.svxlinkHost = "127.0.0.1";
  currentWatchSource = WATCH_SVXLINK;
  tft.fillScreen(kUntouched);
  drawDetailPopup(dmrStation());
  EXPECT_TRUE(frameShowsText("SVXLINK DETAILS", 2, 0, 55, 84, theme.accent, theme.panel2));
  // MMDVM is restored so the long-field checks below use the default title and layout.
  currentWatchSource = WATCH_MMDVM;

  // Every field 200 bytes long: each value is cut where its box is full, one
  // glyph cell left of the flag box (x 615) beside it, 25 pixels inside the
  // panel below it.
  const std::string longText(200, 'W');
  HeardRecord full;
  full.callsign = full.name = full.mode = full.target = full.targetName = full.grid = full.country = full.timeUtc =
      full.rssi = full.ber = String(longText.c_str());
  // The record is marked valid so the popup draws its fields rather than treating the record as
  // empty.
  full.valid = true;
  tft.fillScreen(kUntouched);
  drawDetailPopup(full);
  keepFrame("popup_detail_long_fields");
  EXPECT_EQ(touchedOutside(30, 64, 740, 364), 0);
  // The flag box starts at 615 and one 12-pixel cell is kept free before it, leaving 353 pixels.
  // 29 cells take 348 pixels and 30 would take 360, so 28 W plus "~" fit.
  const String besideFlag(std::string(28, 'W') + "~");  // 29 cells in 353 pixels
  // Values below the flag box may reach x 745, giving 495 pixels. 41 cells take 492 pixels and 42
  // would take 504.
  const String below(std::string(40, 'W') + "~");       // 41 cells in 495 pixels
  // Between the end of the cut user value (250 + 348 = 598) and the flag box at 615, no
  // text-coloured pixel may appear.
  EXPECT_EQ(countColorIn(250 + 29 * 12, 140, 615 - 250 - 29 * 12, 14, theme.text), 0);
  // Rows 1 to 7 are checked in every value colour over x 745 to 770, the panel's last 25 pixels.
  for (int row = 1; row < 8; ++row) {
    for (uint16_t colour : {theme.text, theme.good, theme.subtext}) {
      EXPECT_EQ(countColorIn(745, 140 + 36 * row, 25, 14, colour), 0) << row;
    }
  }
  EXPECT_TRUE(detailRow(0, "User:", besideFlag, theme.text));
  EXPECT_TRUE(detailRow(2, "Mode:", below, theme.text));
  EXPECT_TRUE(detailRow(4, "Grid:", below, theme.good));
  EXPECT_TRUE(detailRow(7, "UTC:", below, theme.subtext));

  // Every field empty.
  HeardRecord empty;
  tft.fillScreen(kUntouched);
  drawDetailPopup(empty);
  // With no callsign there is no country code, so the flag box shows "--".
  EXPECT_TRUE(frameShowsText("--", 2, 4, 615 + 65, 84 + 42, theme.accent, theme.panel2));
  EXPECT_TRUE(detailRow(1, "Name:", "-", theme.text));
  EXPECT_TRUE(detailRow(5, "Cntry:", "-", theme.text));
  EXPECT_TRUE(detailRow(7, "UTC:", "-", theme.subtext));
}

// In the DVSwitch cases the enable flag does not change the question; both NXDN rows expect the
// same switch prompt.
TEST_F(PopupsTest, ModeConfirmationAsksTheRightQuestion) {
  const struct {
    const char* label;
    bool enable;
    bool dvswitch;
    const char* question;
  } cases[] = {
      {"DMR", true, false, "Enable DMR ?"},
      {"DSTAR", false, false, "Disable DSTAR ?"},
      {"NXDN", false, true, "Switch DVSwitch to NXDN ?"},
      {"NXDN", true, true, "Switch DVSwitch to NXDN ?"},
  };
  for (const auto& c : cases) {
    modeConfirmTargetLabel = c.label;
    modeConfirmEnableRequested = c.enable;
    modeConfirmIsDvswitch = c.dvswitch;
    tft.fillScreen(kUntouched);
    drawModeConfirmPopup();
    // The confirm popup spans x 100 to 700 and y 128 to 352.
    EXPECT_EQ(touchedOutside(100, 128, 600, 224), 0);
    EXPECT_TRUE(frameShowsText("MODE CONTROL", 2, 4, 400, 172, theme.accent, theme.panel2));
    EXPECT_TRUE(frameShowsText(c.question, 2, 4, 400, 228, theme.text, theme.panel2)) << c.question;
    // The NO and YES buttons start at x 155 and 435, and their labels are centred 105 right of
    // that and 28 below y 260.
    EXPECT_TRUE(frameShowsText("NO", 2, 4, 155 + 105, 260 + 28, theme.text, theme.panel));
    EXPECT_TRUE(frameShowsText("YES", 2, 4, 435 + 105, 260 + 28, theme.good, theme.panel));
  }
  keepFrame("popup_mode_confirm");
  // After the loop the frame holds the last case, and x 435 is the left edge of the YES button,
  // outlined in good.
  EXPECT_TRUE(pixelIs(435, 288, theme.good)) << "YES is outlined in good";

  // A label too long for the popup is cut to its width with "~".
  modeConfirmTargetLabel = String(std::string(80, 'M').c_str());
  modeConfirmIsDvswitch = false;
  modeConfirmEnableRequested = true;
  tft.fillScreen(kUntouched);
  drawModeConfirmPopup();
  EXPECT_EQ(touchedOutside(100, 128, 600, 224), 0);
  // The 80-byte label leaves only 37 of its M before the "~", and the " ?" is dropped with the
  // rest.
  const std::string cut = "Enable " + std::string(37, 'M') + "~";
  EXPECT_TRUE(frameShowsText(cut.c_str(), 2, 4, 400, 228, theme.text, theme.panel2));
}

TEST_F(PopupsTest, QuickActionsShowReadySlotsAndEmptyOnes) {
  // Each action list has its ready preset in a different slot (2, 0 and 3), so each case proves
  // which list the popup reads.
  cfg.quickActions[2] = {true, false, "Reboot", "sudo reboot"};
  cfg.svxlinkActions[0] = {true, false, "Parrot", "echo 1#"};
  // The 60-byte DVSwitch label is expected cut to 19 T and "~" on its button.
  cfg.dvswitchActions[3] = {true, false, std::string(60, 'T').c_str(), "x"};
  const struct {
    bool svx, dvs;
    const char* title;
    const char* hint;
    int readySlot;
    const char* label;
  } cases[] = {
      {false, false, "QUICK ACTIONS", "Run a saved remote preset", 2, "Reboot"},
      {true, false, "QUICK ACTIONS", "Send DTMF / Preset", 0, "Parrot"},
      {false, true, "DVSWITCH ACTIONS", "Select a target preset", 3, "TTTTTTTTTTTTTTTTTTT~"},
      {true, true, "DVSWITCH ACTIONS", "Select a target preset", 3, "TTTTTTTTTTTTTTTTTTT~"},
  };
  for (const auto& c : cases) {
    activeQuickActionIsSvxlink = c.svx;
    // The last two cases show the DVSwitch flag deciding the popup even when the SVXLink flag is
    // also set.
    activeQuickActionIsDvswitch = c.dvs;
    tft.fillScreen(kUntouched);
    drawQuickActionsPopup();
    EXPECT_EQ(touchedOutside(87, 112, 625, 256), 0) << c.title;
    EXPECT_TRUE(frameShowsText(c.title, 2, 4, 399, 144, theme.accent, theme.panel2));
    EXPECT_TRUE(frameShowsText(c.hint, 2, 4, 399, 172, theme.subtext, theme.panel2));
    for (int i = 0; i < 4; ++i) {
      // Slots form a 2 by 2 grid: columns at x 124 and 409, rows at y 196 and 260. Labels are
      // centred 132 right of the slot's left edge and 24 below its top.
      const int x = 124 + 285 * (i % 2);
      const int y = 196 + 64 * (i / 2);
      const bool ready = i == c.readySlot;
      EXPECT_TRUE(frameShowsText(ready ? c.label : "Empty", 2, 4, x + 132, y + 24, ready ? theme.good : theme.subtext,
                                 theme.panel))
          << c.title << " slot " << i;
      // The slot's left edge is outlined in good when a preset is ready and in border when the
      // slot is empty.
      EXPECT_TRUE(pixelIs(x, y + 24, ready ? theme.good : theme.border)) << c.title << " slot " << i;
    }
    if (!c.svx && !c.dvs) keepFrame("popup_quick_actions");
  }
}

TEST_F(PopupsTest, WatchSourceGridGrowsWithTheSources) {
  // Features switched on one by one, in the chooser's order.
  void (*const enable[])() = {
      [] { cfg.dvswitchEnabled = true; cfg.dvswitchHost = "127.0.0.1"; },
      [] { cfg.svxlinkEnabled = true; cfg.svxlinkHost = "127.0.0.1"; },
      [] { cfg.aprsEnabled = true; cfg.aprsApiKey = "k"; },
      [] { cfg.weatherEnabled = true; },
      [] { cfg.hamqslEnabled = true; },
      [] { cfg.adsbEnabled = true; cfg.adsbHost = "127.0.0.1"; },
      [] { cfg.screenMirrorEnabled = true; },
  };
  // Each row gives, for 1 to 8 sources, the panel box, the button width, the first button's
  // corner, and the last label with its corner. For example, with 4 sources the panel is 770 by
  // 296 at (15, 92) and APRS sits at (412, 276).
  const struct {
    int px, py, pw, ph, btnW;
    int firstX, firstY;
    const char* last;
    int lastX, lastY;
  } grids[] = {
      {90, 128, 620, 224, 230, 285, 232, "MMDVM", 285, 232},
      {90, 128, 620, 224, 230, 157, 232, "DVSWITCH", 412, 232},
      {20, 128, 760, 224, 205, 67, 232, "SVXLINK", 527, 232},
      {15, 92, 770, 296, 295, 92, 196, "APRS", 412, 276},
      {15, 60, 770, 360, 295, 92, 164, "WEATHER", 92, 324},
      {15, 60, 770, 360, 295, 92, 164, "HAMQSL", 412, 324},
      {15, 60, 770, 360, 215, 57, 164, "ADSB", 57, 324},
      {15, 60, 770, 360, 215, 57, 164, "MIRROR", 292, 324},
  };
  for (int n = 1; n <= 8; ++n) {
    // Defaults are restored each round, so only the first n - 1 features are on and MMDVM is
    // always the first button.
    cfg = AppConfig();
    // Each feature is switched on with the host or key it needs before the chooser offers it.
    for (int k = 0; k < n - 1; ++k) enable[k]();
    const auto& g = grids[n - 1];
    tft.fillScreen(kUntouched);
    drawWatchSourcePopup();
    keepFrame("popup_watch_source_" + std::to_string(n));
    EXPECT_EQ(touchedOutside(g.px, g.py, g.pw, g.ph), 0) << n;
    // The panel's left edge at half its height must be drawn, proving the panel really reaches px
    // rather than only staying inside it.
    EXPECT_FALSE(pixelIs(g.px, g.py + g.ph / 2, kUntouched)) << n;
    EXPECT_TRUE(frameShowsText("WATCH SOURCE", 2, 4, 400, g.py + 40, theme.accent, theme.panel2)) << n;
    EXPECT_TRUE(frameShowsText("Open live page for", 2, 4, 400, g.py + 72, theme.subtext, theme.panel2)) << n;
    // MMDVM is current: outlined and labelled in good.
    EXPECT_TRUE(frameShowsText("MMDVM", 2, 4, g.firstX + g.btnW / 2, g.firstY + 30, theme.good, theme.panel)) << n;
    // Both vertical edges of the current button are outlined in good.
    EXPECT_TRUE(pixelIs(g.firstX, g.firstY + 30, theme.good)) << n;
    EXPECT_TRUE(pixelIs(g.firstX + g.btnW - 1, g.firstY + 30, theme.good)) << n;
    if (n > 1) {
      EXPECT_TRUE(frameShowsText(g.last, 2, 4, g.lastX + g.btnW / 2, g.lastY + 30, theme.text, theme.panel)) << n;
      // A button that is not current is outlined in border.
      EXPECT_TRUE(pixelIs(g.lastX, g.lastY + 30, theme.border)) << n;
    }
  }
  // With seven of eight the last cell of the 3 × 3 grid stays empty.
  EXPECT_TRUE(pixelIs(292 + 235 + 100, 324 + 30, theme.panel2));
}

TEST_F(PopupsTest, WatchSourceMarksTheCurrentSourceAndHidesSwitchedOffOnes) {
  cfg.weatherEnabled = true;
  currentWatchSource = WATCH_WEATHER;
  drawWatchSourcePopup();
  // With two sources, the 230-pixel buttons start at 157 and 412, and their labels are centred 115
  // right of that.
  EXPECT_TRUE(frameShowsText("MMDVM", 2, 4, 157 + 115, 262, theme.text, theme.panel));
  EXPECT_TRUE(frameShowsText("WEATHER", 2, 4, 412 + 115, 262, theme.good, theme.panel));

  // The current source switched off is not offered.
  currentWatchSource = WATCH_APRS;
  tft.fillScreen(kUntouched);
  drawWatchSourcePopup();
  EXPECT_TRUE(frameShowsText("MMDVM", 2, 4, 157 + 115, 262, theme.text, theme.panel));
  EXPECT_TRUE(frameShowsText("WEATHER", 2, 4, 412 + 115, 262, theme.text, theme.panel));
}

}  // namespace
