// The SvxLink live and heard pages as a user sees them, filled from the
// dashboard fixtures and read back from the headless frame.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "dashboard_server.h"
#include "manual_clock.h"
#include "sources/svxlink_source.h"
#include "state/status_helpers.h"
#include "state/text_helpers.h"
#include "temp_dir.h"
#include "ui/live_page.h"
#include "ui/redraw.h"
#include "ui/svxlink_pages.h"
#include "ui_fixture.h"

namespace {

// Pure red and pure blue in RGB565, which is what the two solid flags below read back as on the
// frame.
constexpr uint16_t kRed = 0xF800;
constexpr uint16_t kBlue = 0x001F;

// Writes v low byte first, as the BMP format stores its fields.
void put16(std::string& s, uint16_t v) {
  s += char(v & 0xFF);
  s += char(v >> 8);
}
void put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
}

// A 24-bit BMP of one colour, enough to tell two flags apart.
std::string solidBmp(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  // Each row is padded to a multiple of 4 bytes. A 48-pixel row is 144 bytes, already a multiple;
  // a 5-pixel row would be 15 bytes, padded to 16.
  const uint32_t rowSize = (uint32_t(w) * 3 + 3) & ~3u;
  std::string s = "BM";
  // The file size is the 54 header bytes plus rowSize * h pixel bytes.
  put32(s, 54 + rowSize * h);
  put32(s, 0);
  // Pixel data starts at byte 54, right after both headers.
  put32(s, 54);
  put32(s, 40);
  put32(s, uint32_t(w));
  // A positive height marks the rows as stored bottom-up; with one colour the row order does not
  // matter.
  put32(s, uint32_t(h));
  put16(s, 1);
  put16(s, 24);
  // Padding to 54 zero-fills the remaining header fields: compression, image size, resolution and
  // palette counts.
  s.resize(54, '\0');
  for (int y = 0; y < h; ++y) {
    std::string row;
    // Each pixel is stored blue, green, red.
    for (int x = 0; x < w; ++x) row += {char(b), char(g), char(r)};
    row.resize(rowSize, '\0');
    s += row;
  }
  return s;
}

// Copies the frame row by row, so that after a partial redraw it can be compared pixel for pixel
// with firstDifference.
std::vector<uint32_t> frameCopy() {
  std::vector<uint32_t> out;
  out.reserve(SCREEN_W * SCREEN_H);
  for (int y = 0; y < SCREEN_H; ++y)
    for (int x = 0; x < SCREEN_W; ++x) out.push_back(tft.framePixel(x, y));
  return out;
}

// The first pixel (row by row) where the frame differs from `before`, or "".
std::string firstDifference(const std::vector<uint32_t>& before) {
  // Reads before[y * SCREEN_W + x], matching the row-major order frameCopy uses, and returns the
  // first changed pixel as "(x, y)".
  for (int y = 0; y < SCREEN_H; ++y)
    for (int x = 0; x < SCREEN_W; ++x)
      if (tft.framePixel(x, y) != before[size_t(y) * SCREEN_W + x])
        return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
  return "";
}

