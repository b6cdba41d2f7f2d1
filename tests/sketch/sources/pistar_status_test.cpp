// The Pi-Star and WPSD status scraper over the dashboard fixtures, and its
// cell readers on small snippets.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../state/state_fixture.h"
#include "cpu_cost.h"
#include "dashboard_server.h"
#include "sources/pistar_status.h"

namespace {

String fixture(const std::string& name) { return String(dashboardFixture(name)); }

// One letter per mode in the order DMR, D-Star, YSF, P25, NXDN, POCSAG:
// E enabled, W enabled but its network failed, D disabled, - not known.
std::string modeLetters() {
  std::string out;
  for (const ModeStatus* st : {&modeDMR, &modeDSTAR, &modeYSF, &modeP25, &modeNXDN, &modePOCSAG}) {
    out += !st->known ? '-' : !st->enabled ? 'D' : st->netFailed ? 'W' : 'E';
  }
  return out;
}

class StatusScraperTest : public SketchStateTest {
protected:
  void SetUp() override {
    SketchStateTest::SetUp();
    savedStatus_ = hotspotStatusText;
    resetModeStatuses();
    resetDashboardStatusMarks();
    hotspotRxFreq = "";
    hotspotTxFreq = "";
    hotspotStatusText = "";
    screensaverActive = false;
  }
  void TearDown() override {
    hotspotStatusText = savedStatus_;
    SketchStateTest::TearDown();
  }
  void useBackend(const char* backend) { cfg.backend = backend; }

private:
  String savedStatus_;
};

struct PageCase {
  const char* backend;
  const char* file;
  bool ok;
  const char* modes;
  const char* tx;
  const char* rx;
  const char* status;
};

TEST_F(StatusScraperTest, EachFixtureGivesItsModesFrequenciesAndStatus) {
  const std::vector<PageCase> cases = {
      {"pistar", "pistar/status_modes_radio.html", true, "EDEDDE", "438.800000", "431.200000", "Listening DMR"},
      // MMDVMHost stopped: the switched-on modes red, the Trx cell empty.
      {"pistar", "pistar/status_mmdvm_stopped.html", true, "DDDDDD", "438.800000", "431.200000", "MMDVM STOPPED"},
      {"pistar", "pistar/status_crlf_indented.html", true, "DEDEED", "439.412500", "430.812", "TX D-Star"},
      {"pistar", "pistar/status_truncated.html", true, "EDEDDE", "438.800000", "", "Listening DMR"},
      {"pistar", "pistar/status_huge.html", true, "EDEDDE", "438.800000", "431.200000", "Listening DMR"},
      {"pistar", "pistar/status_login.html", false, "------", "", "", ""},
      {"pistar", "pistar/status_error.html", false, "------", "", "", ""},
      {"pistar", "wpsd/status_pills_radio.html", false, "------", "", "", ""},
      {"wpsd", "wpsd/status_pills_radio.html", true, "EEDDED", "438.800000", "431.200000", "Listening"},
      {"wpsd", "wpsd/status_simplex_crlf.html", true, "EDE---", "438.800", "438.800", "Idle"},
      {"wpsd", "wpsd/status_truncated.html", true, "EEDDED", "", "", "Listening"},
      {"wpsd", "wpsd/status_huge.html", true, "EEDDED", "438.800000", "431.200000", "Listening"},
      {"wpsd", "wpsd/status_login.html", false, "------", "", "", ""},
      {"wpsd", "wpsd/status_error.html", false, "------", "", "", ""},
      {"wpsd", "pistar/status_modes_radio.html", false, "------", "", "", ""},
      // A yellow network cell is a refused login, a red one a stopped gateway.
      {"pistar", "pistar/status_dmr_net_login_failed.html", true, "WDEDDW", "438.800000", "431.200000",
       "Listening DMR"},
      // MMDVMHost's error pill: its switched-on modes do not run.
      {"wpsd", "wpsd/status_pills_host_stopped.html", true, "DDDDDD", "", "", "MMDVM STOPPED"},
      {"wpsd", "wpsd/status_pills_gateway_stopped.html", true, "WDEDDD", "", "", ""},
      // No MMDVMHost pill, but the switched-on modes' own pills in error: it does not run.
      {"wpsd", "wpsd/status_pills_modes_error.html", true, "DDDDDD", "", "", "MMDVM STOPPED"},
      // A red "POCSAG Net" (the paging gateway not running) leaves the radio's own word.
      {"pistar", "pistar/status_tx_dmr_ts2_pocsag_net_stopped.html", true, "EDEDDW", "438.800000", "431.200000",
       "TX DMR Slot 2"},
      {"pistar", "pistar/status_tx_dmr_ts2_networks_up.html", true, "EDEDDE", "438.800000", "431.200000",
       "TX DMR Slot 2"},
      // The older page: modes in division cells, "OFFLINE" in its error cell.
      {"wpsd", "wpsd/status_divtable_offline.html", true, "DDDDDD", "438.800000", "431.200000", "OFFLINE"},
      {"wpsd", "wpsd/radioinfo_idle.html", true, "------", "438.800000", "431.200000", "IDLE"},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(std::string(c.backend) + " reading " + c.file);
    resetModeStatuses();
    resetDashboardStatusMarks();
    hotspotTxFreq = hotspotRxFreq = hotspotStatusText = "";
    useBackend(c.backend);
    EXPECT_EQ(parseDashboardStatusHtml(fixture(c.file)), c.ok);
    EXPECT_EQ(modeLetters(), c.modes);
    EXPECT_EQ(hotspotTxFreq, c.tx);
    EXPECT_EQ(hotspotRxFreq, c.rx);
    EXPECT_EQ(hotspotStatusText, c.status);
  }
}

// A login or error page after a good poll keeps what was shown, but is no success.
TEST_F(StatusScraperTest, StaleValuesStayShownButDoNotMakeAFailedPageASuccess) {
  struct Case {
    const char* backend;
    const char* good;
    const char* modes;
    std::vector<const char*> bad;
  };
  const std::vector<Case> cases = {
      {"pistar", "pistar/status_modes_radio.html", "EDEDDE",
       {"pistar/status_login.html", "pistar/status_error.html", "wpsd/status_pills_radio.html"}},
      {"wpsd", "wpsd/status_pills_radio.html", "EEDDED",
       {"wpsd/status_login.html", "wpsd/status_error.html", "pistar/status_modes_radio.html"}},
  };
  for (const Case& c : cases) {
    useBackend(c.backend);
    resetModeStatuses();
    hotspotTxFreq = hotspotRxFreq = hotspotStatusText = "";
    ASSERT_TRUE(parseDashboardStatusHtml(fixture(c.good))) << c.good;
    const String tx = hotspotTxFreq, rx = hotspotRxFreq, status = hotspotStatusText;
    for (const char* bad : c.bad) {
      SCOPED_TRACE(std::string(c.backend) + " reading " + bad + " after " + c.good);
      EXPECT_FALSE(parseDashboardStatusHtml(fixture(bad)));
      EXPECT_EQ(modeLetters(), c.modes);
      EXPECT_EQ(hotspotTxFreq, tx);
      EXPECT_EQ(hotspotRxFreq, rx);
      EXPECT_EQ(hotspotStatusText, status);
    }
    EXPECT_FALSE(parseDashboardStatusHtml("")) << "an empty reply";
  }
}

TEST_F(StatusScraperTest, AFrequencyOrAModeOfThisPageAloneIsASuccess) {
  useBackend("pistar");
  ASSERT_TRUE(parseDashboardStatusHtml(fixture("pistar/status_modes_radio.html")));
  // Only a frequency: the modes of the earlier page stay.
  EXPECT_TRUE(parseDashboardStatusHtml("<tr><th>Rx</th><td>430.100 MHz</td></tr>"));
  EXPECT_EQ(modeLetters(), "EDEDDE");
  EXPECT_EQ(hotspotRxFreq, "430.100");
  EXPECT_EQ(hotspotTxFreq, "438.800000");
  // Only a mode: the set is rebuilt from this page, the frequencies stay.
  EXPECT_TRUE(parseDashboardStatusHtml("<td style=\"background:#0b0;\">YSF</td>"));
  EXPECT_EQ(modeLetters(), "--E---");
  EXPECT_EQ(hotspotRxFreq, "430.100");
}

TEST_F(StatusScraperTest, StatusTextWakesTheScreenAFrequencyOnlyRedraws) {
  useBackend("pistar");
  const String page = fixture("pistar/status_modes_radio.html");
  ASSERT_TRUE(parseDashboardStatusHtml(page));

  struct Step {
    const char* what;
    String page;
    bool redraw;
    bool wakes;
  };
  String newFreq = page;
  newFreq.replace("431.200000", "431.300000");
  String newStatus = newFreq;
  newStatus.replace("Listening DMR", "TX DMR Slot 2");
  String newMode = newStatus;
  newMode.replace("background:#606060; color:#b0b0b0;\">P25", "background:#0b0;\">P25");
  const std::vector<Step> steps = {
      {"same page again", page, false, false},
      {"frequency changed", newFreq, true, false},
      {"status text changed", newStatus, true, true},
      {"mode enabled", newMode, true, false},
      {"login page", fixture("pistar/status_login.html"), false, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    uiDirty = false;
    screensaverActive = true;
    parseDashboardStatusHtml(s.page);
    EXPECT_EQ(uiDirty, s.redraw);
    EXPECT_EQ(!screensaverActive, s.wakes);
  }
  EXPECT_EQ(modeLetters(), "EDEEDE");
}

// MMDVMHost stopping and starting again: the status line follows the page's
// colours, never the last Trx text of a host that is no longer running.
TEST_F(StatusScraperTest, AStoppedHostIsNotShownWorking) {
  useBackend("pistar");
  const String running = fixture("pistar/status_modes_radio.html");
  const String stopped = fixture("pistar/status_mmdvm_stopped.html");
  struct Step {
    const String* page;
    const char* modes;
    const char* status;
    bool stoppedSeen;
  };
  const std::vector<Step> steps = {
      {&running, "EDEDDE", "Listening DMR", false},
      {&stopped, "DDDDDD", "MMDVM STOPPED", true},
      {&running, "EDEDDE", "Listening DMR", false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.status);
    uiDirty = false;
    EXPECT_TRUE(parseDashboardStatusHtml(*s.page));
    EXPECT_EQ(modeLetters(), s.modes);
    EXPECT_EQ(hotspotStatusText, s.status);
    EXPECT_EQ(piStarHostStopped(*s.page), s.stoppedSeen);
    EXPECT_TRUE(uiDirty);
  }
  // Only the modes table tells: a red network cell is a network that is down.
  EXPECT_FALSE(piStarHostStopped("<td style=\"background:#0b0;\">DMR</td><td style=\"background:#b00;\">DMR Net</td>"));
}

// The status box names the networks the page marks failed, also those of a
// stopped host, whose modes do not run at all.
TEST_F(StatusScraperTest, FailedNetworksAreNamedWithTheirReason) {
  struct Case {
    const char* backend;
    const char* file;
    const char* reasons;
  };
  const std::vector<Case> cases = {
      {"pistar", "pistar/status_dmr_net_login_failed.html", "DMR Net login failed, POCSAG Net stopped"},
      {"pistar", "pistar/status_modes_radio.html", ""},
      {"pistar", "pistar/status_mmdvm_stopped.html", "DMR Net stopped, YSF Net stopped, POCSAG Net stopped"},
      {"pistar", "pistar/status_listening_pocsag_net_stopped.html", "POCSAG Net stopped"},
      {"wpsd", "wpsd/status_pills_gateway_stopped.html", "DMRGateway stopped"},
      {"wpsd", "wpsd/status_pills_host_stopped.html", "DMRGateway stopped, YSFGateway stopped"},
      {"wpsd", "wpsd/status_pills_modes_error.html", "DMR Net stopped, YSF Net stopped"},
      {"wpsd", "wpsd/status_pills_radio.html", ""},
      // A megabyte of the same error pill names its gateway once.
      {"wpsd", "wpsd/status_pills_gateway_error_huge.html", "DMRGateway stopped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    useBackend(c.backend);
    resetDashboardStatusMarks();
    hotspotStatusText = "";
    ASSERT_TRUE(parseDashboardStatusHtml(fixture(c.file)));
    EXPECT_EQ(hotspotNetworkProblemText(), c.reasons);
  }
  // The reason of an earlier page does not outlive a page whose networks work.
  useBackend("pistar");
  ASSERT_TRUE(parseDashboardStatusHtml(fixture("pistar/status_dmr_net_login_failed.html")));
  ASSERT_TRUE(parseDashboardStatusHtml(fixture("pistar/status_modes_radio.html")));
  EXPECT_EQ(hotspotNetworkProblemText(), "");
  EXPECT_EQ(modeLetters(), "EDEDDE");
  // A page without network marks (WPSD's radio page) keeps the reason of the page that had them.
  useBackend("wpsd");
  ASSERT_TRUE(parseDashboardStatusHtml(fixture("wpsd/status_pills_gateway_stopped.html")));
  ASSERT_TRUE(parseDashboardStatusHtml(fixture("wpsd/radioinfo_idle.html")));
  EXPECT_EQ(hotspotNetworkProblemText(), "DMRGateway stopped");
  resetDashboardStatusMarks();
  EXPECT_EQ(hotspotNetworkProblemText(), "");
}

// A page naming more failed gateways than any hotspot runs makes a note of
// the first 32, each once, not one thousands of entries long. The reasons are
// kept apart until the note joins them, so a label that holds ", " is one
// reason: named once however often, and counted once towards the 32.
TEST_F(StatusScraperTest, TheNetworkNoteNamesEachReasonOnceAndAtMostThirtyTwo) {
  useBackend("wpsd");
  const std::string page = dashboardFixture("wpsd/status_pills_gateway_stopped.html");
  const std::string dmrGateway = "<span>DMRGateway</span></div>";
  const size_t at = page.find(dmrGateway) + dmrGateway.size();
  ASSERT_GT(at, dmrGateway.size());
  const auto errorPill = [](const std::string& label) {
    return "\n<div class='status-pill error'><span>" + label + "</span></div>";
  };
  struct Case {
    const char* what;
    std::vector<std::string> labels;  // pills added after the page's own DMRGateway pill
    int rounds;
    std::vector<std::string> reasons;  // the note's, after the page's own "DMRGateway stopped"
  };
  std::vector<Case> cases = {
      {"40 gateways, three times", {}, 3, {}},
      {"a label holding a comma, three times", {"DMRGateway, DMR"}, 3, {"DMRGateway, DMR stopped"}},
      {"40 labels holding a comma", {}, 1, {}},
  };
  for (int n = 1; n <= 40; ++n) {
    cases[0].labels.push_back("DMRGateway" + std::to_string(n));
    cases[2].labels.push_back("DMRGateway, DMR" + std::to_string(n));
    if (n <= 31) cases[0].reasons.push_back("DMRGateway" + std::to_string(n) + " stopped");
    if (n <= 31) cases[2].reasons.push_back("DMRGateway, DMR" + std::to_string(n) + " stopped");
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string pills;
    for (int round = 0; round < c.rounds; ++round) {
      for (const std::string& label : c.labels) pills += errorPill(label);
    }
    resetDashboardStatusMarks();
    ASSERT_TRUE(parseDashboardStatusHtml(String(page.substr(0, at) + pills + page.substr(at))));
    std::string expected = "DMRGateway stopped";
    for (const std::string& reason : c.reasons) expected += ", " + reason;
    EXPECT_EQ(hotspotNetworkProblemText(), String(expected));
  }
  resetDashboardStatusMarks();
}

// WPSD's poll reads its status page, then its radio page: the radio page's
// "IDLE" of a stopped MMDVMHost is its last word, not the host's state.
TEST_F(StatusScraperTest, WpsdWithItsHostStoppedStaysStoppedAcrossItsRadioPage) {
  useBackend("wpsd");
  struct Step {
    const char* file;
    bool radioPage;  // read second in its poll, after the status page
    const char* modes;
    const char* status;
  };
  const std::vector<Step> steps = {
      {"wpsd/status_pills_radio.html", false, "EEDDED", ""},
      {"wpsd/radioinfo_idle.html", true, "EEDDED", "IDLE"},
      {"wpsd/status_pills_host_stopped.html", false, "DDDDDD", "MMDVM STOPPED"},
      {"wpsd/radioinfo_idle.html", true, "DDDDDD", "MMDVM STOPPED"},
      // Only the modes' own pills say it: stopped still.
      {"wpsd/status_pills_modes_error.html", false, "DDDDDD", "MMDVM STOPPED"},
      {"wpsd/radioinfo_idle.html", true, "DDDDDD", "MMDVM STOPPED"},
      // Running again: the stopped word was the pills', not the radio page's.
      {"wpsd/status_pills_gateway_stopped.html", false, "WDEDDD", ""},
      {"wpsd/radioinfo_idle.html", true, "WDEDDD", "IDLE"},
      // The older radio page says OFFLINE in its error cell, poll after poll;
      // the status page's own radio cell does not speak over it.
      {"wpsd/status_pills_radio.html", false, "EEDDED", "IDLE"},
      {"wpsd/status_divtable_offline.html", true, "DDDDDD", "OFFLINE"},
      {"wpsd/status_pills_radio.html", false, "DDDDDD", "OFFLINE"},
      {"wpsd/status_divtable_offline.html", true, "DDDDDD", "OFFLINE"},
      // Both pages down: the status page's stopped host stays the word, poll after poll.
      {"wpsd/status_pills_modes_error.html", false, "DDDDDD", "MMDVM STOPPED"},
      {"wpsd/status_divtable_offline.html", true, "DDDDDD", "MMDVM STOPPED"},
      {"wpsd/status_pills_modes_error.html", false, "DDDDDD", "MMDVM STOPPED"},
      {"wpsd/status_divtable_offline.html", true, "DDDDDD", "MMDVM STOPPED"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.file);
    EXPECT_TRUE(parseDashboardStatusHtml(fixture(s.file), s.radioPage ? STATUS_PAGE_RADIO : STATUS_PAGE_BEFORE_RADIO));
    EXPECT_EQ(hotspotStatusText, s.status);
    EXPECT_EQ(modeLetters(), s.modes);
  }
}

TEST(StatusCells, PiStarModeCell) {
  struct Case {
    const char* html;
    const char* want;  // E, D, or "-" for left unchanged
  };
  const std::vector<Case> cases = {
      {"<td style=\"background:#0b0;\">DMR</td>", "E"},
      {"<td style=\"background:#606060;\">DMR</td>", "D"},
      {"<td style=\"background:#b00; color:#500;\">DMR</td>", "D"},  // on, but MMDVMHost stopped
      {"<td style=\"background:#b00\">DMR</td>", "D"},
      {"<td style=\"background:#b00b00;\">DMR</td>", "E"},  // another colour that starts alike
      {"<td aria-disabled=\"true\">DMR</td>", "D"},
      {"<td class=\"x\">DMR Net</td>", "-"},
      {"<th>DMR</th>", "-"},
      {"<div>DMR</td>", "-"},  // no cell opens before the label
      {"<td style=\"#606060\">P25</td><td>DMR</td>", "E"},  // only the label's own cell counts
      {"", "-"},
  };
  for (const Case& c : cases) {
    ModeStatus st;
    st.enabled = true;  // shows whether the reader left it alone
    parseModeCellPiStar(c.html, "DMR", st);
    EXPECT_EQ(std::string(!st.known ? "-" : st.enabled ? "E" : "D"), c.want) << c.html;
  }
}

TEST(StatusCells, WpsdPills) {
  struct Case {
    const char* html;
    bool found;
    const char* want;
  };
  const std::vector<Case> cases = {
      {"<div class='status-pill active'><span>YSF</span></div>", true, "E"},
      {"<div class='status-pill active' title='YSF is paused'><span>YSF</span></div>", true, "D"},
      {"<div class='status-pill inactive'><span>YSF</span></div>", true, "D"},
      {"<div class='status-pill active'><span><b>YSF</b></span></div>", true, "E"},
      {"<div class='status-pill active'><span>YSF Net</span></div>", false, "-"},
      // The first pill's span lies past its end, so it is skipped.
      {"<div class='status-pill paused'></div><span>YSF</span>"
       "<div class='status-pill active'><span>YSF</span></div>",
       true, "E"},
      {"<div class='status-pill active'><span>YSF</span>", false, "-"},
      {"<div class=\"status-pill active\"><span>YSF</span></div>", false, "-"},
      // A pill that holds another ends at the first "</div>": the inner label is the outer pill's.
      {"<div class='status-pill paused'><div class='status-pill active'><span>YSF</span></div></div>", true, "D"},
      // Runs of the same tag or pill, passed over together, read as one.
      {"<div class='status-pill active'><span><span><span>YSF</span></span></span></div>", true, "E"},
      {"<div class='status-pill paused'><span>DMR</span></div><div class='status-pill paused'><span>DMR</span></div>"
       "<div class='status-pill paused'><span>DMR</span></div><div class='status-pill active'><span>YSF</span></div>",
       true, "E"},
      {"<div class='status-pill paused'></div><div class='status-pill paused'></div>"
       "<div class='status-pill paused'></div><span>YSF</span></div>",
       false, "-"},
      {"<div class='status-pill active'></div></div></div></div><span>YSF</span></div>"
       "<div class='status-pill paused'><span>YSF</span></div>",
       true, "D"},
  };
  for (const Case& c : cases) {
    ModeStatus st;
    EXPECT_EQ(extractWpsdStatusPill(c.html, "YSF", st), c.found) << c.html;
    EXPECT_EQ(std::string(!st.known ? "-" : st.enabled ? "E" : "D"), c.want) << c.html;
  }
  // A pill copied on and on, passed over together, and the pill right after
  // the run, that starts as each copy does.
  std::string copies;
  for (int i = 0; i < 300; ++i) copies += "<div class='status-pill paused'><div><span>DMR</span></div>";
  ModeStatus after;
  EXPECT_TRUE(extractWpsdStatusPill(String(copies + "<div class='status-pill active'><div><span>YSF</span></div>"),
                                    "YSF", after));
  EXPECT_TRUE(after.enabled);
}

// However a dashboard breaks its pills, reading the page costs about what a
// page of the same size with whole pills costs, and four times the pills cost
// about four times as much: never a search to the page's end for each pill.
// Measured from outside the reader, against the same machine in the same test.
TEST_F(StatusScraperTest, ThePillWalkGrowsWithThePageNotWithItsSquare) {
  struct Case {
    const char* shape;
    const char* pill;
    const char* modes;  // what the page reads as, pills and all
  };
  const Case cases[] = {
      {"no label", "<div class='status-pill error'></div>\n", "EEDDED"},
      // Each ends only where the page's first real pill does, whose label the first one takes.
      {"no end", "<div class='status-pill error'>\n", "DDDDDD"},
      {"a label after the end", "<div class='status-pill error'></div><span>\n", "EEDDED"},
      {"a gateway's label", "<div class='status-pill error'><span>DMRGateway</span></div>\n", "WEDDED"},
  };
  cfg.backend = "wpsd";
  const std::string page = dashboardFixture("wpsd/status_pills_radio.html");
  const size_t at = page.find("<div class='status-pill ");
  ASSERT_NE(at, std::string::npos);
  const auto grownBy = [&](const std::string& pill, size_t bytes) {
    std::string pills;
    while (pills.size() < bytes) pills += pill;
    return page.substr(0, at) + pills + page.substr(at);
  };
  const auto readCost = [](const std::string& html) {
    const String text(html);
    return bestCpuSeconds([&] {
      resetModeStatuses();
      resetDashboardStatusMarks();
      ASSERT_TRUE(parseDashboardStatusHtml(text));
    });
  };
  // Real-shaped: as many bytes of whole pills of a running gateway.
  const double whole = readCost(grownBy("<div class='status-pill active'><span>DMRGateway</span></div>\n", 160000));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    double cost[2] = {};
    for (int i = 0; i < 2; ++i) {
      const std::string grown = grownBy(c.pill, i == 0 ? 40000 : 160000);
      resetModeStatuses();
      resetDashboardStatusMarks();
      ASSERT_TRUE(parseDashboardStatusHtml(String(grown)));
      EXPECT_EQ(modeLetters(), c.modes);
      cost[i] = readCost(grown);
    }
    std::printf("%s: 160 KB of pills in %.5f s (40 KB in %.5f s), whole pills in %.5f s\n", c.shape, cost[1], cost[0],
                whole);
    EXPECT_LT(cost[1], 4 * whole) << cost[1] << " s against " << whole << " s for whole pills";
    EXPECT_LT(cost[1], 8 * cost[0]) << cost[0] << " s for 40 KB of pills, " << cost[1] << " s for 160 KB";
  }
}

// A reply made of what the reader looks for costs about what the same real
// page padded with plain letters costs, place for place: a run of the first
// byte of each tag, label and word the reader knows, and of quotes, brackets
// and braces, at the top of the page and inside the elements it reads, against
// letters in the same place, at 1 and 4 MiB. A search per label through the
// whole page stops at every byte equal to the label's first, so such a run
// once cost a pass per label.
TEST_F(StatusScraperTest, ARunOfWhatTheReaderSeeksCostsAboutWhatLettersCost) {
  using Words = std::vector<const char*>;
  struct Place {
    const char* what;
    const char* before;  // the run goes right before this; "" for the top of the page
    Words seeks;         // what is looked for where the run goes
    bool readsText;      // the run lands in a text the reader keeps
  };
  struct Reader {
    const char* backend;
    const char* file;
    std::vector<Place> places;
  };
  const auto both = [](Words a, const Words& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // The walks over the pages: tags, markers and labels.
  const Words piStarWalk = {"<td", "</td>", "</th>", "DMR", "D-Star", "YSF", "P25",
                            "NXDN", "POCSAG", " Net",  "Tx",  "Rx",     "Trx"};
  const Words wpsdWalk = {"<div class='status-pill ", "</div>", "<span>", "</span>", "<div class=\"divTable\"",
                          "divTableHeadCell", "divTableCell", "error-state-cell", "disabled-mode-cell", "DMR", "D-Star",
                          "YSF", "P25", "NXDN", "POCSAG", "TX Freq.", "RX Freq.", "TX/RX Freq."};
  // Inside a Pi-Star cell's opening tag, and inside the cell texts: entities,
  // frequencies and the radio state's words.
  const Words tagWords = {"#606060", "aria-disabled", "#b00", "background-color:", "background:"};
  const Words textWords = {"&nbsp;", " MHz", "STOPPED", "OFFLINE", "NOT RUNNING", "IDLE", "LISTENING"};
  // A pill's label names a mode, a gateway or MMDVMHost.
  const Words serviceWords = {"MMDVM", "DMR", "D-STAR", "IRCDDB", "YSF", "FUSION", "P25", "NXDN", "POCSAG", "DAPNET"};
  const std::vector<Reader> readers = {
      {"pistar",
       "pistar/status_modes_radio.html",
       {{"at the top", "", piStarWalk, false},
        {"in the DMR cell's opening tag", ">DMR</td>", both(piStarWalk, tagWords), false},
        {"in the DMR Net cell's opening tag", ">DMR Net</td>", both(piStarWalk, tagWords), false},
        {"in the Tx cell's opening tag", ">438.800000 MHz</td>", both(piStarWalk, tagWords), false},
        {"in the Trx cell's text", "Listening DMR", textWords, true}}},
      {"wpsd",
       "wpsd/status_pills_radio.html",
       {{"at the top", "", wpsdWalk, false},
        {"in the DMR pill's classes", "active' title='DMR:", both(wpsdWalk, {" paused", " inactive", " error", "'"}),
         false},
        {"in the DMR pill's label", "DMR</span>", serviceWords, true},
        {"in the TX Freq. header's opening tag", ">TX Freq.</div>", wpsdWalk, false},
        {"in the radio state cell's text", "<span style=\"color:#00ff00;\">", textWords, true}}},
      {"wpsd",
       "wpsd/status_divtable_offline.html",
       {{"at the top", "", wpsdWalk, false},
        {"in the error cell's text", "OFFLINE", textWords, true},
        {"in the DMR cell's opening tag", ">DMR</div>", wpsdWalk, false}}},
  };
  constexpr double kBound = 3;
  // Thread time of the reading alone: the values the last reading left are put away first.
  const auto readCost = [](const String& text, int runs) {
    double best = 0;
    for (int i = 0; i < runs; ++i) {
      resetModeStatuses();
      resetDashboardStatusMarks();
      hotspotTxFreq = hotspotRxFreq = hotspotStatusText = "";
      const double start = threadCpuSeconds();
      parseDashboardStatusHtml(text);
      const double spent = threadCpuSeconds() - start;
      best = i == 0 ? spent : std::min(best, spent);
    }
    return best;
  };
  double worst = 0;
  std::string worstShape;
  for (const Reader& r : readers) {
    useBackend(r.backend);
    const std::string page = dashboardFixture(r.file);
    resetModeStatuses();
    ASSERT_TRUE(parseDashboardStatusHtml(String(page)));
    const std::string modes = modeLetters();
    for (const Place& place : r.places) {
      const size_t at = place.before[0] ? page.find(place.before) : 0;
      ASSERT_NE(at, std::string::npos) << place.before;
      std::string bytes = "\"<>{}";
      for (const char* word : place.seeks) {
        if (bytes.find(word[0]) == std::string::npos) bytes += word[0];
      }
      for (size_t mib : {1, 4}) {
        const size_t run = (mib << 20) - page.size();
        const String padded(page.substr(0, at) + std::string(run, 'x') + page.substr(at));
        resetModeStatuses();
        parseDashboardStatusHtml(padded);
        // Outside the texts it keeps, letters leave the page reading as it does.
        if (!place.readsText) {
          ASSERT_EQ(modeLetters(), modes) << "letters " << place.what;
        }
        double letters = readCost(padded, 3);
        // One page, its run filled again for each byte: a new page of megabytes
        // costs more than its reading under the address sanitizer.
        String hostile = padded;
        for (char c : bytes) {
          for (size_t i = at; i < at + run; ++i) hostile.setCharAt(i, c);
          double cost = readCost(hostile, 1);
          // One reading against the best of three: one well above the letters
          // is measured again, beside the letters again, before it counts.
          for (int again = 0; again < 3 && cost > 2 * letters; ++again) {
            letters = std::min(letters, readCost(padded, 2));
            cost = std::min(cost, readCost(hostile, 2));
          }
          const std::string shape =
              std::string(r.file) + ", " + std::to_string(mib) + " MiB of '" + c + "' " + place.what;
          EXPECT_LE(cost, kBound * letters) << shape << ": " << cost << " s against " << letters << " s for letters";
          if (cost / letters > worst) {
            worst = cost / letters;
            worstShape = shape;
          }
        }
      }
    }
  }
  std::printf("worst: %.2f times the letters, %s\n", worst, worstShape.c_str());
}

TEST(StatusCells, TableAndDivCellsAfterAHeader) {
  struct Case {
    const char* html;
    bool found;
    const char* value;  // "(kept)" when the reader must not write it
  };
  const std::vector<Case> tableCases = {
      {"<th>Tx</th><td>&nbsp;438.8 MHz </td>", true, "438.8 MHz"},
      {"<th>Tx</th>\r\n  <td class=\"a\">\r\n <b>1</b>\r\n</td>", true, "1"},
      {"<th>Tx</th><td></td>", false, ""},
      {"<th>Tx</th><td>cut", false, "(kept)"},
      {"<th>TX</th><td>1</td>", false, "(kept)"},
      {"<th>Trx</th><td>1</td>", false, "(kept)"},
  };
  for (const Case& c : tableCases) {
    String value = "(kept)";
    EXPECT_EQ(extractTableCellAfterHeader(c.html, "Tx", value), c.found) << c.html;
    EXPECT_EQ(value, c.value) << c.html;
  }
  String trx;
  EXPECT_TRUE(extractPiStarTrxValue("<th>Tx</th><td>1</td><th>Trx</th><td>Idle</td>", trx));
  EXPECT_EQ(trx, "Idle");

  String div = "(kept)";
  EXPECT_TRUE(extractDivCellAfterHeader(
      "<div class=\"h\">Tx</div><div class=\"divTableCell\">&nbsp;439.0</div>", "Tx", div));
  EXPECT_EQ(div, "439.0");
  EXPECT_FALSE(extractDivCellAfterHeader("<div>Rx</div>", "Tx", div));
  EXPECT_EQ(div, "439.0");

  for (const char* html : {"<div class=\"mode\">DMR</div>", "<div class=\"disabled-mode-cell\">DMR</div>",
                           "<div class=\"mode\">NXDN</div>"}) {
    ModeStatus st;
    parseModeCellWPSD(html, "DMR", st);
    const std::string h = html;
    EXPECT_EQ(st.known, h.find(">DMR<") != std::string::npos) << html;
    EXPECT_EQ(st.enabled, h.find("mode\">DMR") != std::string::npos) << html;
  }
}

TEST(StatusCells, WpsdRadioInfoTable) {
  const String table =
      "<div class=\"divTable\"><div class=\"divTableBody\">"
      "<div class=\"divTableRow\"><div class=\"divTableHeadCell\">Radio Status</div>"
      "<div class=\"divTableHeadCell\">TX Freq.</div><div class=\"divTableHeadCell\">RX Freq.</div>"
      "<div class=\"divTableHeadCell\">Empty</div><div class=\"divTableHeadCell\">Lost</div></div>"
      "<div class=\"divTableRow\"><div class=\"divTableCell\">Idle</div>"
      "<div class=\"divTableCell\">438.8 MHz</div><div class=\"divTableCell\">431.2 MHz</div>"
      "<div class=\"divTableCell\"> </div></div></div></div>";
  struct Case {
    const char* header;
    bool found;
    const char* value;
  };
  const std::vector<Case> cases = {
      {"Radio Status", true, "Idle"}, {"TX Freq.", true, "438.8 MHz"}, {"RX Freq.", true, "431.2 MHz"},
      {"Empty", false, ""},           {"Lost", false, "(kept)"},         {"Modem", false, "(kept)"},
  };
  // Pills and closing tags in runs before and inside the table, and runs of
  // the tag that opens the table or its second row, read as the table alone.
  std::string runs = table.str();
  runs.insert(runs.find("TX Freq.</div>") + 14, "</div></div></div>");
  for (int i = 0; i < 4; ++i) runs.insert(0, "<div class='status-pill error'><span>MMDVMHost</span></div>");
  std::string divs;
  for (int i = 0; i < 300; ++i) divs += "<div";
  runs.insert(runs.find("<div class=\"divTable\">"), divs);
  const size_t secondRow = runs.find("<div class=\"divTableRow\"><div class=\"divTableCell\">Idle");
  for (int i = 0; i < 300; ++i) runs.insert(secondRow, "<div class=\"divTableRow\">");
  // A stretch copied on and on up to the table, passed over together.
  std::string stretches = table.str();
  for (int i = 0; i < 300; ++i) stretches.insert(0, "<div>x</div>");
  for (const String& page : {table, String(runs), String(stretches)}) {
    for (const Case& c : cases) {
      String value = "(kept)";
      EXPECT_EQ(extractWpsdRadioInfoValue(page, c.header, value), c.found) << c.header << " in " << page.c_str();
      EXPECT_EQ(value, c.value) << c.header << " in " << page.c_str();
    }
  }
  String first;
  EXPECT_TRUE(extractWpsdTableFirstCellValue(table, first));
  EXPECT_EQ(first, "Idle");
  EXPECT_FALSE(extractWpsdTableFirstCellValue("<div class=\"divTable\"><div class=\"divTableBody\">", first));
  EXPECT_FALSE(extractWpsdRadioInfoValue("<div class=\"divTableRow\">", "TX Freq.", first));
}

}  // namespace
