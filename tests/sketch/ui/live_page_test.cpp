// The hotspot live page as the user sees it, read back from the headless frame.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "dashboard_server.h"
#include "manual_clock.h"
#include "sources/heard_parse.h"
#include "sources/html_text.h"
#include "sources/pistar_status.h"
#include "sources/target_labels.h"
#include "state/status_helpers.h"
#include "state/text_helpers.h"
#include "ui/live_page.h"
#include "ui/redraw.h"
#include "ui/widgets.h"
#include "ui_fixture.h"

namespace {

// Checks the hotspot live page and its helpers. SetUp sets the fake clock to 100000 and clears
// mode statuses, hotspot status, RX and TX frequencies and the live and per-slot DMR records,
// giving fixed current frequencies. Each test then builds the state it needs in the globals, draws
// with drawLivePage or a single panel function, and reads the frame. goLive makes a record live by
// stamping it with the current clock, and it stays live until cfg.callsignHoldMs has passed; tests
// cross that limit by advancing the clock or backdating the stamp. needleLevel reads the signal
// meter from its red pixels, while compactRssiValue, liveStatusText and the frequency formatters
// are checked directly against tables. Tests that parse status fixtures or change the backend
// reset the dashboard marks and the backend at their end.
class LivePageTest : public UiFrameTest {
protected:
  void SetUp() override {
    UiFrameTest::SetUp();
    testClockSet(100000);
    resetModeStatuses();
    hotspotStatusText = "";
    hotspotRxFreq = "";
    hotspotTxFreq = "";
    currentRxFreq = "438.8000";
    currentTxFreq = "430.8000";
    dmrTs1LiveRecord = HeardRecord();
    dmrTs2LiveRecord = HeardRecord();
    dmrTs1LiveRecordMillis = 0;
    dmrTs2LiveRecordMillis = 0;
    liveRecord = HeardRecord();
    footerText = "Dashboard OK";
  }

  // A complete live DMR record on timeslot 2 with RSSI -85, which puts the meter at level 6.
  static HeardRecord dmrStation() {
    HeardRecord r = heard("DL1ABC", "2024-05-01 13:45:10", "DMR");
    r.name = "Hans";
    r.targetName = "Germany";
    r.timeslot = "2";
    r.rssi = "-85";
    r.ber = "0.5";
    r.loss = "1%";
    return r;
  }

  static void goLive(const HeardRecord& r) {
    liveRecord = r;
    // Stamping with the current clock makes the record count as live for the next
    // cfg.callsignHoldMs milliseconds.
    liveRecordMillis = millis();
  }