// Besides the UI fixture's globals, the node's texts and what a page parse and
// the APRS badge touch; the working folder holds two flags: red for German
// call signs, blue for Dutch ones.
class SvxlinkPagesTest : public UiFrameTest {
protected:
  // Saves every global the tests change before resetting them, so TearDown can put them back. It
  // sets an SvxLink watch source on the live page at clock 100000, then writes the two flags.
  void SetUp() override {
    UiFrameTest::SetUp();
    for (int i = 0; i < kTexts; ++i) texts_[i] = *nodeTexts()[i];
    for (int i = 0; i < SVXLINK_MAX_LOGICS; ++i) logics_[i] = svxlinkLogics[i];
    for (int i = 0; i < SVXLINK_MAX_MODULES; ++i) modules_[i] = svxlinkModules[i];
    logicCount_ = svxlinkLogicCount;
    moduleCount_ = svxlinkModuleCount;
    success_ = svxlinkLastSuccessMillis;
    error_ = lastError;
    aprs_ = aprsState;
    alert_ = alertToastState;

    // The SvxLink state is reset after the copy, so the saved values are the ones from before the
    // test.
    resetSvxlinkState();
    aprsState = AprsState();
    alertToastState = AlertToastState();
    cfg.svxlinkEnabled = true;
    cfg.svxlinkHost = "svx-qrl.local";
    cfg.apiUtcToLocalTime = false;
    currentWatchSource = WATCH_SVXLINK;
    currentPage = PAGE_LIVE;
    clearHeard();
    liveRecord = HeardRecord();
    lastHeardPageIndex = 0;
    footerText = "SVXLink dashboard OK";
    testClockSet(100000);

    // The flag folder is made under the temporary working directory that dir_ holds for the test,
    // so the files go away with it.
    mkdir("sdcard", 0700);
    mkdir("sdcard/flags", 0700);
    // DE call signs get the red flag and NL ones the blue flag, each 48x32 pixels.
    writeHostFile("sdcard/flags/de_64.bmp", solidBmp(48, 32, 255, 0, 0));
    writeHostFile("sdcard/flags/nl_64.bmp", solidBmp(48, 32, 0, 0, 255));
  }
  // Puts back every global SetUp saved, before the base fixture tears down.
  void TearDown() override {
    for (int i = 0; i < kTexts; ++i) *nodeTexts()[i] = texts_[i];
    for (int i = 0; i < SVXLINK_MAX_LOGICS; ++i) svxlinkLogics[i] = logics_[i];
    for (int i = 0; i < SVXLINK_MAX_MODULES; ++i) svxlinkModules[i] = modules_[i];
    svxlinkLogicCount = logicCount_;
    svxlinkModuleCount = moduleCount_;
    svxlinkLastSuccessMillis = success_;
    lastError = error_;
    aprsState = aprs_;
    alertToastState = alert_;
    UiFrameTest::TearDown();
  }

  // Parses the node dashboard fixture, which has 12 heard stations; tests that use it rely on that
  // count, such as three pages of four rows.
  static void loadNodePage() {
    ASSERT_TRUE(parseSvxlinkDashboardHtml(String(dashboardFixture("svxlink/dashboard_node.html"))));
    ASSERT_EQ(heardCount, 12);
  }

  // Each draw starts from an all-fill-colour frame, so parts the page did not draw can be counted.
  static void drawLive() {
    tft.fillScreen(kUntouched);
    drawLivePage();
  }

  // Switches to PAGE_LAST before drawing. Tests that go on drawing the live page set PAGE_LIVE
  // again afterwards.
  static void drawHeard() {
    currentPage = PAGE_LAST;
    tft.fillScreen(kUntouched);
    drawSvxlinkHeardPage();
  }

  ScopedTempWorkingDir dir_;

private:
  static constexpr int kTexts = 10;
  // Table of pointers to the ten node text globals, so SetUp and TearDown can save and restore
  // them in one loop. kTexts must match its length.
  static String* const* nodeTexts() {
    static String* const g[kTexts] = {&svxlinkCallsign,   &svxlinkNetworkName, &svxlinkRadioStatus,
                                      &svxlinkReflectorStatus, &svxlinkModeText, &svxlinkDefaultTg,
                                      &svxlinkActiveTg,   &svxlinkMonitorTgs,  &svxlinkLastReboot,
                                      &svxlinkSystemText};
    return g;
  }
  String texts_[kTexts];
  String logics_[SVXLINK_MAX_LOGICS];
  SvxlinkModuleState modules_[SVXLINK_MAX_MODULES];
  uint8_t logicCount_ = 0, moduleCount_ = 0;
  uint32_t success_ = 0;
  String error_;
  AprsState aprs_;
  AlertToastState alert_;
};

// Live page filled from the node dashboard: host line, status panels, the newest station's card
// and three talk group columns.
TEST_F(SvxlinkPagesTest, LivePageShowsTheNodeFromItsDashboard) {
  loadNodePage();
  drawLive();
  keepFrame("svxlink_live");

  EXPECT_TRUE(frameShowsText("WATCH", 2, 4, 82, 36, kWhite, theme.tabActive));
  EXPECT_TRUE(frameShowsText("Host: svx-qrl.local", 2, 0, 45, 98, theme.subtext, theme.panel));
  EXPECT_TRUE(frameShowsText("ACTIONS", 2, 4, 660, 110, theme.subtext, theme.panel2));
  // The actions button's frame is in the border colour while no action is enabled.
  EXPECT_TRUE(pixelIs(565, 110, theme.border));
  // No APRS data is set up, so no badge colour shows between the host line and the actions button.
  EXPECT_EQ(countColorIn(430, 88, 120, 44, theme.accent), 0) << "no APRS badge";
  EXPECT_TRUE(frameShowsText("RX", 2, 4, 203, 180, theme.rx, theme.panel2));
  EXPECT_TRUE(frameShowsText("Radio status", 2, 4, 203, 210, theme.subtext, theme.panel2));
  EXPECT_TRUE(frameShowsText("Connected", 2, 4, 598, 180, theme.good, theme.panel2));
  EXPECT_TRUE(frameShowsText("Reflector", 2, 4, 598, 210, theme.subtext, theme.panel2));

  // The card: the newest station with its flag, talk group and time.
  EXPECT_TRUE(frameShowsText("DL1QRL", 4, 3, 139, 274, theme.warn, theme.panel2));
  EXPECT_TRUE(frameShowsText("Sachsen-Anhalt  18:43:51", 2, 0, 139, 308, theme.subtext, theme.panel2));
  // A red pixel on the card's flag: the German flag for DL1QRL.
  EXPECT_TRUE(pixelIs(82, 286, kRed));

  // The default, monitored and active talk groups each have a column, labelled at y 362 with the
  // value 36 pixels below.
  const char* labels[3] = {"TG default", "TG monitor", "TG active"};
  const int columns[3] = {45, 280, 575};
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(frameShowsText(labels[i], 2, 0, columns[i], 362, theme.subtext, theme.panel));
  EXPECT_TRUE(frameShowsText("262", 2, 0, 45, 398, theme.text, theme.panel));
  EXPECT_TRUE(frameShowsText("262 2620 26200 91", 2, 0, 280, 398, theme.warn, theme.panel));
  EXPECT_TRUE(frameShowsText("2620", 2, 0, 575, 398, theme.accent, theme.panel));
  EXPECT_TRUE(frameShowsText("SVXLink dashboard OK", 2, 0, 10, 452, theme.subtext, theme.panel2));
}

// Before any parse the statuses are placeholders in the neutral colour, and the card has no
// station.
TEST_F(SvxlinkPagesTest, LivePageBeforeAnyDashboardData) {
  cfg.deviceCallsign = "PA3QRL";
  drawLive();
  keepFrame("svxlink_live_empty");

  EXPECT_TRUE(frameShowsText("Host: svx-qrl.local", 2, 0, 45, 98, theme.subtext, theme.panel));
  // Nothing read yet: no state to call good.
  EXPECT_TRUE(frameShowsText("LISTEN", 2, 4, 203, 180, theme.subtext, theme.panel2));
  EXPECT_TRUE(frameShowsText("Unknown", 2, 4, 598, 180, theme.subtext, theme.panel2));
  EXPECT_EQ(countColorIn(20, 156, 760, 68, theme.good), 0) << "green in the status panels";
  EXPECT_TRUE(frameShowsText("No last heard yet", 4, 3, 139, 274, theme.text, theme.panel2));
  EXPECT_TRUE(frameShowsText("Waiting for SVXLink activity", 2, 0, 139, 308, theme.subtext, theme.panel2));
  // With no station, the card shows the flag for the device's own call sign, PA3QRL, which is
  // blue.
  EXPECT_TRUE(pixelIs(82, 286, kBlue)) << "the device's own flag";
  EXPECT_TRUE(frameShowsText("-", 2, 0, 45, 398, theme.text, theme.panel));
  EXPECT_TRUE(frameShowsText("-", 2, 0, 280, 398, theme.warn, theme.panel));
  EXPECT_TRUE(frameShowsText("-", 2, 0, 575, 398, theme.accent, theme.panel));
}