  // Reads the meter as a user would: the needle's tip is the red pixel farthest
  // from the hub, and its angle gives the level 0 to 9.
  static int needleLevel() {
    // The hub is at (510, 168); the scan covers the upper half of a 50 px square around it, where
    // the needle swings.
    const int cx = 510, cy = 168;
    double best = 0;
    int bx = cx, by = cy;
    for (int y = cy - 50; y <= cy; ++y) {
      for (int x = cx - 50; x <= cx + 50; ++x) {
        if (!pixelIs(x, y, theme.bad)) continue;
        const double d = std::hypot(x - cx, y - cy);
        if (d > best) {
          best = d;
          bx = x;
          by = y;
        }
      }
    }
    // No red pixel 10 px or more from the hub means no needle was found, reported as -1.
    if (best < 10) return -1;
    // y is flipped (screen rows grow downward), so the angle is counter-clockwise from the
    // right-hand horizontal.
    const double angle = std::atan2(cy - by, bx - cx);
    // Level 0 points left (angle pi) and each level turns 0.85 pi / 9 clockwise; e.g. a vertical
    // needle (pi/2) gives 0.5 / 0.85 * 9 = 5.29, read as 5.
    return static_cast<int>(std::lround((M_PI - angle) / (0.85 * M_PI) * 9));
  }
};

// A mode button's label and centre point, as drawn with datum 4 (centred).
struct ButtonSpot {
  const char* label;
  int cx, cy;
};
// Two columns at x 112 and 302, rows 48 px apart from y 96.
const ButtonSpot kButtons[] = {{"DMR", 112, 96},   {"DSTAR", 302, 96}, {"YSF", 112, 144},
                               {"P25", 302, 144},  {"NXDN", 112, 192}, {"POCSAG", 302, 192}};

TEST_F(LivePageTest, IdlePageShowsModesNoStationAndTheFrequencies) {
  // DMR with both flags set draws green, DSTAR with its second flag cleared draws red, and the
  // modes left reset draw in the border colour.
  modeDMR = {true, true};
  modeDSTAR = {true, false};
  drawLivePage();
  keepFrame("live_idle");

  const uint16_t colours[] = {theme.good, theme.bad, theme.border, theme.border, theme.border, theme.border};
  for (int i = 0; i < 6; ++i) {
    EXPECT_TRUE(frameShowsText(kButtons[i].label, 2, 4, kButtons[i].cx, kButtons[i].cy, colours[i], theme.panel2));
  }
  // With no live station the caller line is "-" in font 4.
  EXPECT_TRUE(frameShowsText("-", 4, 3, 149, 264, theme.text, theme.panel2));
  EXPECT_TRUE(frameShowsText("MMDVM IDLE", 2, 3, 65, 328, theme.text, theme.panel2));
  EXPECT_TRUE(frameShowsText("-", 2, 3, 427, 328, theme.text, theme.panel2));
  EXPECT_TRUE(frameShowsText("QUALITY", 1, 4, 510, 104, theme.text, theme.panel2));
  const char* rows[] = {"RSSI", "BER", "LOSS"};
  for (int k = 0; k < 3; ++k) {
    EXPECT_TRUE(frameShowsText(rows[k], 1, 3, 618, 114 + 32 * k, theme.warn, theme.panel));
    EXPECT_TRUE(frameShowsText("-", 1, 5, 742, 114 + 32 * k, theme.text, theme.panel));
  }
  // With no RSSI and no live station the needle rests at level 1.
  EXPECT_EQ(needleLevel(), 1);
  EXPECT_TRUE(frameShowsText("TX", 2, 3, 45, 404, theme.warn, theme.panel2));
  EXPECT_TRUE(frameShowsText("430.800.000", 2, 3, 100, 404, theme.good, theme.panel2));
  EXPECT_TRUE(frameShowsText("RX", 2, 3, 535, 404, theme.warn, theme.panel2));
  EXPECT_TRUE(frameShowsText("438.800.000", 2, 3, 590, 404, theme.good, theme.panel2));
  EXPECT_TRUE(frameShowsText("ACTIONS", 2, 4, 400, 404, theme.subtext, theme.panel2));
  EXPECT_TRUE(frameShowsText("LIVE", 2, 4, 82, 36, kWhite, theme.tabActive));
  EXPECT_TRUE(frameShowsText("Dashboard OK", 2, 0, 10, 452, theme.subtext, theme.panel2));
  // The page clears nothing itself: the gaps between its panels stay as they were.
  EXPECT_TRUE(pixelIs(10, 300, kUntouched));
}

TEST_F(LivePageTest, LiveDmrStationLightsItsModeAndFillsPanelAndMeter) {
  const HeardRecord r = dmrStation();
  hotspotStatusText = "listening";
  goLive(r);
  drawLivePage();
  keepFrame("live_dmr");

  // The live mode's button uses warn rather than good, with a border lightened toward white at x
  // 25; DSTAR's border at 215 stays plain.
  EXPECT_TRUE(frameShowsText("DMR", 2, 4, 112, 96, theme.warn, theme.panel2));
  EXPECT_TRUE(pixelIs(25, 96, mix565(theme.warn, kWhite, 0.2f)));  // lit border
  EXPECT_TRUE(pixelIs(215, 96, theme.border));
  EXPECT_TRUE(frameShowsText("DL1ABC - Hans", 4, 3, 149, 264, theme.warn, theme.panel2));
  // While the station is live, the lowercase dashboard text "listening" gives way to the mode and
  // slot, in the good colour.
  EXPECT_TRUE(frameShowsText("Mode: DMR TS2", 2, 3, 65, 328, theme.good, theme.panel2));
  EXPECT_TRUE(frameShowsText(resolveTargetDisplay(r), 2, 3, 427, 328, theme.text, theme.panel2));
  EXPECT_TRUE(frameShowsText("-85 dBm", 1, 5, 742, 114, theme.text, theme.panel));
  // BER goes through prettyMetricValue with a "%" unit, so the expectation uses the same helper.
  EXPECT_TRUE(frameShowsText(prettyMetricValue("0.5", "%", false), 1, 5, 742, 146, theme.text, theme.panel));
  EXPECT_TRUE(frameShowsText("1%", 1, 5, 742, 178, theme.text, theme.panel));
  EXPECT_EQ(needleLevel(), 6);

  // After the hold time the same record no longer counts as live.
  testClockAdvance(cfg.callsignHoldMs + 1);
  drawLivePage();
  EXPECT_TRUE(frameShowsText("-", 4, 3, 149, 264, theme.text, theme.panel2));
  EXPECT_TRUE(frameShowsText("Listening", 2, 3, 65, 328, theme.text, theme.panel2));
  EXPECT_EQ(needleLevel(), 1);
}

TEST_F(LivePageTest, MeterLevelFollowsTheRssiText) {
  struct Case {
    const char* rssi;
    int level;
    const char* shown;
  };
  // Pairs raw RSSI text with the meter level and the text shown; the level stays within 0 to 9,
  // e.g. "-130" and "-200" both read 0, "0" and "-60" both read 9, and empty text shows "-" at
  // level 8.
  const Case cases[] = {{"-85", 6, "-85 dBm"},        {"S7 (-97 dBm)", 8, "-97 dBm"}, {"0", 9, "0 dBm"},
                        {"-130", 0, "-130 dBm"},      {"-200", 0, "-200 dBm"},        {"-60", 9, "-60 dBm"},
                        {"", 8, "-"},                 {"S9+10 (-63 dBm)", 8, "-63 dBm"}, {"-70 dBm", 9, "-70 dBm"}};
  for (const Case& c : cases) {
    HeardRecord r = dmrStation();
    r.rssi = c.rssi;
    goLive(r);
    // Repainting each case keeps red pixels from the previous needle out of the reading.
    tft.fillScreen(kUntouched);
    drawLivePage();
    EXPECT_EQ(needleLevel(), c.level) << c.rssi;
    EXPECT_TRUE(frameShowsText(c.shown, 1, 5, 742, 114, theme.text, theme.panel)) << c.rssi;
  }
}

TEST_F(LivePageTest, CompactRssiPrefersTheDbmInsideBrackets) {
  struct Case {
    const char* in;
    const char* out;
  };
  // dBm inside brackets wins, text already ending in dBm is kept, other text gets " dBm" added,
  // blanks, "NaN" and "null" give "-", and an unclosed bracket is left as it is.
  const Case cases[] = {{"-85", "-85 dBm"},     {"S9+10 (-63 dBm)", "-63 dBm"}, {"-63 dBm", "-63 dBm"},
                        {"S9 (strong)", "S9 (strong) dBm"}, {" n/a ", "-"},      {"NaN", "-"},
                        {"null", "-"},          {"", "-"},                      {"(-70 dBm", "(-70 dBm"}};
  for (const Case& c : cases) EXPECT_EQ(compactRssiValue(c.in), String(c.out)) << c.in;
}

TEST_F(LivePageTest, StatusLineRules) {
  struct Case {
    const char* dashboard;
    bool active;
    const char* mode;
    const char* slot;
    const char* shown;
  };
  // Without dashboard text, an inactive record reads MMDVM IDLE, an active one without mode RX
  // ACTIVE, and with a mode "Mode: X" plus " TS" and the slot when set. "listening" in any case
  // yields to the mode while active and reads "Listening" otherwise, and any other dashboard text
  // is shown trimmed.
  const Case cases[] = {
      {"", false, "", "", "MMDVM IDLE"},
      {"", true, "", "", "RX ACTIVE"},
      {"", true, "DMR", "2", "Mode: DMR TS2"},
      {"LISTENING", true, "DMR", "1", "Mode: DMR TS1"},
      {"Listening", true, "YSF", "", "Mode: YSF"},
      {"listening", false, "DMR", "2", "Listening"},
      {"listening", true, "", "", "Listening"},
      {" TX DMR Slot 2 ", true, "DMR", "2", "TX DMR Slot 2"},  // the dashboard's own text wins
      {"Not Connected", false, "", "", "Not Connected"},
  };
  for (const Case& c : cases) {
    hotspotStatusText = c.dashboard;
    HeardRecord r;
    r.mode = c.mode;
    r.timeslot = c.slot;
    EXPECT_EQ(liveStatusText(c.active, r), String(c.shown)) << c.dashboard << "/" << c.mode;
  }
}

// A dashboard that stops answering is not shown as healthy: the status box
// says so after one failed poll, and the first answer puts its own text back.
// An HTTP error is an answer: it names itself, and stands until that page
// answers well, while the other page's answers keep coming.
TEST_F(LivePageTest, StatusBoxTellsWhenTheDashboardDoesNotAnswer) {
  // A fresh diagnostics state so no earlier page answer counts.
  diagnosticsState = DiagnosticsState();
  ++dataSourceGeneration;  // no page of this source has answered yet
  hotspotStatusText = "Listening";
  modeDMR.known = modeDMR.enabled = true;
  drawLivePage();
  EXPECT_TRUE(frameShowsText("Listening", 2, 3, 65, 328, theme.text, theme.panel2));

  struct Case {
    DashboardPage page;
    int code;  // an HTTP status, or a transport code (-2 no answer, -1 never began)
    const char* shown;
  };
  const DashboardPage heard = DASHBOARD_HEARD_PAGE;
  const DashboardPage status = DASHBOARD_STATUS_PAGE;
  const Case cases[] = {
      {heard, -2, "Dashboard not answering"},  // connection refused or timed out
      {status, 200, "Listening"},              // any page's answer: the host is back
      {heard, 503, "Dashboard HTTP 503"},
      {status, 200, "Dashboard HTTP 503"},  // the heard page's error stands
      {status, -2, "Dashboard not answering"},
      {status, 200, "Dashboard HTTP 503"},
      {heard, 200, "Listening"},  // it answered, whether or not the page could be read
      {status, 404, "Dashboard HTTP 404"},
      {heard, -1, "Dashboard not answering"},
      {status, 302, "Listening"},  // a redirect is no error of the dashboard's
  };
  for (const Case& c : cases) {
    const String before = dashboardTroubleText();
    uiDirty = false;
    // Codes of 100 and over count as answers; -2 and -1 are no answer.
    noteDashboardPageAnswer(c.page, c.code >= 100, c.code);
    // uiDirty is set only when the trouble text changes, e.g. a second 200 from the status page
    // while the heard page's 503 stands sets nothing.
    EXPECT_EQ(uiDirty, before != dashboardTroubleText()) << c.code << ": a change asks for a redraw";
    drawLivePage();
    // A dashboard that fails is never shown in the colour of a healthy one.
    const uint16_t colour = String(c.shown).startsWith("Dashboard") ? theme.bad : theme.text;
    EXPECT_TRUE(frameShowsText(c.shown, 2, 3, 65, 328, colour, theme.panel2))
        << static_cast<int>(c.page) << " " << c.code;
  }
  // Another source (or settings loaded again): the old pages' errors are not its own.
  ++dataSourceGeneration;
  // A new generation drops all earlier trouble, so the status box shows the dashboard's own text
  // again.
  EXPECT_EQ(dashboardTroubleText(), "");
  drawLivePage();
  EXPECT_TRUE(frameShowsText("Listening", 2, 3, 65, 328, theme.text, theme.panel2));
}

// A stopped or offline hotspot says so in the failure colour, with nothing
// live and no mode green; a failed network leaves its mode in a colour of its
// own and its reason follows the radio state while no station is live.
TEST_F(LivePageTest, AHotspotThatIsDownOrWhoseNetworkFailedIsNotShownWorking) {
  struct Case {
    const char* backend;
    const char* page;
    const char* state;
    const char* note;
    uint16_t stateColour;
    uint16_t dmrColour;
  };
  // A bad state colour marks a hotspot that is down; a tx-coloured DMR button marks a failed DMR
  // network with the radio still up.
  const Case cases[] = {
      {"pistar", "pistar/status_modes_radio.html", "Listening DMR", "", theme.text, theme.good},
      {"pistar", "pistar/status_mmdvm_stopped.html", "MMDVM STOPPED",
       "DMR Net stopped, YSF Net stopped, POCSAG Net stopped", theme.bad, theme.bad},
      {"wpsd", "wpsd/status_pills_host_stopped.html", "MMDVM STOPPED", "DMRGateway stopped, YSFGateway stopped",
       theme.bad, theme.bad},
      // MMDVMHost not running, told only by the modes' own error pills.
      {"wpsd", "wpsd/status_pills_modes_error.html", "MMDVM STOPPED", "DMR Net stopped, YSF Net stopped", theme.bad,
       theme.bad},
      {"wpsd", "wpsd/status_divtable_offline.html", "OFFLINE", "", theme.bad, theme.bad},
      {"pistar", "pistar/status_dmr_net_login_failed.html", "Listening DMR", "DMR Net login failed, POCSAG Net stopped",
       theme.text, theme.tx},
      {"wpsd", "wpsd/status_pills_gateway_stopped.html", "MMDVM IDLE", "DMRGateway stopped", theme.text, theme.tx},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    cfg.backend = c.backend;
    resetModeStatuses();
    resetDashboardStatusMarks();
    hotspotStatusText = "";
    liveRecord = HeardRecord();
    ASSERT_TRUE(parseDashboardStatusHtml(String(dashboardFixture(c.page))));
    // A row that runs: live only while the hotspot is up.
    goLive(dmrStation());
    // Duration and quality fields are blanked, so the record keeps only its call, name, target,
    // time, mode and slot.
    liveRecord.duration = liveRecord.loss = liveRecord.ber = liveRecord.rssi = "";
    // The parsed radio state is noted so isLiveActive can turn down a fresh live record while the
    // hotspot is down.
    noteHotspotRadioState(hotspotStatusText);
    const bool down = c.stateColour == theme.bad;
    EXPECT_EQ(isLiveActive(), !down);
    if (!down) {
      // On the air, the DMR button is lit but a failed network still shows.
      drawLivePage();
      EXPECT_TRUE(
          frameShowsText("DMR", 2, 4, 112, 96, c.dmrColour == theme.good ? theme.warn : c.dmrColour, theme.panel2));
      // Backdated one ms past the hold, so the next draw shows the idle box with its note.
      liveRecordMillis = millis() - cfg.callsignHoldMs - 1;  // the station has left
    }
    drawLivePage();
    // &c - cases is the case index, 0 to 6, used in the frame's name.
    keepFrame(std::string("live_hotspot_state_") + std::to_string(&c - cases));
    const String note = c.note;
    // The status text is the state alone, or "state - note" when the page named stopped or failed
    // networks.
    EXPECT_EQ(liveStatusText(false, HeardRecord()), note.length() > 0 ? String(c.state) + " - " + note : c.state);
    // The state stands whole at the box's left in its colour; the note follows in the warning colour.
    EXPECT_TRUE(frameShowsText(note.length() > 0 ? String(c.state) + " - " : String(c.state), 2, 3, 65, 328,
                               c.stateColour, theme.panel2));
    // Warning pixels appear in the status box exactly when there is a note, and green ones never.
    EXPECT_EQ(countColorIn(45, 304, 347, 48, theme.warn) > 0, note.length() > 0);
    EXPECT_EQ(countColorIn(45, 304, 347, 48, theme.good), 0);
    EXPECT_TRUE(frameShowsText("DMR", 2, 4, 112, 96, c.dmrColour, theme.panel2));
    EXPECT_TRUE(frameShowsText("-", 4, 3, 149, 264, theme.text, theme.panel2)) << "nobody live";
  }
  resetDashboardStatusMarks();
  cfg.backend = "pistar";
}

// Pi-Star marks "POCSAG Net" red whenever the paging gateway is not running:
// the radio state still leads the status box, whole, in every frame of the
// marquee, and only the note scrolls beside it.
TEST_F(LivePageTest, TheStatusBoxLeadsWithTheRadioStateAndOnlyTheNoteScrolls) {
  struct Case {
    const char* page;
    const char* state;
    const char* note;
  };
  const Case cases[] = {
      {"pistar/status_listening_pocsag_net_stopped.html", "Listening", "POCSAG Net stopped"},
      {"pistar/status_tx_dmr_ts2_pocsag_net_stopped.html", "TX DMR Slot 2", "POCSAG Net stopped"},
      {"pistar/status_rx_dmr_pocsag_net_stopped.html", "RX DMR", "POCSAG Net stopped"},
      {"pistar/status_listening_ysf_pocsag_net_stopped.html", "Listening YSF", "POCSAG Net stopped"},
      {"pistar/status_dmr_net_login_failed.html", "Listening DMR", "DMR Net login failed, POCSAG Net stopped"},
      {"pistar/status_tx_dmr_ts2_networks_up.html", "TX DMR Slot 2", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    resetModeStatuses();
    resetDashboardStatusMarks();
    hotspotStatusText = "";
    ASSERT_TRUE(parseDashboardStatusHtml(String(dashboardFixture(c.page))));
    const String note = c.note;
    const String lead = note.length() > 0 ? String(c.state) + " - " : String(c.state);
    tft.setTextFont(2);
    // The note starts right after the lead text, which is drawn from x 65.
    const int noteX = 65 + tft.textWidth(lead);
    // The box text ends at 45 + 347 - 20 = 372, and the note is read in 12 px cells.
    const int cells = (45 + 347 - 20 - noteX) / 12;
    // The marquee loops the note, three spaces and the note again; the reading is compared in
    // capitals.
    String upper = note + "   " + note;
    upper.toUpperCase();
    bool sawNoteStart = false;
    // note.length() + 3 steps, one per SCROLL_TEXT_STEP_MS, run a whole cycle of note and gap.
    for (uint32_t step = 0; step < note.length() + 3; ++step) {
      testClockSet(100000 + step * SCROLL_TEXT_STEP_MS);
      if (step == 0) {
        drawLivePage();
      } else {
        // Later frames go through the scroll-only redraw, which must report that it drew.
        EXPECT_TRUE(redrawMmdvmLiveScrollingTextAreas());
      }
      // The lead stays whole at x 65 in every frame of the marquee.
      ASSERT_TRUE(frameShowsText(lead, 2, 3, 65, 328, theme.text, theme.panel2)) << "frame " << step;
      if (note.length() == 0) continue;
      const std::string shown = readGlyphs(noteX, 321, 2, theme.warn, cells);
      EXPECT_GE(upper.indexOf(shown.c_str()), 0) << "frame " << step << " reads \"" << shown << "\"";
      sawNoteStart = sawNoteStart || upper.startsWith(shown.c_str());
    }
    EXPECT_EQ(sawNoteStart, note.length() > 0) << "the marquee never brought the note round";
    // No note pixels in the 18 px past the box's text edge at 372.
    EXPECT_EQ(countColorIn(45 + 347 - 20, 310, 18, 36, theme.warn), 0) << "the note ran past its box";
  }
  resetDashboardStatusMarks();
}

// The network note is the idle box's: while a station is live the box shows
// the state alone, and the note comes back once the station has left.
TEST_F(LivePageTest, TheNetworkNoteStaysOutWhileAStationIsLive) {
  struct Case {
    const char* backend;
    const char* page;
    const char* liveState;
    const char* idleState;
    const char* note;
  };
  const Case cases[] = {
      {"pistar", "pistar/status_listening_ysf_pocsag_net_stopped.html", "Listening YSF", "Listening YSF",
       "POCSAG Net stopped"},
      {"wpsd", "wpsd/status_pills_gateway_stopped.html", "Mode: YSF", "MMDVM IDLE", "DMRGateway stopped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    cfg.backend = c.backend;
    resetModeStatuses();
    resetDashboardStatusMarks();
    hotspotStatusText = "";
    ASSERT_TRUE(parseDashboardStatusHtml(String(dashboardFixture(c.page))));
    goLive(heard("DL2YSF", "2024-05-01 13:45:10", "YSF"));
    drawLivePage();
    // Live, the box shows the state alone: the pistar page's dashboard text, or "Mode: YSF" for
    // the wpsd page, whose idle state is MMDVM IDLE.
    EXPECT_EQ(liveStatusText(true, liveRecord), c.liveState);
    EXPECT_TRUE(frameShowsText(c.liveState, 2, 3, 65, 328, theme.good, theme.panel2));
    EXPECT_EQ(countColorIn(45, 304, 347, 48, theme.warn), 0) << "a note beside a live station";

    // One ms past the hold the station has left and the note returns beside the idle state.
    liveRecordMillis = millis() - cfg.callsignHoldMs - 1;
    drawLivePage();
    EXPECT_TRUE(frameShowsText(String(c.idleState) + " - ", 2, 3, 65, 328, theme.text, theme.panel2));
    EXPECT_GT(countColorIn(45, 304, 347, 48, theme.warn), 0) << "the note did not come back: " << c.note;
  }
  resetDashboardStatusMarks();
  cfg.backend = "pistar";
}

// A long state leaves less room beside it: the note follows only where at
// least four of its characters fit, else the state stands alone, whole.
TEST_F(LivePageTest, TheNetworkNoteShowsOnlyWhereFourCharactersFitBesideTheState) {
  resetDashboardStatusMarks();
  ASSERT_TRUE(parseDashboardStatusHtml(String(dashboardFixture("pistar/status_listening_pocsag_net_stopped.html"))));
  tft.setTextFont(2);
  // The width of "M" in font 2 is the cell unit for counting characters of room.
  const int glyph = tft.textWidth("M");
  bool shownOnce = false;
  bool leftOutOnce = false;
  // States of "TX " and X's, 12 to 24 characters, push the note's room across the four-character
  // limit.
  for (int length = 12; length <= 24; ++length) {
    const String state(("TX " + std::string(length - 3, 'X')).c_str());
    hotspotStatusText = state;
    drawLivePage();
    tft.setTextFont(2);
    // Room in whole cells between the end of "state - " and the box text edge at 372.
    const int room = (45 + 347 - 20 - 65 - tft.textWidth(state + " - ")) / glyph;
    const bool noteShown = countColorIn(45, 304, 347, 48, theme.warn) > 0;
    EXPECT_EQ(noteShown, room >= 4) << "\"" << state.c_str() << "\" leaves room for " << room;
    EXPECT_TRUE(frameShowsText(noteShown ? state + " - " : state, 2, 3, 65, 328, theme.text, theme.panel2))
        << state.c_str();
    shownOnce = shownOnce || noteShown;
    leftOutOnce = leftOutOnce || !noteShown;
  }
  // Seeing both outcomes shows the tested lengths lie on both sides of the limit.
  EXPECT_TRUE(shownOnce && leftOutOnce) << "the states never crossed the limit";
  resetDashboardStatusMarks();
}

TEST_F(LivePageTest, FrequencyTexts) {
  struct Case {
    const char* in;
    const char* digits;
    const char* full;
    const char* shortForm;
  };
  // Digits are in Hz, and the full form groups them in threes. "438,800 MHz" reads the comma as a
  // decimal point, "1296.000" keeps only nine digits (129600000), and text with no decimal point
  // ("4388") gets no digits and is shown as given. The short form keeps 8 characters.
  const Case cases[] = {
      {"438.8000", "438800000", "438.800.000", "438.8000"},
      {"438,800 MHz", "438800000", "438.800.000", "438.8000"},
      {" 430.8125 mhz", "430812500", "430.812.500", "430.8125"},
      {"1296.000", "129600000", "129.600.000", "129.6000"},
      {"4388", "", "4388", "4388"},
      {"Auto", "", "Auto", "Auto"},
      {"438.8 MHz (DMR)", "", "438.8 MHz (DMR)", "438.8 MH"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(frequencyDigitsHzForDisplay(c.in), String(c.digits)) << c.in;
    EXPECT_EQ(formatFrequencyForBox(c.in, true), String(c.full)) << c.in;
    EXPECT_EQ(formatFrequencyForBox(c.in, false), String(c.shortForm)) << c.in;
  }
}

TEST_F(LivePageTest, FrequencyBoxesFallBackByBackend) {
  struct Case {
    const char* backend;
    const char* hotspotRx;
    const char* currentRx;
    const char* rxShown;
    const char* txShown;
  };
  // Pi-Star with nothing reported shows "Auto"; an RX reported by the hotspot is used without a
  // TX; otherwise the current RX and TX are used; over-long text is cut to fit with "~".
  const Case cases[] = {
      {"WPSD", "", "", "Auto", "Auto"},
      {"Pi-Star", "", "", "Auto", "Auto"},  // never a frequency the hotspot did not report
      {"Pi-Star", "439.5125", "", "439.512.500", "Auto"},
      {"Pi-Star", "", "433.4500", "433.450.000", "430.800.000"},
      {"Pi-Star", "a very long frequency text", "", "a very long f~", "Auto"},
  };
  for (const Case& c : cases) {
    cfg.backend = c.backend;
    hotspotRxFreq = c.hotspotRx;
    currentRxFreq = c.currentRx;
    // A TX frequency is set only in the case with a current RX.
    currentTxFreq = c.currentRx[0] ? "430.8000" : "";
    tft.fillScreen(kUntouched);
    drawLivePage();
    EXPECT_TRUE(frameShowsText(c.rxShown, 2, 3, 590, 404, theme.good, theme.panel2)) << c.backend << c.hotspotRx;
    EXPECT_TRUE(frameShowsText(c.txShown, 2, 3, 100, 404, theme.good, theme.panel2)) << c.backend;
  }
}

TEST_F(LivePageTest, BothDmrSlotsLiveShowTheTwoSlotPanel) {
  HeardRecord ts1 = heard("dl1abc", "13:00:00", "DMR");
  ts1.target = "TG 91";
  HeardRecord ts2 = heard("PA3XYZVERYLONG", "13:00:01", "DMR");
  ts2.target = "TG 262";
  ts2.targetName = "A name far too long to show";
  dmrTs1LiveRecord = ts1;
  dmrTs2LiveRecord = ts2;
  dmrTs1LiveRecordMillis = millis();
  dmrTs2LiveRecordMillis = millis();
  goLive(ts2);
  drawLivePage();
  keepFrame("live_two_slots");

  // Live slot rows are filled with panel2 mixed 12% toward the live colour.
  const uint16_t liveFill = mix565(theme.panel2, theme.live, 0.12f);
  const int rowCentres[2] = {260, 324};
  const HeardRecord* recs[2] = {&ts1, &ts2};
  // The caller has 228 pixels up to the target column, the target 345 up to
  // 20 pixels inside the row: cut only when that is full.
  tft.setTextFont(2);
  for (int i = 0; i < 2; ++i) {
    const int y = rowCentres[i];
    EXPECT_TRUE(frameShowsText(i == 0 ? "TS1" : "TS2", 2, 3, 60, y, theme.warn, liveFill));
    // The target starts at x 395 and gets 345 px, to 740; the next check keeps 740 to 760 free of
    // its colour.
    EXPECT_TRUE(frameShowsText(fitTextInCurrentFont(resolveTargetDisplay(*recs[i]), 345), 2, 3, 395, y, theme.good,
                               liveFill));
    EXPECT_TRUE(pixelIs(40, y, theme.warn));  // live row border
    EXPECT_EQ(countColorIn(740, y - 7, 20, 14, theme.good), 0) << "the target stays inside its row";
  }
  // The lowercase caller "dl1abc" is drawn in capitals.
  EXPECT_TRUE(frameShowsText("DL1ABC", 2, 3, 155, 260, theme.text, liveFill));
  // The 14-letter call fits its 228 px whole.
  EXPECT_TRUE(frameShowsText("PA3XYZVERYLONG", 2, 3, 155, 324, theme.text, liveFill));
  EXPECT_TRUE(frameShowsText(resolveTargetDisplay(ts1), 2, 3, 395, 260, theme.good, liveFill)) << "whole";
  EXPECT_NE(fitTextInCurrentFont(resolveTargetDisplay(ts2), 345), resolveTargetDisplay(ts2)) << "cut";

  // One slot ages out: back to the single-station panel.
  dmrTs1LiveRecordMillis = millis() - cfg.callsignHoldMs - 1;
  tft.fillScreen(kUntouched);
  drawLivePage();
  EXPECT_FALSE(frameShowsText("TS1", 2, 3, 60, 260, theme.subtext, theme.panel2));
  EXPECT_TRUE(frameShowsText("PA3XYZVERYLONG", 4, 3, 149, 264, theme.warn, theme.panel2));
}

TEST_F(LivePageTest, IdleSlotRowReadsIdle) {
  // Only slot 2 is live, so drawing the slot panel directly shows TS1's row as idle: subtext
  // labels, "-" for target and a plain border.
  dmrTs2LiveRecord = heard("DL1ABC");
  dmrTs2LiveRecordMillis = millis();
  drawDmrTimeslotLivePanel(25, 224, 750, 136);
  EXPECT_TRUE(frameShowsText("TS1", 2, 3, 60, 260, theme.subtext, theme.panel2));
  EXPECT_TRUE(frameShowsText("Idle", 2, 3, 155, 260, theme.subtext, theme.panel2));
  EXPECT_TRUE(frameShowsText("-", 2, 3, 395, 260, theme.subtext, theme.panel2));
  EXPECT_TRUE(pixelIs(40, 260, theme.border));
}

TEST_F(LivePageTest, LongCallerLinesDropToSmallerFonts) {
  struct Case {
    String line;
    uint8_t font;
    int y;
    String shown;
  };
  const String forty(std::string(40, 'N').c_str());
  const String longer(std::string(120, 'N').c_str());
  const Case cases[] = {
      {"DL1ABC - Hans", 4, 264, "DL1ABC - Hans"},
      {forty, 2, 266, forty},                                          // 40 x 18 > 601, 40 x 12 fits
      {longer, 1, 270, String(std::string(99, 'N').c_str()) + "~"},  // font 1 holds 100 cells
  };
  for (const Case& c : cases) {
    tft.fillScreen(kUntouched);
    // The panel's font falls from 4 (18 px cells) to 2 (12 px) to 1 as the caller line grows
    // against its 601 px.
    drawLiveInfoPanel(25, 224, 750, 136, c.line, "status", "", "target", true);
    EXPECT_TRUE(frameShowsText(c.shown, c.font, 3, 149, c.y, theme.warn, theme.panel2)) << c.line.c_str();
  }
}

TEST_F(LivePageTest, LongStatusScrollsInItsBox) {
  hotspotStatusText = "A dashboard status text that is far too long for its box here";
  // 920 ms at the 230 ms step used here is four steps, dropping "A da" so the frame begins
  // "shboard status".
  testClockSet(230 * 4);
  drawLivePage();
  tft.setTextFont(2);
  // 307 px is the status text width from x 65 to 372.
  const String frame = scrollingTextFrameInCurrentFont(hotspotStatusText, 307);
  EXPECT_EQ(frame.indexOf("shboard status"), 0);  // four steps along
  EXPECT_TRUE(frameShowsText(frame, 2, 3, 65, 328, theme.text, theme.panel2));
  // The page marks that a scrolling frame is on screen.
  EXPECT_TRUE(scrollingTextActiveFrame);
  EXPECT_EQ(countColorIn(45 + 347 - 20, 310, 18, 36, theme.text), 0);  // never past its box
}

TEST_F(LivePageTest, DvswitchHasNoPocsagAndUsesItsOwnActions) {
  cfg.dvswitchEnabled = true;
  cfg.dvswitchHost = "127.0.0.1";
  currentWatchSource = WATCH_DVSWITCH;
  cfg.dvswitchActions[1].enabled = true;
  cfg.dvswitchActions[1].label = "Restart";
  cfg.dvswitchActions[1].command = "true";
  drawLivePage();
  keepFrame("live_dvswitch");
  EXPECT_TRUE(frameShowsText("NXDN", 2, 4, 112, 192, theme.border, theme.panel2));
  // The 175 x 40 area of the POCSAG button stays untouched: the DVSwitch page draws no POCSAG
  // button at all.
  EXPECT_EQ(countColorIn(215, 172, 175, 40, kUntouched), 175 * 40);
  // An enabled DVSwitch action lights ACTIONS in accent, where the idle hotspot page shows it in
  // subtext.
  EXPECT_TRUE(frameShowsText("ACTIONS", 2, 4, 400, 404, theme.accent, theme.panel2));
  EXPECT_TRUE(pixelIs(300, 404, theme.accent));
}

TEST_F(LivePageTest, OtherWatchSourcesDrawTheirOwnPage) {
  struct Case {
    const char* name;
    void (*arrange)();
  };
  const Case cases[] = {
      {"SvxLink", [] { cfg.svxlinkEnabled = true; cfg.svxlinkHost = "127.0.0.1"; currentWatchSource = WATCH_SVXLINK; }},
      {"APRS", [] { cfg.aprsEnabled = true; cfg.aprsApiKey = "k"; currentWatchSource = WATCH_APRS; }},
      {"weather", [] { cfg.weatherEnabled = true; currentWatchSource = WATCH_WEATHER; }},
      {"HamQSL", [] { cfg.hamqslEnabled = true; currentWatchSource = WATCH_HAMQSL; }},
      {"screen mirror", [] { cfg.screenMirrorEnabled = true; currentWatchSource = WATCH_SCREEN_MIRROR; }},
      {"ADS-B", [] { cfg.adsbEnabled = true; cfg.adsbHost = "127.0.0.1"; currentWatchSource = WATCH_ADSB; }},
  };
  for (const Case& c : cases) {
    // A fresh config per case leaves only the arranged source enabled.
    cfg = AppConfig();
    c.arrange();
    tft.fillScreen(kUntouched);
    drawLivePage();
    // No mode button with its idle border colour appears at any button spot.
    for (const ButtonSpot& b : kButtons)
      EXPECT_FALSE(frameShowsText(b.label, 2, 4, b.cx, b.cy, theme.border, theme.panel2)) << c.name;
    // Every one of these pages has panels of its own where the mode buttons stand; the
    // APRS and ADS-B pages name themselves there.
    if (String(c.name) == "APRS") {
      EXPECT_TRUE(frameShowsText("APRS LOCATION", 2, 0, 45, 92, theme.accent, theme.panel));
    } else if (String(c.name) == "ADS-B") {
      EXPECT_TRUE(frameShowsText("ADSB TRACKER", 2, 0, 45, 92, theme.accent, theme.panel));
    }
  }
}

TEST_F(LivePageTest, LiveHoldIsMeasuredAcrossTheClockWrap) {
  liveRecord = heard("DL1ABC");
  // 4096 ms before the 32-bit clock wraps, so the end of the hold falls past zero.
  liveRecordMillis = 0xFFFFF000u;
  testClockSet(liveRecordMillis + cfg.callsignHoldMs);  // wraps past zero
  // The hold is measured across the wrap: exactly callsignHoldMs elapsed still counts as live, one
  // ms more does not.
  EXPECT_TRUE(isLiveActive());
  testClockAdvance(1);
  EXPECT_FALSE(isLiveActive());
  // A record marked invalid is not live even at its own stamp.
  liveRecord.valid = false;
  testClockSet(liveRecordMillis);
  EXPECT_FALSE(isLiveActive());
}

TEST_F(LivePageTest, ButtonLabelsNameTheirModeStatus) {
  EXPECT_EQ(modeStatusFromTouchLabel("DMR"), &modeDMR);
  EXPECT_EQ(modeStatusFromTouchLabel("DSTAR"), &modeDSTAR);
  EXPECT_EQ(modeStatusFromTouchLabel("YSF"), &modeYSF);
  EXPECT_EQ(modeStatusFromTouchLabel("P25"), &modeP25);
  EXPECT_EQ(modeStatusFromTouchLabel("NXDN"), &modeNXDN);
  // POCSAG has no mode status, and lowercase labels match nothing.
  EXPECT_EQ(modeStatusFromTouchLabel("POCSAG"), nullptr);
  EXPECT_EQ(modeStatusFromTouchLabel("dmr"), nullptr);
}

}  // namespace