// Radio status colour follows the cases: a whole TX, in any case, gives tx colour and wins over
// RX; RX gives rx colour; anything else is good. Texts wider than the box are cut with a tilde.
TEST_F(SvxlinkPagesTest, RadioStatusColourAndClips) {
  struct Case {
    const char* status;
    const char* shown;
    uint16_t colour;
  };
  const Case cases[] = {
      {"TX", "TX", theme.tx},
      {"rx", "rx", theme.rx},
      {"Idle", "Idle", theme.good},
      {"Listening RX", "Listening RX", theme.rx},
      {"RX TX", "RX TX", theme.tx},  // transmitting wins
      {"tx active", "tx active", theme.good},  // only a whole "tx" counts in lower case
      {"TRANSMIT TX 2620", "TRANSMIT TX 2620", theme.tx},  // the box has room
      {"TRANSMIT TX 2620 ON THE WIDE AREA NET", "TRANSMIT TX 2620 ON THE WI~", theme.tx},  // 325 pixels
  };
  for (const Case& c : cases) {
    svxlinkRadioStatus = c.status;
    drawLive();
    EXPECT_TRUE(frameShowsText(c.shown, 2, 4, 203, 180, c.colour, theme.panel2)) << c.status;
  }
  // The reflector text is cut the same way when it is wider than its box.
  svxlinkReflectorStatus = "Connected to SVXRef-DE";
  drawLive();
  EXPECT_TRUE(frameShowsText("Connected to SVXRef-DE", 2, 4, 598, 180, theme.good, theme.panel2));
  svxlinkReflectorStatus = "Connected to SVXRef-DE via 44.149.1.2";
  drawLive();
  EXPECT_TRUE(frameShowsText("Connected to SVXRef-DE via~", 2, 4, 598, 180, theme.good, theme.panel2));
}

// A stopped node or a dashboard that fails: the radio status says why, the
// reflector's old state is not vouched for, and nothing is green. A reply
// refused as too large came from a node that answers: the reflector keeps
// its last state, as every page keeps its data then.
TEST_F(SvxlinkPagesTest, AStoppedOrSilentNodeIsNotShownListening) {
  // Unknown states are drawn in the subtext colour.
  const uint16_t unknown = theme.subtext;
  struct Case {
    const char* name;
    const char* page;  // the page parsed last, or null
    int failedCode;    // then a failed poll with this code, or 0
    const char* radio;
    const char* reflector;
    uint16_t reflectorColour;
    const char* heardSubtitle;
  } cases[] = {
      {"not running", "svxlink/node_not_running.html", 0, "SVXLink not running", "Unknown", unknown,
       "Tap rows for details"},
      {"dashboard path answers 404", nullptr, 404, "Dashboard HTTP 404", "Unknown", unknown, "Tap rows for details"},
      {"no answer", nullptr, -2, "Dashboard not answering", "Unknown", unknown, "Tap rows for details"},
      {"status panel alone", "svxlink/status_panel_not_running.html", 0, "SVXLink not running", "Unknown", unknown,
       "Tap rows for details"},
      // Answered, but nothing in it could be read.
      {"unreadable page", nullptr, 200, "Dashboard unreadable", "Unknown", unknown, "Tap rows for details"},
      {"reply too large", nullptr, HTTP_CODE_TOO_LARGE, "Dashboard reply too large", "Connected", theme.good,
       "Reflector: Connected"},
      // Refused after a page that said the node is down: still unknown.
      {"not running, then too large", "svxlink/node_not_running.html", HTTP_CODE_TOO_LARGE, "Dashboard reply too large",
       "Unknown", unknown, "Tap rows for details"},
  };
  // Each case resets, parses the node page so a connected reflector is known, then applies the
  // case's page and failed poll in that order.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetSvxlinkState();
    loadNodePage();
    if (c.page) {
      ASSERT_TRUE(parseSvxlinkDashboardHtml(String(dashboardFixture(c.page))));
    }
    // The failed answer carries a page that is not a dashboard. For code 200 that makes it an
    // answer that cannot be read.
    if (c.failedCode != 0) {
      FetchPlan plan;
      HttpAnswer failed;
      failed.code = c.failedCode;
      failed.ok = c.failedCode == 200;
      failed.payload = String(dashboardFixture("svxlink/not_a_dashboard.html"));
      EXPECT_FALSE(applySvxlinkAnswer(plan, &failed));
    }
    drawLive();
    keepFrame(std::string("svxlink_live_problem_") + std::to_string(&c - cases));
    EXPECT_TRUE(frameShowsText(c.radio, 2, 4, 203, 180, theme.bad, theme.panel2));
    EXPECT_TRUE(frameShowsText(c.reflector, 2, 4, 598, 180, c.reflectorColour, theme.panel2));
    // The radio panel spans x 20 to 385 and the reflector panel x 415 to 780, at y 156 to 224.
    EXPECT_EQ(countColorIn(20, 156, 365, 68, theme.good), 0) << "green in the radio status panel";
    // The reflector panel is checked for green only when the case does not expect a kept,
    // connected reflector.
    if (c.reflectorColour != theme.good) {
      EXPECT_EQ(countColorIn(415, 156, 365, 68, theme.good), 0) << "green in the reflector panel";
    }

    // The heard page shows the same radio text in its status box, and the subtitle follows the
    // reflector state.
    drawHeard();
    keepFrame(std::string("svxlink_heard_problem_") + std::to_string(&c - cases));
    EXPECT_TRUE(frameShowsText(c.radio, 2, 4, 323, 172, theme.bad, theme.panel2));
    EXPECT_TRUE(frameShowsText(c.heardSubtitle, 2, 0, 40, 128, theme.subtext, theme.panel));
    // Back to the live page, because drawHeard left PAGE_LAST set.
    currentPage = PAGE_LIVE;
  }

  // The node's own page again: its status as before.
  loadNodePage();
  drawLive();
  EXPECT_TRUE(frameShowsText("RX", 2, 4, 203, 180, theme.rx, theme.panel2));
  EXPECT_TRUE(frameShowsText("Connected", 2, 4, 598, 180, theme.good, theme.panel2));
}

// Only a state the dashboard reports is green: a reflector cell "No status",
// or a page that tells nothing of the radio, is neutral.
TEST_F(SvxlinkPagesTest, WhatWasNotReadIsNeverGreen) {
  // Each page is parsed into a fresh state. The radio and reflector cells must be green only for a
  // state the page reports.
  struct Case {
    const char* page;
    const char* radio;
    uint16_t radioColour;
    const char* reflector;
    uint16_t reflectorColour;
  } cases[] = {
      {"svxlink/node_reflector_connected.html", "IDLE", theme.good, "Connected", theme.good},
      {"svxlink/node_reflector_no_status.html", "IDLE", theme.good, "No status", theme.subtext},
      {"svxlink/activity_only.html", "LISTEN", theme.subtext, "Unknown", theme.subtext},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    resetSvxlinkState();
    ASSERT_TRUE(parseSvxlinkDashboardHtml(String(dashboardFixture(c.page))));
    drawLive();
    keepFrame(std::string("svxlink_live_read_") + std::to_string(&c - cases));
    EXPECT_TRUE(frameShowsText(c.radio, 2, 4, 203, 180, c.radioColour, theme.panel2));
    EXPECT_TRUE(frameShowsText(c.reflector, 2, 4, 598, 180, c.reflectorColour, theme.panel2));
  }
}

TEST_F(SvxlinkPagesTest, AReflectorThatIsDownIsShownInRed) {
  ASSERT_TRUE(parseSvxlinkDashboardHtml(String(dashboardFixture("svxlink/node_reflector_not_connected.html"))));
  drawLive();
  keepFrame("svxlink_live_reflector_down");
  EXPECT_TRUE(frameShowsText("IDLE", 2, 4, 203, 180, theme.good, theme.panel2));
  EXPECT_TRUE(frameShowsText("Not connected", 2, 4, 598, 180, theme.bad, theme.panel2));
  EXPECT_EQ(countColorIn(415, 156, 365, 68, theme.good), 0);

  // One state, one colour: the heard page's reflector box as well.
  drawHeard();
  keepFrame("svxlink_heard_reflector_down");
  EXPECT_TRUE(frameShowsText("Not connected", 2, 4, 323, 172, theme.bad, theme.panel2));
  currentPage = PAGE_LIVE;
}

// The APRS call sign is in lower case yet matches the newest station DL1QRL, so the badge shows.
// An enabled action turns the actions button good.
TEST_F(SvxlinkPagesTest, AprsBadgeShortensTheHostAndActionsLightUp) {
  loadNodePage();
  cfg.svxlinkHost = "svxlink-node-qrl.localhost";
  drawLive();
  EXPECT_TRUE(frameShowsText("Host: svxlink-node-qrl.localhost", 2, 0, 45, 98, theme.subtext, theme.panel));

  cfg.aprsEnabled = true;
  cfg.aprsApiKey = "key";
  aprsState.valid = true;
  aprsState.callsign = "dl1qrl";
  cfg.svxlinkActions[2].enabled = true;
  cfg.svxlinkActions[2].label = "Reconnect";
  cfg.svxlinkActions[2].command = "true";
  drawLive();
  keepFrame("svxlink_live_aprs");
  // The line ends one glyph cell before the badge.
  EXPECT_TRUE(frameShowsText("Host: svxlink-node-qrl.localho~", 2, 0, 45, 98, theme.subtext, theme.panel));
  EXPECT_TRUE(frameShowsText("APRS", 2, 4, 490, 110, theme.accent, theme.panel2));
  EXPECT_TRUE(pixelIs(430, 110, theme.accent));
  EXPECT_TRUE(frameShowsText("ACTIONS", 2, 4, 660, 110, theme.good, theme.panel2));
  EXPECT_TRUE(pixelIs(565, 110, theme.good));

  // A call sign other than the newest station's hides the badge.
  aprsState.callsign = "DM5AB";  // not the newest SvxLink user
  drawLive();
  EXPECT_EQ(countColorIn(430, 88, 120, 44, theme.accent), 0);
}

TEST_F(SvxlinkPagesTest, CardFallsBackToTheFirstHeardRecordAndShrinksLongNames) {
  loadNodePage();
  // A live record whose call sign is a single space is not shown; the card falls back to
  // heardList[0].
  liveRecord.callsign = " ";
  drawLive();
  EXPECT_TRUE(frameShowsText("DL1QRL", 4, 3, 139, 274, theme.warn, theme.panel2));

  // The live record stays shown past its hold time.
  liveRecord = heardList[1];
  liveRecord.name = "Alexander";
  liveRecordMillis = millis();
  // Ten times the hold time has passed, and the card still shows the live record with its name.
  testClockAdvance(cfg.callsignHoldMs * 10);
  drawLive();
  EXPECT_TRUE(frameShowsText("DM5AB - Alexander", 4, 3, 139, 274, theme.warn, theme.panel2));
  EXPECT_TRUE(frameShowsText("Deutschland  18:41:07", 2, 0, 139, 308, theme.subtext, theme.panel2));

  // A name too wide for font 4 drops the line to font 2, two pixels higher at y 272.
  liveRecord.name = "A name too long for the big font";
  drawLive();
  EXPECT_TRUE(frameShowsText("DM5AB - " + liveRecord.name, 2, 3, 139, 272, theme.warn, theme.panel2));

  // With no valid live record and an empty list, the card shows the placeholder in the text
  // colour.
  liveRecord.valid = false;
  clearHeard();
  drawLive();
  EXPECT_TRUE(frameShowsText("No last heard yet", 4, 3, 139, 274, theme.text, theme.panel2));
}

// The marquee tick redraws the talk groups on their own; a full redraw must
// leave exactly what the tick then draws, or a long text spills into the
// next column until the first tick.
TEST_F(SvxlinkPagesTest, FullRedrawDrawsTheTalkGroupsAsTheMarqueeTickDoes) {
  loadNodePage();
  svxlinkDefaultTg = "262 Deutschland Bundesweit Sammelruf";
  svxlinkMonitorTgs = "262 2620 26200 91 2621 2622 2623 2624 2625";
  svxlinkActiveTg = "2620 Sachsen-Anhalt Regional";
  // Both marquee modes are tested. The clock is fixed, so the full draw and the tick draw from the
  // same scroll position.
  for (bool scrolling : {true, false}) {
    SCOPED_TRACE(scrolling ? "scrolling" : "cut with ~");
    cfg.scrollingTextEnabled = scrolling;
    testClockSet(230 * 7);
    drawLive();
    keepFrame(scrolling ? "svxlink_live_long_tg" : "svxlink_live_long_tg_cut");
    // Each strip checked is the gap before the next column or the screen edge. It must hold none
    // of that column's text colour.
    EXPECT_EQ(countColorIn(255, 398, 25, 34, theme.text), 0) << "default talk group ran into the monitor column";
    EXPECT_EQ(countColorIn(550, 398, 25, 34, theme.warn), 0) << "monitored talk groups ran into the active column";
    EXPECT_EQ(countColorIn(755, 398, 45, 34, theme.accent), 0) << "active talk group ran out of its panel";

    // The tick redraws the talk group areas over the full frame; no pixel may change.
    const std::vector<uint32_t> full = frameCopy();
    ASSERT_TRUE(redrawSvxlinkLiveScrollingTextAreas());
    EXPECT_EQ(firstDifference(full), "");
  }
}

// The tick redraws the card's second line on its own; it must show the same
// station as the card's name line above it.
TEST_F(SvxlinkPagesTest, MarqueeTickKeepsTheCardsStation) {
  loadNodePage();
  svxlinkMonitorTgs = "262 2620 26200 91 2621 2622 2623 2624 2625";  // keeps the tick running
  struct Case {
    const char* name;
    // Captureless lambdas become plain function pointers, each changing the state after the node
    // page is loaded.
    void (*arrange)();
    const char* detail;
  };
  const Case cases[] = {
      {"live record, heard list emptied", [] { clearHeard(); }, "Sachsen-Anhalt  18:43:51"},
      {"live record newer than the list",
       [] {
         liveRecord = heard("PA3ZZZ", "2024-05-03 18:45:00", "SVXLINK");
         liveRecord.targetName = "Nederland";
       },
       "Nederland  18:45:00"},
      {"live record without a call sign", [] { liveRecord.callsign = ""; }, "Sachsen-Anhalt  18:43:51"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loadNodePage();
    c.arrange();
    drawLive();
    EXPECT_TRUE(frameShowsText(c.detail, 2, 0, 139, 308, theme.subtext, theme.panel2));
    const std::vector<uint32_t> full = frameCopy();
    // The tick's second line must equal the full draw's, which proves it took the same station.
    ASSERT_TRUE(redrawSvxlinkLiveScrollingTextAreas());
    EXPECT_EQ(firstDifference(full), "");
  }
}

// Twelve records at four a page make three pages. On page 1 the back arrow is greyed and the
// forward arrow is lit.
TEST_F(SvxlinkPagesTest, HeardPageListsFourStationsAPage) {
  loadNodePage();
  drawHeard();
  keepFrame("svxlink_heard");

  EXPECT_TRUE(frameShowsText("SVXLINK HEARD", 2, 0, 40, 92, theme.accent, theme.panel));
  EXPECT_TRUE(frameShowsText("Reflector: Connected", 2, 0, 40, 128, theme.subtext, theme.panel));
  EXPECT_TRUE(frameShowsText("<", 2, 4, 65, 172, theme.subtext, theme.panel2));
  EXPECT_TRUE(frameShowsText("Connected", 2, 4, 323, 172, theme.warn, theme.panel2));
  EXPECT_TRUE(frameShowsText("1/3", 2, 4, 620, 172, theme.subtext, theme.panel2));
  EXPECT_TRUE(frameShowsText(">", 2, 4, 735, 172, theme.text, theme.panel2));

  struct Row {
    const char* call;
    const char* target;
    const char* time;
  };
  const Row rows[4] = {{"DL1QRL", "Sachsen-Anhalt", "18:43:51"},
                       {"DM5AB", "Deutschland", "18:41:07"},
                       {"DO7XYZ", "26200", "18:39:40"},
                       {"DL2ABC", "Sachsen-Anhalt", "18:35:59"}};
  // Odd rows use the panel colour mixed 18 percent toward the background, so rows alternate.
  const uint16_t odd = mix565(theme.panel2, theme.bg, 0.18f);
  for (int i = 0; i < 4; ++i) {
    // Rows are 56 pixels apart from y 208, and each row's text sits 10 pixels down: 218, 274, 330,
    // 386.
    const int y = 208 + 56 * i + 10;
    const uint16_t bg = i % 2 == 0 ? theme.panel2 : odd;
    EXPECT_TRUE(frameShowsText(rows[i].call, 2, 0, 50, y, theme.accent, bg)) << i;
    EXPECT_TRUE(frameShowsText(rows[i].target, 2, 0, 245, y, theme.warn, bg)) << i;
    EXPECT_TRUE(frameShowsText(rows[i].time, 2, 0, 595, y, theme.subtext, bg)) << i;
  }
  EXPECT_FALSE(frameShowsText("No SVXLink traffic yet", 2, 0, 45, 236, theme.subtext, theme.panel));

  // Page index 2 is the third page. It shows records 8 to 11, and only the back arrow is lit.
  lastHeardPageIndex = 2;
  drawHeard();
  EXPECT_TRUE(frameShowsText("3/3", 2, 4, 620, 172, theme.subtext, theme.panel2));
  EXPECT_TRUE(frameShowsText("<", 2, 4, 65, 172, theme.text, theme.panel2));
  EXPECT_TRUE(frameShowsText(">", 2, 4, 735, 172, theme.subtext, theme.panel2));
  // The row's call sign is normalised and cut to nine characters with a tilde, as the page draws
  // it.
  EXPECT_TRUE(frameShowsText(clipWithTilde(normalizeHamCallsign(heardList[8].callsign), 9), 2, 0, 50, 218,
                             theme.accent, theme.panel2));
}

TEST_F(SvxlinkPagesTest, HeardPageWithFiveRecordsShowsOneRowOnItsSecondPage) {
  loadNodePage();
  // Limiting the list to five records gives two pages, the second with only record 4.
  heardCount = 5;
  lastHeardPageIndex = 1;
  drawHeard();
  EXPECT_TRUE(frameShowsText("2/2", 2, 4, 620, 172, theme.subtext, theme.panel2));
  EXPECT_TRUE(frameShowsText("<", 2, 4, 65, 172, theme.text, theme.panel2));
  EXPECT_TRUE(frameShowsText(">", 2, 4, 735, 172, theme.subtext, theme.panel2));
  EXPECT_TRUE(frameShowsText("DK4RS", 2, 0, 50, 218, theme.accent, theme.panel2));
  EXPECT_TRUE(frameShowsText("Worldwide", 2, 0, 245, 218, theme.warn, theme.panel2));
  // Below the single row, the 720x40 area from y 268 is all plain panel, so no second row was
  // drawn.
  EXPECT_EQ(countColorIn(40, 268, 720, 40, theme.panel), 720 * 40) << "no second row";
}

// With no traffic, the status box shows SVXLINK, the page count shows "--", and both arrows are
// greyed.
TEST_F(SvxlinkPagesTest, HeardPageWithoutTraffic) {
  drawHeard();
  keepFrame("svxlink_heard_empty");
  EXPECT_TRUE(frameShowsText("Tap rows for details", 2, 0, 40, 128, theme.subtext, theme.panel));
  EXPECT_TRUE(frameShowsText("SVXLINK", 2, 4, 323, 172, theme.warn, theme.panel2));
  EXPECT_TRUE(frameShowsText("--", 2, 4, 620, 172, theme.subtext, theme.panel2));
  EXPECT_TRUE(frameShowsText("<", 2, 4, 65, 172, theme.subtext, theme.panel2));
  EXPECT_TRUE(frameShowsText(">", 2, 4, 735, 172, theme.subtext, theme.panel2));
  EXPECT_TRUE(frameShowsText("No SVXLink traffic yet", 2, 0, 45, 236, theme.subtext, theme.panel));
}

TEST_F(SvxlinkPagesTest, HeardRowsCutLongTextsWithinTheirColumns) {
  loadNodePage();
  heardList[0].callsign = "DL1QRLXYZ1234567";
  heardList[0].targetName = "Sachsen-Anhalt Regional Sammelruf Nord und Sued";
  // The time with milliseconds is on the second row, y 274, which uses the odd row colour.
  heardList[1].timeUtc = "2024-05-03 18:41:07.125";
  svxlinkReflectorStatus = "Connected to SVXRef-DE via 44.149.1.2";
  for (bool scrolling : {true, false}) {
    SCOPED_TRACE(scrolling ? "scrolling" : "cut with ~");
    cfg.scrollingTextEnabled = scrolling;
    // The clock is fixed for both modes, so the full draw and the tick scroll to the same place.
    testClockSet(230 * 3);
    drawHeard();
    // Cut where each box is full: 183 pixels for the call, 155 for the time, 395 for the reflector.
    EXPECT_TRUE(frameShowsText("DL1QRLXYZ12345~", 2, 0, 50, 218, theme.accent, theme.panel2));
    EXPECT_TRUE(frameShowsText("18:41:07.125", 2, 0, 595, 274, theme.subtext, mix565(theme.panel2, theme.bg, 0.18f)));
    EXPECT_TRUE(frameShowsText("Connected to SVXRef-DE via 44.1~", 2, 4, 323, 172, theme.warn, theme.panel2));
    // The gaps before the target column (x 233) and the time column (x 575) must hold no text from
    // the column to their left.
    EXPECT_EQ(countColorIn(233, 208, 12, 48, theme.accent), 0) << "call ran into the target column";
    EXPECT_EQ(countColorIn(575, 208, 20, 48, theme.warn), 0) << "target ran into the time column";
    // The marquee tick draws the same row targets as the full draw.
    const std::vector<uint32_t> full = frameCopy();
    // The heard page's tick redraws the row texts; the frame must stay exactly as the full draw
    // left it.
    ASSERT_TRUE(redrawSvxlinkHeardScrollingTextAreas());
    EXPECT_EQ(firstDifference(full), "");
  }
}

}  // namespace
