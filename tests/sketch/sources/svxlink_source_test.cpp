// The SvxLink source: its page scanners over the dashboard fixtures and small
// snippets, the rules for applying a page to the node's state, and polls
// against the fixture dashboard.
#include "sources/svxlink_source.h"
#include "../fetch_turns.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../state/state_fixture.h"
#include "dashboard_server.h"
#include "manual_clock.h"
#include "reply_shapes.h"
#include "sources/html_text.h"
#include "state/status_helpers.h"

namespace {

// Wraps the fixture bytes that dashboardFixture returns in an Arduino String, the type the parsers
// take, so each test feeds them the way the program does.
String fixture(const std::string& name) { return String(dashboardFixture(name)); }

// Joins the first `count` items with "|" and puts no separator before the first, so {"A","B"}
// gives "A|B" and a count of 0 gives "". Tests compare logic lists and table cells in this form.
std::string joined(const String* items, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += (i ? "|" : "") + items[i].str();
  return out;
}

// Reads only the first svxlinkModuleCount entries and marks each active module with a trailing
// "*". "Help|Parrot|EchoLink*" therefore says that EchoLink alone is active.
std::string modulesText() {
  std::string out;
  for (int i = 0; i < svxlinkModuleCount; ++i) {
    out += (i ? "|" : "") + svxlinkModules[i].name.str() + (svxlinkModules[i].active ? "*" : "");
  }
  return out;
}

// Lists the calls in the order they are stored, separated by spaces, so the expected strings check
// the order of the heard list as well as its contents.
std::string callsOf(const HeardRecord* list, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += (i ? " " : "") + list[i].callsign.str();
  return out;
}

// Besides the fixture's globals, the node's own state that a parse writes.
class SvxlinkSourceTest : public SketchStateTest {
protected:
  // Saves the node's state before clearing it, then empties every text, list and flag a parse
  // writes. Each test therefore starts from nothing and cannot see values left by an earlier test.
  // The base SetUp runs first so that the clearing here is the last word.
  void SetUp() override {
    SketchStateTest::SetUp();
    // This must run before resetSvxlinkState: taken after it, the snapshot would hold the emptied
    // state and TearDown would restore that instead of what was there before.
    saved_ = Node::take();
    resetSvxlinkState();
    svxlinkLat = svxlinkLon = "";
    for (String& s : svxlinkLogics) s = "";
    for (SvxlinkModuleState& m : svxlinkModules) m = SvxlinkModuleState();
    svxlinkLastSuccessMillis = 0;
    lastError = "";
    parsingSvxlinkData = false;
    // A host name and an enabled source make the parses and polls act as a configured SvxLink
    // node. The network-name test relies on this host being the first one seen.
    cfg.svxlinkEnabled = true;
    cfg.svxlinkHost = "svx-qrl.local";
    cfg.apiUtcToLocalTime = false;
    // The APRS alert test shows that the alert is shown only while SvxLink is the watched source,
    // so every test starts with it watched.
    currentWatchSource = WATCH_SVXLINK;
    clearHeard();
    liveRecord = HeardRecord();
    liveRecordMillis = 0;
    svxlinkHeardCount = 0;
    footerText = "";
    footerDirty = false;
    screensaverActive = false;
    diagnosticsState = DiagnosticsState();
    // 0xFFFFF000 is 4096 ms below the wrap. Steps of up to 4096 ms stay below it, while the first
    // 5000 ms step a test takes carries millis() past zero, so hold times and success stamps are
    // checked across the wrap.
    testClockSet(0xFFFFF000u);  // just below the wrap of millis()
  }
  // Puts back the node state that SetUp saved, then lets the base fixture restore its own globals.
  void TearDown() override {
    saved_.restore();
    SketchStateTest::TearDown();
  }

private:
  // Holds by value every node and APRS popup global that these tests overwrite. The base fixture
  // does not cover these, so without this snapshot one test's parse would leak into the next.
  struct Node {
    String texts[12];
    String logics[SVXLINK_MAX_LOGICS];
    SvxlinkModuleState modules[SVXLINK_MAX_MODULES];
    uint8_t logicCount, moduleCount;
    uint32_t success;
    String error;
    bool parsing;
    AprsState aprs;
    bool popup;
    String selected;
    int scroll, maxScroll, step;

    // Lists the twelve node texts in a fixed order so that take and restore copy them index for
    // index. The count 12 must match `texts` and both loops.
    static String* const* globals() {
      static String* const g[12] = {&svxlinkCallsign,  &svxlinkNetworkName, &svxlinkRadioStatus,
                                    &svxlinkReflectorStatus, &svxlinkModeText, &svxlinkDefaultTg,
                                    &svxlinkActiveTg,  &svxlinkMonitorTgs, &svxlinkLastReboot,
                                    &svxlinkSystemText, &svxlinkLat,       &svxlinkLon};
      return g;
    }
    // Copies each global into a fresh Node; the arrays are copied entry by entry up to their
    // compile-time sizes, not up to the current counts.
    static Node take() {
      Node n;
      for (int i = 0; i < 12; ++i) n.texts[i] = *globals()[i];
      for (int i = 0; i < SVXLINK_MAX_LOGICS; ++i) n.logics[i] = svxlinkLogics[i];
      for (int i = 0; i < SVXLINK_MAX_MODULES; ++i) n.modules[i] = svxlinkModules[i];
      n.logicCount = svxlinkLogicCount;
      n.moduleCount = svxlinkModuleCount;
      n.success = svxlinkLastSuccessMillis;
      n.error = lastError;
      n.parsing = parsingSvxlinkData;
      n.aprs = aprsState;
      n.popup = aprsCommentPopupOpen;
      n.selected = selectedAprsNearbyCall;
      n.scroll = aprsInfoPopupScrollLines;
      n.maxScroll = aprsInfoPopupMaxScrollLines;
      n.step = aprsInfoPopupPageStepLines;
      return n;
    }
    // Writes the snapshot back in the same order that take read it. It is const because it only
    // reads the saved copy.
    void restore() const {
      for (int i = 0; i < 12; ++i) *globals()[i] = texts[i];
      for (int i = 0; i < SVXLINK_MAX_LOGICS; ++i) svxlinkLogics[i] = logics[i];
      for (int i = 0; i < SVXLINK_MAX_MODULES; ++i) svxlinkModules[i] = modules[i];
      svxlinkLogicCount = logicCount;
      svxlinkModuleCount = moduleCount;
      svxlinkLastSuccessMillis = success;
      lastError = error;
      parsingSvxlinkData = parsing;
      aprsState = aprs;
      aprsCommentPopupOpen = popup;
      selectedAprsNearbyCall = selected;
      aprsInfoPopupScrollLines = scroll;
      aprsInfoPopupMaxScrollLines = maxScroll;
      aprsInfoPopupPageStepLines = step;
    }
  };
  Node saved_;
};

// The expected node state after parsing one file. Empty texts mean the value left by
// resetSvxlinkState, logics and modules use the joined() and modulesText() forms, and heardCalls
// uses the callsOf() form.
struct PageCase {
  const char* file;
  bool ok;
  const char* radio;
  const char* reflector;
  const char* defaultTg;
  const char* activeTg;
  const char* monitorTgs;
  const char* mode;
  const char* reboot;
  const char* callsign;
  const char* logics;
  const char* modules;
  const char* heardCalls;
};

// The misnested case shows how broken markup is read: cells that never close run into the next
// one, so two logics arrive as one item.
TEST_F(SvxlinkSourceTest, EachDashboardPageGivesItsStatusListsAndHeard) {
  const std::vector<PageCase> cases = {
      {"svxlink/dashboard_node.html", true, "RX", "Connected", "262", "2620", "262 2620 26200 91", "SIMPLEX",
       "2024-05-01 06:12:44", "DB0QRL", "SimplexLogic|ReflectorLogic",
       "Help|Parrot|EchoLink*|MetarInfo|PropagationMonitor",
       "DL1QRL DM5AB DO7XYZ DL2ABC DK4RS DG1LOW PA3ZZZ DL9MNO DH8PQR HB9STU DL3VWX DB1YZA"},
      // German labels: "Repeater Status", no "Host:" but "Lokale Zeit:", no mode or reboot texts.
      {"svxlink/dashboard_node_de.html", true, "TX", "Not connected", "2620", "", "", "", "", "DB0QRL",
       "RepeaterLogic|ReflectorLogic", "", "DL7ABC DO2DEF"},
      // Cut inside the activity table: the status stands, the heard list is left alone.
      {"svxlink/dashboard_truncated.html", true, "RX", "Connected", "262", "2620", "262 2620 26200 91",
       "SIMPLEX", "2024-05-01 06:12:44", "DB0QRL", "SimplexLogic|ReflectorLogic",
       "Help|Parrot|EchoLink*|MetarInfo|PropagationMonitor", ""},
      // Cells that never close swallow the next one; a row holding a stray <tr> is one row.
      {"svxlink/dashboard_misnested.html", true, "IDLE", "Connected", "", "26200", "", "", "", "DB0QRL",
       "SimplexLogicReflectorLogic|Modules LoadedParrot", "Parrot", "DM5AB"},
      {"svxlink/not_a_dashboard.html", false, "", "", "", "", "", "", "", "", "", "", ""},
      {"pistar/status_modes_radio.html", false, "", "", "", "", "", "", "", "", "", "", ""},
  };
  // Each case clears the node state and the heard list first, so a field the page lacks reads
  // empty rather than keeping the previous case's value.
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.file);
    resetSvxlinkState();
    clearHeard();
    lastError = "";
    EXPECT_EQ(parseSvxlinkDashboardHtml(fixture(c.file)), c.ok);
    EXPECT_EQ(svxlinkRadioStatus, c.radio);
    EXPECT_EQ(svxlinkReflectorStatus, c.reflector);
    EXPECT_EQ(svxlinkDefaultTg, c.defaultTg);
    EXPECT_EQ(svxlinkActiveTg, c.activeTg);
    EXPECT_EQ(svxlinkMonitorTgs, c.monitorTgs);
    EXPECT_EQ(svxlinkModeText, c.mode);
    EXPECT_EQ(svxlinkLastReboot, c.reboot);
    EXPECT_EQ(svxlinkCallsign, c.callsign);
    EXPECT_EQ(joined(svxlinkLogics, svxlinkLogicCount), c.logics);
    EXPECT_EQ(modulesText(), c.modules);
    EXPECT_EQ(callsOf(heardList, heardCount), c.heardCalls);
    EXPECT_EQ(lastError == "SVXLink dashboard HTML not recognized", !c.ok);
  }
}

// Only a radio or reflector status of the page itself makes it a SvxLink
// page: an error page or another dashboard (both say "Dashboard") changes nothing.
TEST_F(SvxlinkSourceTest, PagesWithoutAStatusOfTheirOwnAreNotParsed) {
  // Parsed from a clean state, another dashboard must fill nothing, not even its own last-heard
  // table.
  EXPECT_FALSE(parseSvxlinkDashboardHtml(fixture("svxlink/other_dashboard.html")));
  EXPECT_EQ(heardCount, 0) << "another dashboard's last-heard table was taken";
  EXPECT_EQ(svxlinkModeText, "");
  EXPECT_EQ(svxlinkCallsign, "");
  EXPECT_EQ(lastError, "SVXLink dashboard HTML not recognized");

  // A real page is taken first, so the failing pages below have filled state and a success stamp
  // that they must leave alone.
  ASSERT_TRUE(parseSvxlinkDashboardHtml(fixture("svxlink/dashboard_node.html")));
  const uint32_t success = svxlinkLastSuccessMillis;
  // With the clock moved on by 3000 ms, a failing page that wrongly refreshed
  // svxlinkLastSuccessMillis would no longer match `success`.
  testClockAdvance(3000);
  for (const char* file : {"svxlink/dashboard_error.html", "svxlink/other_dashboard.html"}) {
    SCOPED_TRACE(file);
    lastError = "";
    uiDirty = false;
    EXPECT_FALSE(parseSvxlinkDashboardHtml(fixture(file)));
    EXPECT_EQ(lastError, "SVXLink dashboard HTML not recognized");
    // What the earlier page gave stays on screen.
    EXPECT_EQ(svxlinkRadioStatus, "RX");
    EXPECT_EQ(svxlinkReflectorStatus, "Connected");
    EXPECT_EQ(svxlinkModeText, "SIMPLEX");
    EXPECT_EQ(joined(svxlinkLogics, svxlinkLogicCount), "SimplexLogic|ReflectorLogic");
    EXPECT_EQ(svxlinkModuleCount, 5);
    EXPECT_EQ(heardCount, MAX_HEARD);
    EXPECT_EQ(heardList[0].callsign, "DL1QRL");
    EXPECT_EQ(svxlinkLastSuccessMillis, success);
    EXPECT_FALSE(uiDirty);
  }
}

TEST_F(SvxlinkSourceTest, ActivityRowsBecomeRecords) {
  HeardRecord list[MAX_HEARD];
  // -1 is a sentinel: a scan that fails must leave count unwritten, while a successful scan always
  // overwrites it.
  int count = -1;
  // The fixture has more data rows than the list holds, so the scan fills all MAX_HEARD slots and
  // drops the older rows.
  ASSERT_TRUE(svxScanLastHeardRecords(fixture("svxlink/dashboard_node.html"), list, count));
  ASSERT_EQ(count, MAX_HEARD) << "20 data rows give the first 12";
  struct Row {
    int index;
    const char *time, *call, *target, *targetName, *src;
  } rows[] = {
      {0, "2024-05-03 18:43:51", "DL1QRL", "TG 2620", "Sachsen-Anhalt", "SVXRef-DE"},  // call cell is a link
      {1, "2024-05-03 18:41:07", "DM5AB", "TG 262", "Deutschland", "SVXRef"},  // empty source, "TG" kept
      {2, "2024-05-03 18:39:40", "DO7XYZ", "TG 26200", "", "SVXRef-DE"},  // five cells: no name
      {3, "2024-05-03 18:35:59", "DL2ABC", "TG 2620", "Sachsen-Anhalt", "SVXRef-DE"},  // after the 4-cell row
      {11, "2024-05-03 18:15:40", "DB1YZA", "TG 2620", "Sachsen-Anhalt", "SVXRef-DE"},
  };
  // Each checked record has mode "SVXLink" and an empty timeslot, since these rows carry no
  // timeslot.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    const HeardRecord& rec = list[r.index];
    EXPECT_EQ(rec.timeUtc, r.time);
    EXPECT_EQ(rec.callsign, r.call);
    EXPECT_EQ(rec.target, r.target);
    EXPECT_EQ(rec.targetName, r.targetName);
    EXPECT_EQ(rec.src, r.src);
    EXPECT_EQ(rec.mode, "SVXLink");
    EXPECT_TRUE(rec.valid);
    EXPECT_EQ(rec.timeslot, "");
  }

  // No activity table, or one that never closes: the list is not touched.
  for (const char* page : {"<p>Dashboard</p>", "SVXReflector Activity <table><tr><td>a</td></tr>",
                           "LastHeard but no table"}) {
    // Reset for each page so that a write by a failing scan would show.
    count = -1;
    EXPECT_FALSE(svxScanLastHeardRecords(page, list, count)) << page;
    EXPECT_EQ(count, -1);
  }
  // A table without data rows is a table all the same.
  EXPECT_TRUE(svxScanLastHeardRecords(
      "LastHeard<table><tr><th>Time</th></tr><tr><td>t</td><td>Callsign</td><td>TG #</td><td>n</td><td>s</td></tr>"
      "<tr><td>t</td><td></td><td>262</td><td>n</td><td>s</td></tr></table>",
      list, count));
  // Returns true with no records: neither the row whose call cell reads "Callsign" nor the row
  // with an empty call cell becomes a record.
  EXPECT_EQ(count, 0);
}

// The chunk cases show case-insensitive status words: "disconnect" in any case gives "Not
// connected", "unknown" or "no status" gives "No status", and "online", "active" or "connected"
// give "Connected".
TEST_F(SvxlinkSourceTest, ReflectorStatusWordsAnchorsAndEvidence) {
  struct Chunk {
    const char* chunk;
    bool found;
    const char* status;
  } chunks[] = {
      {" Not connected ", true, "Not connected"},  {"SVXReflector DISCONNECTED", true, "Not connected"},
      {"disconnect pending", true, "Not connected"}, {"state unknown", true, "No status"},
      {"No Status", true, "No status"},             {"Online since 18:00", true, "Connected"},
      {"&nbsp;Connected&nbsp;", true, "Connected"}, {"link active", true, "Connected"},
      {"waiting", false, "before"},                 {" \t\r\n&nbsp; ", false, "before"},
  };
  // Starts as "before" so that a chunk without a status word (found false) shows the output is
  // left untouched.
  for (const Chunk& c : chunks) {
    String status = "before";
    EXPECT_EQ(svxNormalizeReflectorStatusChunk(c.chunk, status), c.found) << c.chunk;
    EXPECT_EQ(status, c.status) << c.chunk;
  }

  struct Text {
    const char* text;
    bool found;
    const char* status;
  } texts[] = {
      // The chunk ends at the nearest stop label, so later words do not count.
      {"Reflector Not connected TG Default 262 Radio Status active", true, "Not connected"},
      {"Reflector TG Default 262 connected", false, ""},
      // "1.reflector" wins over "Reflector", "reflector-network" over "Reflector".
      {"Reflector online 1.reflector disconnected", true, "Not connected"},
      {"Reflector online; reflector-network unknown Last Reboot x", true, "No status"},
      {"Reflectors: waiting", false, ""},
      {"no anchor connected", false, ""},
  };
  // The text reader finds its anchor and reads only up to the next stop label. That is why the
  // first case ignores the "active" after "Radio Status" and the second finds nothing before "TG
  // Default".
  for (const Text& t : texts) {
    String status;
    EXPECT_EQ(svxExtractReflectorStatusFromDashboardText(t.text, status), t.found) << t.text;
    EXPECT_EQ(status, t.status) << t.text;
  }

  struct Evidence {
    const char* text;
    bool holds;
  } evidence[] = {
      {"reflectorlogic SVXReflector TG Default", true},
      {"ReflectorLogic reflector-network tg monitor", true},
      {"REFLECTORLOGIC svxreflector SVXREFLECTOR ACTIVITY", true},
      {"ReflectorLogic SVXReflector", false},
      {"SimplexLogic SVXReflector TG Active", false},
      {"ReflectorLogic Reflector TG Default", false},
  };
  // As the rows show, evidence needs "ReflectorLogic", then "SVXReflector" or "reflector-network",
  // then a talk-group label or "SVXReflector Activity", in any case. Each pair alone, and a plain
  // "Reflector", is not enough.
  for (const Evidence& e : evidence) {
    EXPECT_EQ(svxDashboardHasReflectorConnectionEvidence(e.text), e.holds) << e.text;
  }

  // On a page: "No status" becomes "Connected" with the evidence; the evidence
  // alone gives "Connected"; neither keeps the value.
  struct Page {
    const char* html;
    const char* before;
    const char* after;
  } pages[] = {
      {"<h1>Dashboard</h1><table><tr><th>Radio Status</th><td>IDLE</td></tr><tr><th>Reflector</th>"
       "<td>unknown</td></tr><tr><th>TG Default</th><td>262</td></tr></table>ReflectorLogic SVXReflector",
       "", "Connected"},
      {"<h1>Dashboard</h1><table><tr><th>Radio Status</th><td>IDLE</td></tr><tr><th>TG Default</th><td>262</td>"
       "</tr></table>ReflectorLogic SVXReflector",
       "Not connected", "Connected"},
      {"<h1>Dashboard</h1><table><tr><th>Radio Status</th><td>IDLE</td></tr><tr><th>Reflector</th>"
       "<td>unknown</td></tr></table>",
       "Connected", "No status"},
      {"<h1>Dashboard</h1><table><tr><th>Radio Status</th><td>IDLE</td></tr></table>", "Not connected",
       "Not connected"},
  };
  for (const Page& p : pages) {
    // The earlier value is set before each parse because the rule being tested turns on what is
    // already stored: evidence upgrades "No status" or fills a missing status, and a page without
    // a reflector anchor or evidence keeps the stored value.
    svxlinkReflectorStatus = p.before;
    EXPECT_TRUE(parseSvxlinkDashboardHtml(p.html)) << p.html;
    EXPECT_EQ(svxlinkReflectorStatus, p.after) << p.html;
  }
}

// The reflector's own cell says "No status": so it is, whatever the logic list
// and the talk groups around it suggest.
TEST_F(SvxlinkSourceTest, TheReflectorCellsNoStatusStands) {
  // Three earlier values show that the cell's "No status" is written whatever was stored before,
  // even where connection evidence would otherwise apply.
  for (const char* earlier : {"", "Connected", "Not connected"}) {
    SCOPED_TRACE(earlier);
    svxlinkReflectorStatus = earlier;
    ASSERT_TRUE(parseSvxlinkDashboardHtml(fixture("svxlink/node_reflector_no_status.html")));
    EXPECT_EQ(svxlinkReflectorStatus, "No status");
    EXPECT_EQ(svxlinkRadioStatus, "IDLE");
  }
}

// The reflector's own status words decide, though a logic list naming "ReflectorLogic"
// comes first; talk groups on the page never make it "Connected".
TEST_F(SvxlinkSourceTest, AReflectorThePageCallsDownIsNeverConnected) {
  struct Text {
    const char* text;
    const char* status;
  } texts[] = {
      {"Logic: ReflectorLogic Mode: SIMPLEX Radio Status IDLE Reflector Not connected TG Default 262",
       "Not connected"},
      {"ReflectorLogic active Radio Status IDLE SVXReflector Disconnected TG Active 2620", "Not connected"},
      {"SVXREFLECTOR: NOT CONNECTED TG Default 262", "Not connected"},
      // Words past the reflector's stop label speak of something else.
      {"Reflector Connected TG Default 262 EchoLink Users disconnected", "Connected"},
      {"Reflector online Radio Status disconnect timer", "Connected"},
  };
  for (const Text& t : texts) {
    String status = "before";
    // Every text here has a reflector anchor, so the reader always reports a find; status starts
    // as "before" to show that the value is replaced.
    EXPECT_TRUE(svxExtractReflectorStatusFromDashboardText(t.text, status)) << t.text;
    EXPECT_EQ(status, t.status) << t.text;
  }

  struct Page {
    const char* name;
    String html;
  } pages[] = {
      {"fixture", fixture("svxlink/dashboard_reflector_down.html")},
      {"disconnected with evidence",
       "<h1>Dashboard</h1><p>Logic: ReflectorLogic</p><table><tr><th>Radio Status</th><td>IDLE</td></tr>"
       "<tr><th>SVXReflector</th><td>Disconnected</td></tr><tr><th>TG Default</th><td>262</td></tr></table>"},
  };
  for (const Page& p : pages) {
    SCOPED_TRACE(p.name);
    for (const char* before : {"", "Connected"}) {
      svxlinkReflectorStatus = before;
      EXPECT_TRUE(parseSvxlinkDashboardHtml(p.html));
      // Asserts that the evidence rule holds on this page's cleaned text, so the "Not connected"
      // outcome proves that the reflector's own words override it.
      EXPECT_TRUE(svxDashboardHasReflectorConnectionEvidence(svxCleanDashboardText(extractHtmlText(p.html))))
          << "the evidence rule would apply";
      EXPECT_EQ(svxlinkReflectorStatus, "Not connected") << "before: " << before;
    }
  }
  // The rest of the page is read as before.
  EXPECT_TRUE(parseSvxlinkDashboardHtml(fixture("svxlink/dashboard_reflector_down.html")));
  EXPECT_EQ(svxlinkRadioStatus, "IDLE");
  EXPECT_EQ(svxlinkActiveTg, "2620");
  EXPECT_EQ(callsOf(heardList, heardCount), "DL1QRL DM5AB");
}

// The real page gives the reflector a one-cell table of its own, headed by the
// reflector's host name, right after the radio status table; "ReflectorLogic"
// in the logic list above it must not decide.
TEST_F(SvxlinkSourceTest, TheReflectorsOwnTableDecidesItsState) {
  // The reflector table is looked for right after a Radio Status table, so most snippets start
  // with this one-cell table.
  const std::string radio = "<table><tr><th>Radio Status</th></tr><tr><td>IDLE</td></tr></table>";
  struct Snippet {
    const char* name;
    std::string html;
    bool found;
    const char* status;
  } snippets[] = {
      {"host name heading", radio + "<table><tr><th>svx.dl-nord.example.net</th></tr><tr><td>Connected</td></tr></table>",
       true, "Connected"},
      {"down", radio + "<table><tr><th>svx.dl-nord.example.net</th></tr><tr><td style=\"background:#b00\">Not "
                        "connected</td></tr></table>",
       true, "Not connected"},
      {"repeater status, address with port",
       "<table><tr><th>Repeater Status</th></tr><tr><td>TX</td></tr></table>"
       "<table><tr><th style=\"width:100%\">192.0.2.7:5300</th></tr><tr><td>Not connected</td></tr></table>",
       true, "Not connected"},
      {"next table is a talk group", radio + "<table><tr><th>TG Default</th></tr><tr><td>connected 262</td></tr></table>",
       false, "before"},
      {"heading of words", radio + "<table><tr><th>Reflector status</th></tr><tr><td>Connected</td></tr></table>",
       false, "before"},
      {"cell names no state", radio + "<table><tr><th>svx.example.net</th></tr><tr><td>262</td></tr></table>", false,
       "before"},
      {"host table without a cell", radio + "<table><tr><th>svx.example.net</th></tr></table><td>Connected</td>",
       false, "before"},
      {"no radio status", "<table><tr><th>svx.example.net</th></tr><tr><td>Connected</td></tr></table>", false,
       "before"},
      {"radio table never closes", "<table><tr><th>Radio Status</th></tr><tr><td>IDLE</td></tr>", false, "before"},
      {"older page: status rows in one table", dashboardFixture("svxlink/dashboard_node.html"), false, "before"},
  };
  // Status starts as "before" each time: a snippet not found must leave it unchanged, which the
  // expected "before" values check.
  for (const Snippet& s : snippets) {
    String status = "before";
    EXPECT_EQ(svxExtractReflectorStatusFromHtml(String(s.html), status), s.found) << s.name;
    EXPECT_EQ(status, s.status) << s.name;
  }

  struct Page {
    const char* file;
    const char* reflector;
  } pages[] = {
      {"svxlink/node_reflector_connected.html", "Connected"},
      {"svxlink/node_reflector_not_connected.html", "Not connected"},
  };
  for (const Page& p : pages) {
    SCOPED_TRACE(p.file);
    const String html = fixture(p.file);
    // Asserted first so the test cannot pass by accident: if evidence overrode the table, the
    // not-connected fixture would read "Connected".
    ASSERT_TRUE(svxDashboardHasReflectorConnectionEvidence(svxCleanDashboardText(extractHtmlText(html))))
        << "the evidence rule would say Connected";
    // Each earlier value is tried so that the table's word wins whatever was stored, including the
    // opposite state.
    for (const char* before : {"", "Connected", "Not connected"}) {
      svxlinkReflectorStatus = before;
      ASSERT_TRUE(parseSvxlinkDashboardHtml(html));
      EXPECT_EQ(svxlinkReflectorStatus, p.reflector) << "before: " << before;
    }
    EXPECT_EQ(svxlinkRadioStatus, "IDLE");
    EXPECT_EQ(svxlinkDefaultTg, "262");
    EXPECT_EQ(svxlinkMonitorTgs, "262 2620 91");
    EXPECT_EQ(svxlinkActiveTg, "2620");
    EXPECT_EQ(joined(svxlinkLogics, svxlinkLogicCount), "SimplexLogic|ReflectorLogic");
    EXPECT_EQ(modulesText(), "Help|Parrot|EchoLink*|MetarInfo");
    EXPECT_EQ(callsOf(heardList, heardCount), "DL1QRL DM5AB DO7XYZ");
    // A running node with a readable page reports no problem.
    EXPECT_EQ(svxlinkNodeProblemText(), "");
  }
}

// A stopped node's info panel holds only "SvxLink is not running": the page
// is the node's own and says why its status is missing.
TEST_F(SvxlinkSourceTest, AStoppedNodeSaysSoInPlaceOfItsStatus) {
  // Erasing from the content div to the end leaves only the part of the stopped page above its
  // activity section.
  std::string withoutActivity = dashboardFixture("svxlink/node_not_running.html");
  withoutActivity.erase(withoutActivity.find("<div class=\"content\">"));
  const char* running = "svxlink/node_reflector_connected.html";
  const char* stopped = "svxlink/node_not_running.html";
  struct Case {
    const char* name;
    const char* earlier;
    String page;
    bool ok;
    const char* problem;
  } cases[] = {
      {"stopped node", running, fixture(stopped), true, "SVXLink not running"},
      // Only the problem changes here: that alone must redraw.
      {"stopped node without activity", running, String(withoutActivity), true, "SVXLink not running"},
      {"older stopped page", running, fixture("svxlink/dashboard_stopped.html"), true, "SVXLink not running"},
      // The panel served alone breaks the line inside the phrase.
      {"status panel alone", running, fixture("svxlink/status_panel_not_running.html"), true, "SVXLink not running"},
      {"phrase split without a blank", running, "<div>SVXLink Info</div><span>SvxLink is not<br/>running</span>", true,
       "SVXLink not running"},
      {"node runs again", stopped, fixture(running), true, ""},
      // Another dashboard's SvxLink panel is not this node's page.
      {"another dashboard with a SvxLink panel", running, fixture("svxlink/other_dashboard_svx_panel.html"), false, ""},
      {"error page", stopped, fixture("svxlink/dashboard_error.html"), false, "SVXLink not running"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetSvxlinkState();
    clearHeard();
    ASSERT_TRUE(parseSvxlinkDashboardHtml(fixture(c.earlier)));
    uiDirty = false;
    EXPECT_EQ(parseSvxlinkDashboardHtml(c.page), c.ok);
    EXPECT_EQ(svxlinkNodeProblemText(), c.problem);
    EXPECT_EQ(uiDirty, c.ok) << "a changed problem redraws; a page not taken changes nothing";
  }
  // resetSvxlinkState also clears the problem text, which the last case left as "not running".
  resetSvxlinkState();
  EXPECT_EQ(svxlinkNodeProblemText(), "");
}

// A stopped node shows no radio or reflector status but still lists its
// activity; a table under any other heading stays another page's.
TEST_F(SvxlinkSourceTest, AStoppedNodeStillListsItsActivity) {
  struct Case {
    const char* name;
    String page;
    bool ok;
    const char* heardCalls;
  } cases[] = {
      {"stopped node", fixture("svxlink/dashboard_stopped.html"), true, "DO7XYZ DL1QRL DM5AB"},
      {"stopped node, activity without rows",
       "<h2>SVXLink Info</h2><p>SVXLink is not running</p><h2>SVXReflector Activity</h2>"
       "<table><tr><td>Time</td><td>Callsign</td><td>TG #</td><td>Node</td><td>Source</td></tr></table>",
       true, ""},
      {"another dashboard with a SvxLink panel", fixture("svxlink/other_dashboard_svx_panel.html"), false,
       "DL1QRL DM5AB DO7XYZ DL2ABC DK4RS DG1LOW PA3ZZZ DL9MNO DH8PQR HB9STU DL3VWX DB1YZA"},
      {"info heading over a LastHeard table",
       "<h2>SVXLink Info</h2><b>LastHeard</b><table><tr><td>t</td><td>DL7ABC</td><td>262</td><td>n</td>"
       "<td>s</td></tr></table>",
       false, "DL1QRL DM5AB DO7XYZ DL2ABC DK4RS DG1LOW PA3ZZZ DL9MNO DH8PQR HB9STU DL3VWX DB1YZA"},
      // The node's untitled info panel alone: its own word, with no list to replace the one shown.
      {"stopped node without activity", "<h2>SVXLink Info</h2><p>SVXLink is not running</p>", true,
       "DL1QRL DM5AB DO7XYZ DL2ABC DK4RS DG1LOW PA3ZZZ DL9MNO DH8PQR HB9STU DL3VWX DB1YZA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetSvxlinkState();
    clearHeard();
    // Every case starts from the full node page with 12 heard calls, 2 logics and 5 modules. A
    // page that is not taken keeps all of these, while a taken stopped page empties the logics and
    // modules and replaces the list only when it has an activity table.
    ASSERT_TRUE(parseSvxlinkDashboardHtml(fixture("svxlink/dashboard_node.html")));
    lastError = "";
    EXPECT_EQ(parseSvxlinkDashboardHtml(c.page), c.ok);
    EXPECT_EQ(callsOf(heardList, heardCount), c.heardCalls);
    EXPECT_EQ(lastError == "SVXLink dashboard HTML not recognized", !c.ok);
    // A stopped node runs no logics and has no modules loaded.
    EXPECT_EQ(svxlinkLogicCount, c.ok ? 0 : 2);
    EXPECT_EQ(svxlinkModuleCount, c.ok ? 0 : 5);
  }
}

// The activity rows carry no duration: the node's radio status tells whether
// the newest caller still talks.
TEST_F(SvxlinkSourceTest, TheTalkerStaysLiveWhileTheRadioIsBusyThenHolds) {
  // A 12 s hold after the radio goes idle; the steps below add up to exactly this.
  cfg.callsignHoldMs = 12000;
  const String busy = fixture("svxlink/dashboard_node.html");
  String idle = busy;
  idle.replace(">RX</td>", ">IDLE</td>");
  ASSERT_NE(idle, busy);
  parsingSvxlinkData = true;

  ASSERT_TRUE(parseSvxlinkDashboardHtml(busy));
  ASSERT_EQ(liveRecord.callsign, "DL1QRL");
  // Four 5 s polls take 20 s, well past the 12 s hold, yet the talker stays live because each page
  // still reads RX. The first step also carries the clock over the wrap.
  for (int poll = 0; poll < 4; ++poll) {
    testClockAdvance(5000);
    ASSERT_TRUE(parseSvxlinkDashboardHtml(busy));
    EXPECT_TRUE(isLiveActive()) << "still talking after " << (poll + 1) * 5 << " s";
  }

  testClockAdvance(5000);
  ASSERT_TRUE(parseSvxlinkDashboardHtml(idle));
  // The first idle page stamps liveRecordMillis with the moment the end was seen; the hold counts
  // from there.
  const uint32_t endSeen = millis();
  EXPECT_EQ(liveRecordMillis, endSeen);
  // 5000 + 5000 + 2000 = 12000 ms, exactly the hold. Idle polls leave the stamp alone, so the
  // talker is still live at 12000 ms and goes quiet 1 ms later.
  for (uint32_t step : {5000u, 5000u, 2000u}) {
    testClockAdvance(step);
    ASSERT_TRUE(parseSvxlinkDashboardHtml(idle));
    EXPECT_EQ(liveRecordMillis, endSeen) << "an idle node extends nothing";
  }
  EXPECT_TRUE(isLiveActive());
  testClockAdvance(1);
  EXPECT_FALSE(isLiveActive());

  // A caller first seen on an idle page counts from first sight only.
  clearHeard();
  liveRecord = HeardRecord();
  ASSERT_TRUE(parseSvxlinkDashboardHtml(idle));
  const uint32_t firstSeen = millis();
  testClockAdvance(6000);
  ASSERT_TRUE(parseSvxlinkDashboardHtml(idle));
  EXPECT_EQ(liveRecordMillis, firstSeen);
  parsingSvxlinkData = false;

  // Only a status holding RX or TX counts as talking, in any case, with blanks allowed or as part
  // of a longer word; "RXOFF" and "Not running" do not count.
  for (const char* status : {"RX", "TX", " tx ", "TXing"}) EXPECT_TRUE(svxRadioStatusSaysTalking(status)) << status;
  for (const char* status : {"IDLE", "", "Listening", "RXOFF", "Not running"}) {
    EXPECT_FALSE(svxRadioStatusSaysTalking(status)) << status;
  }
}

TEST_F(SvxlinkSourceTest, SmallTextReaders) {
  struct Mode {
    const char* text;
    bool found;
    const char* mode;
  } modes[] = {
      {"Logic: RepeaterLogic Mode:   DUPLEX Host: x", true, "DUPLEX"},
      {"Mode:SIMPLEX<br>", true, "SIMPLEX"},
      {"Mode: FM&nbsp;x", true, "FM"},
      {"Mode: ", false, ""},
      {"Modules Loaded", false, ""},
  };
  // The mode is the word after "Mode:", past any blanks and up to a blank, markup or "&nbsp;", so
  // "Mode: FM&nbsp;x" gives "FM". An empty word is not a find.
  for (const Mode& m : modes) {
    String out;
    EXPECT_EQ(svxExtractModeFromText(m.text, out), m.found) << m.text;
    EXPECT_EQ(out, m.mode) << m.text;
  }

  struct Reboot {
    const char* html;
    bool found;
    const char* text;
  } reboots[] = {
      {"<th>Last Reboot</th><td>2024-05-01&nbsp;&nbsp;06:12</td>", true, "2024-05-01 06:12"},
      {"<td>Last Reboot: <b>yesterday</b></td>", true, ": yesterday"},
      // Without "</td>" the 160 characters after the label are read.
      {"Last Reboot <i>3 days ago</i>", true, "3 days ago"},
      {"<th>Last Reboot</th><td></td>", false, ""},
      {"no such label", false, ""},
  };
  // Tags are dropped, "&nbsp;" runs become one space, and everything after the label up to "</td>"
  // is kept, including the ": " in the second case. An empty cell is not a find.
  for (const Reboot& r : reboots) {
    String out;
    EXPECT_EQ(svxExtractLastRebootFromHtml(r.html, out), r.found) << r.html;
    EXPECT_EQ(out, r.text) << r.html;
  }

  // Whitespace runs and "&nbsp;" become single spaces, "&amp;" becomes "&", and the ends are
  // trimmed; text that is all blanks gives "".
  EXPECT_EQ(svxCleanDashboardText("  a\t\tb\r\n&nbsp;&amp; c   d  "), "a b & c d");
  EXPECT_EQ(svxCleanDashboardText(" \t "), "");

  String cells[8];
  // Only td cells count; th is skipped, inner tags are removed and blanks trimmed, while an empty
  // td still takes a slot, which gives 4.
  EXPECT_EQ(svxCollectTdTexts("<tr><td>a</td><td class=\"x\"> <b>b</b> </td><td></td><th>h</th><td>c</td></tr>",
                              cells, 8),
            4);
  EXPECT_EQ(joined(cells, 4), "a|b||c");
  // The capacity caps the count: three cells with room for 2 give 2.
  EXPECT_EQ(svxCollectTdTexts("<tr><td>1</td><td>2</td><td>3</td></tr>", cells, 2), 2);
  // A cell that never closes is not counted.
  EXPECT_EQ(svxCollectTdTexts("<tr><td>open", cells, 8), 0);
}

TEST_F(SvxlinkSourceTest, TableItemLimitsAndActiveModules) {
  std::string logics = "<table><tr><th>Active Logics</th></tr>";
  for (int i = 1; i <= 7; ++i) logics += "<tr><td>Logic" + std::to_string(i) + "</td></tr>";
  logics += "</table><table><tr><td>AfterTable</td></tr></table>";
  String items[SVXLINK_MAX_LOGICS];
  uint8_t count = 99;
  EXPECT_TRUE(svxExtractTableItems(String(logics), "Active Logics", items, SVXLINK_MAX_LOGICS, count));
  // Only the heading's own table is read, and it stops at SVXLINK_MAX_LOGICS (six here), so
  // neither the seventh logic nor the next table's cell appears.
  EXPECT_EQ(joined(items, count), "Logic1|Logic2|Logic3|Logic4|Logic5|Logic6") << "a seventh logic is ignored";
  EXPECT_FALSE(svxExtractTableItems("<p>Active Logics</p>", "Active Logics", items, 6, count));
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(svxExtractTableItems("Active Logics <td>x</td>", "Active Logics", items, 6, count))
      << "no table end";

  std::string modules = "<table><tr><th>Modules Loaded</th></tr><tr>";
  const char* const tags[] = {"", " style=\"background:MediumSeaGreen\"", " class=\"green\"",
                              " style=\"background:Green\"", " style=\"background:MEDIUMSEAGREEN\"",
                              "", "", "", ""};
  // The nine modules get the nine tag variants in order, so M2 and M3 carry the two green markers
  // and M4 and M5 the spellings that do not count.
  for (int i = 0; i < 9; ++i) modules += std::string("<td") + tags[i] + ">M" + std::to_string(i + 1) + "</td>";
  modules += "<td>No Modules</td></tr></table>";
  EXPECT_TRUE(svxExtractModules(String(modules)));
  // Eight modules fit, and only "MediumSeaGreen" as written and the "green" class mark a module
  // active. "Green" and "MEDIUMSEAGREEN" do not.
  EXPECT_EQ(modulesText(), "M1|M2*|M3*|M4|M5|M6|M7|M8") << "a ninth module is ignored; the colour test is case-sensitive";
  // A table whose only cell is "No Modules" holds no modules: false, with the count set to 0.
  EXPECT_FALSE(svxExtractModules("<table><tr><th>Modules Loaded</th></tr><tr><td>No Modules</td></tr></table>"));
  EXPECT_EQ(svxlinkModuleCount, 0);
}

TEST_F(SvxlinkSourceTest, LaterPagesKeepWhatTheyLackAndRedrawOnWatchedChanges) {
  const std::string node = dashboardFixture("svxlink/dashboard_node.html");
  // The first page sets the network name from the configured host and stamps the success time with
  // the current millis().
  ASSERT_TRUE(parseSvxlinkDashboardHtml(String(node)));
  EXPECT_EQ(svxlinkNetworkName, "svx-qrl.local") << "the network name starts as the host";
  EXPECT_EQ(svxlinkLastSuccessMillis, millis());
  cfg.svxlinkHost = "other.local";

  // Replaces the first occurrence of `from`; a missing text fails the test rather than quietly
  // comparing the unchanged page.
  auto variant = [&](const char* from, const char* to) {
    std::string page = node;
    const size_t p = page.find(from);
    EXPECT_NE(p, std::string::npos) << from;
    if (p != std::string::npos) page.replace(p, strlen(from), to);
    return String(page);
  };
  struct Case {
    const char* name;
    String page;
    bool redraw;
    const char* defaultTg;
    const char* activeTg;
  } cases[] = {
      {"same page", String(node), false, "262", "2620"},
      {"default TG alone", variant("<td>262</td></tr>\n  <tr><th>TG Monitor", "<td>263</td></tr>\n  <tr><th>TG Monitor"),
       false, "263", "2620"},
      {"empty default cell keeps it", variant("<td>262</td></tr>\n  <tr><th>TG Monitor", "<td></td></tr>\n  <tr><th>TG Monitor"),
       false, "262", "2620"},
      {"active TG", variant("<td>2620</td></tr>\n  <tr><th>Last", "<td>26200</td></tr>\n  <tr><th>Last"), true,
       "262", "26200"},
      {"radio status", variant(">RX</td>", ">TX</td>"), true, "262", "2620"},
  };
  // Each case re-parses the real page and pins the default TG to 262, so every variant is compared
  // against the same state with uiDirty cleared.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(parseSvxlinkDashboardHtml(String(node)));
    svxlinkDefaultTg = "262";
    uiDirty = false;
    EXPECT_TRUE(parseSvxlinkDashboardHtml(c.page));
    EXPECT_EQ(uiDirty, c.redraw);
    EXPECT_EQ(svxlinkDefaultTg, c.defaultTg);
    EXPECT_EQ(svxlinkActiveTg, c.activeTg);
    EXPECT_EQ(svxlinkNetworkName, "svx-qrl.local") << "the network name is set once";
  }

  // The node call is taken once; logics and modules are what the last page showed.
  EXPECT_TRUE(parseSvxlinkDashboardHtml(variant("Dashboard DB0QRL</h1>", "Dashboard DB0XYZ</h1>")));
  EXPECT_EQ(svxlinkCallsign, "DB0QRL");
  // The German page has no modules, so the module list empties, while reboot, mode and monitor
  // TGs, which the page lacks, keep their earlier values.
  EXPECT_TRUE(parseSvxlinkDashboardHtml(fixture("svxlink/dashboard_node_de.html")));
  EXPECT_EQ(modulesText(), "");
  EXPECT_EQ(svxlinkLastReboot, "2024-05-01 06:12:44") << "a page without the reboot text keeps it";
  EXPECT_EQ(svxlinkModeText, "SIMPLEX");
  EXPECT_EQ(svxlinkMonitorTgs, "262 2620 26200 91");
}

TEST_F(SvxlinkSourceTest, HugeAndHostilePagesEndWithoutHarm) {
  // Two megabytes of log text with long blank runs in front of the status table.
  std::string node = dashboardFixture("svxlink/dashboard_node.html");
  std::string filler = "<pre>";
  while (filler.size() < 2u * 1024 * 1024) filler += "18:00:00: ReflectorLogic: Talker start   \t\t      on TG #262\n";
  filler += "</pre>";
  // Inserted before the first panel div, so everything the parser reads comes after the filler.
  node.insert(node.find("<div class=\"panel\">"), filler);
  EXPECT_TRUE(parseSvxlinkDashboardHtml(String(node)));
  EXPECT_EQ(svxlinkRadioStatus, "RX");
  EXPECT_EQ(heardCount, MAX_HEARD);

  // Long runs of '<', '>' and blanks after anchors the parser looks for, a table of 100000 letters
  // with unclosed cells, and bare labels with nothing after them.
  const std::vector<std::string> hostile = {
      "Dashboard" + std::string(300000, '<'),
      "Dashboard <td" + std::string(300000, '>'),
      "SVXReflector Activity <table>" + std::string(100000, 'x') + "<tr><td><td><td><td><td><td></table>",
      std::string("Dashboard >Radio Status</th><td>") + std::string(200000, ' '),
      "Last Reboot",
      "Mode:",
      "Dashboard ",
  };
  for (const std::string& page : hostile) {
    // The result is not checked here: each page must only end, with the heard, logic and module
    // counts still inside their bounds.
    parseSvxlinkDashboardHtml(String(page));
    EXPECT_GE(heardCount, 0);
    EXPECT_LE(heardCount, MAX_HEARD);
    EXPECT_LE(svxlinkLogicCount, SVXLINK_MAX_LOGICS);
    EXPECT_LE(svxlinkModuleCount, SVXLINK_MAX_MODULES);
  }
}

// However a broken or hostile node fills its page, reading it costs about what
// the real page padded with letters to the same size costs: a run of the
// first byte of each word the reader seeks, or of a byte that opens or closes
// markup, in the page's text or inside the tag of the status cell it reads
// (where the page's text holds none of it). Measured
// beside the padded page in the same process: every run at 1 MiB, the
// costliest again at 4 MiB.
TEST_F(SvxlinkSourceTest, AnyPageCostsAboutWhatThePaddedRealPageCosts) {
  // The bytes whose runs make the hostile pages are the first bytes of each label and piece of
  // markup the parse looks for, together with those of the lower-case status words.
  const std::string bytes = firstBytesSought(
      {"<td", "</td>", "<tr", "</tr>", "<table", "</table>", "<th", "</th>", "<title>", "SVXLink Info",
       "SVXReflector Activity", "Dashboard", "LastHeard", "Last Reboot", "Active Logics", "Modules Loaded",
       ">Radio Status</th>", ">TG Default</th>", "Mode:", " Host:", " Lokale Zeit:", "1.reflector",
       "EchoLink Users", "TXing", "MediumSeaGreen", "green", "&nbsp;"},
      {"reflectorlogic", "svxreflector", "tg default", "not connected", "disconnected", "no status", "unknown",
       "connected", "online", "active", "svxlink is not running"});
  const std::string node = dashboardFixture("svxlink/dashboard_node.html");
  // The runs go in two places: between the panels, in text the parse walks over, and inside the
  // radio status cell's tag, ahead of the "RX" that it reads.
  const struct {
    const char* name;
    size_t at;
  } places[] = {
      {"between the panels", node.find("<div class=\"panel\">")},
      {"in the radio status cell's tag", node.find("color:#000\">RX</td>")},
  };
  // The parse result is ignored; only its cost is compared.
  const auto read = [](const String& page) { parseSvxlinkDashboardHtml(page); };
  for (const auto& place : places) {
    SCOPED_TRACE(place.name);
    // A missing anchor would give npos, and the run could not be placed.
    ASSERT_NE(place.at, std::string::npos);
    // Compares the cost of reading each run against the cost of the padded real page, and gives
    // back the costliest shape with its ratios at 1 MiB and 4 MiB.
    const ReadRunCosts costs = compareRunCosts(read, node, place.at, bytes);
    std::printf("%s: worst %s, %.2f times the padded page at 1 MiB, %.2f at 4 MiB\n", place.name,
                costs.worstShape.c_str(), costs.worstAt1MiB, costs.worstAt4MiB);
  }
}

TEST_F(SvxlinkSourceTest, AprsAlertFollowsTheNewestSvxlinkUser) {
  cfg.aprsEnabled = true;
  cfg.aprsApiKey = "key";
  aprsState = AprsState();
  aprsState.valid = true;
  aprsState.callsign = "dl1qrl";
  heardList[0] = heard("DL1QRL");
  heardCount = 1;

  // With the SvxLink heard cache empty, the active heard list gives the newest user.
  EXPECT_EQ(currentSvxlinkUserCallsign(), "DL1QRL") << "with an empty SvxLink cache the active list counts";
  EXPECT_TRUE(svxlinkAprsAlertVisible());
  // Once the cache holds a call, that call wins over the active list; DM5AB is not the APRS call,
  // so no alert is shown.
  svxlinkHeardList[0] = heard("DM5AB");
  svxlinkHeardCount = 1;
  EXPECT_EQ(currentSvxlinkUserCallsign(), "DM5AB");
  EXPECT_FALSE(svxlinkAprsAlertVisible());
  // The APRS source call also matches when the state's own call is empty.
  aprsState.callsign = "";
  aprsState.sourceCallsign = "DM5AB";
  EXPECT_TRUE(svxlinkAprsAlertVisible());

  // Unary + turns each capture-free lambda into a plain function pointer, so the braced list has
  // one element type for the loop.
  for (auto off : {+[] { aprsState.valid = false; }, +[] { cfg.aprsEnabled = false; },
                   +[] { currentWatchSource = WATCH_MMDVM; }}) {
    // All three conditions are set again before each switch-off, so each case proves that one
    // condition alone hides the alert.
    aprsState.valid = true;
    cfg.aprsEnabled = true;
    currentWatchSource = WATCH_SVXLINK;
    off();
    EXPECT_FALSE(svxlinkAprsAlertVisible());
  }
  currentWatchSource = WATCH_SVXLINK;
  cfg.aprsEnabled = true;
  aprsState.valid = true;

  uiDirty = false;
  aprsInfoPopupScrollLines = 5;
  // Opening the popup clears the nearby selection, scrolls to the top, sets a one-line page step
  // and asks for a redraw.
  openSvxlinkAprsCommentPopup();
  EXPECT_TRUE(aprsCommentPopupOpen);
  EXPECT_EQ(selectedAprsNearbyCall, "");
  EXPECT_EQ(aprsInfoPopupScrollLines, 0);
  EXPECT_EQ(aprsInfoPopupPageStepLines, 1);
  EXPECT_TRUE(uiDirty);
  uiDirty = false;
  // Updating the alert from the state asks for a redraw as well.
  updateSvxlinkAprsCommentAlertFromState();
  EXPECT_TRUE(uiDirty);
  clearSvxlinkAprsCommentAlert();
  EXPECT_FALSE(aprsCommentPopupOpen);

  // No alert: the popup stays shut.
  aprsState.valid = false;
  openSvxlinkAprsCommentPopup();
  EXPECT_FALSE(aprsCommentPopupOpen);
}

// Polls against the fixture dashboard.
class SvxlinkFetchTest : public DashboardServerTest<SvxlinkSourceTest> {
protected:
  // The base SetUp starts the fixture server; after a fatal failure there is no server to point
  // at, so the host is set only when it is up.
  void SetUp() override {
    DashboardServerTest::SetUp();
    if (HasFatalFailure()) return;
    cfg.svxlinkHost = server_->host().c_str();
  }
};

TEST_F(SvxlinkFetchTest, DashboardPageFillsTheNodeAndTheHeardCache) {
  ASSERT_TRUE(server_->serve("/index.php", "svxlink/dashboard_node.html"));
  const uint32_t qsosBefore = sessionInfo.totalQsos;
  EXPECT_TRUE(fetchUntilDone(planSvxlinkFetch, applySvxlinkAnswer));
  const std::vector<DashboardServer::Request> seen = server_->requests();
  // One poll makes one request, for the HTML page with an HTML Accept header and no display token.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/index.php");
  EXPECT_EQ(seen[0].header("Accept"), "text/html");
  EXPECT_FALSE(seen[0].has("X-Display-Token"));

  EXPECT_EQ(svxlinkRadioStatus, "RX");
  EXPECT_EQ(heardCount, MAX_HEARD);
  EXPECT_EQ(svxlinkHeardCount, MAX_HEARD) << "a parsed page is kept in the SvxLink heard cache";
  EXPECT_EQ(liveRecord.callsign, "DL1QRL");
  EXPECT_EQ(footerText, "SVXLink dashboard OK");
  EXPECT_FALSE(parsingSvxlinkData);
  EXPECT_EQ(diagnosticsState.fetchOk, 1u);
  EXPECT_EQ(diagnosticsState.lastApiStatusCode, 200);
  EXPECT_EQ(sessionInfo.totalQsos, qsosBefore + 1);

  // The same newest row again on a page whose radio still reads "RX": no new
  // transmission, but the talker stays live.
  const SessionInfo before = sessionInfo;
  testClockAdvance(5000);
  EXPECT_TRUE(fetchUntilDone(planSvxlinkFetch, applySvxlinkAnswer));
  EXPECT_EQ(liveRecordMillis, millis());
  EXPECT_EQ(sessionInfo.totalQsos, before.totalQsos);
}

TEST_F(SvxlinkFetchTest, AStoppedNodeIsAParsedPage) {
  ASSERT_TRUE(server_->serve("/index.php", "svxlink/dashboard_stopped.html"));
  EXPECT_TRUE(fetchUntilDone(planSvxlinkFetch, applySvxlinkAnswer));
  EXPECT_EQ(footerText, "SVXLink dashboard OK");
  EXPECT_EQ(callsOf(heardList, heardCount), "DO7XYZ DL1QRL DM5AB");
  EXPECT_EQ(svxlinkHeardCount, 3) << "the parsed page is kept in the SvxLink heard cache";
  EXPECT_EQ(diagnosticsState.fetchOk, 1u);
  EXPECT_EQ(diagnosticsState.fetchFail, 0u);
}

// A poll without a page of the node leaves its last status stale: the pages
// are told why, in the words the status box uses for any dashboard.
TEST_F(SvxlinkFetchTest, AFailedPollNamesItsCauseUntilTheNodeAnswersAgain) {
  // The steps run in order and share the node state, so each expected problem text follows from
  // the step before it. A stopped node is a successful poll that still reports its problem.
  struct Step {
    const char* name;
    bool api;
    const char* host;  // null: the fixture dashboard
    const char* file;
    int status;
    bool ok;
    const char* problem;
  } steps[] = {
      {"page missing", false, nullptr, "svxlink/node_reflector_connected.html", 404, false, "Dashboard HTTP 404"},
      {"node page", false, nullptr, "svxlink/node_reflector_connected.html", 200, true, ""},
      {"server error", false, nullptr, "svxlink/node_reflector_connected.html", 500, false, "Dashboard HTTP 500"},
      // A page that cannot be read vouches for nothing read before.
      {"not a dashboard", false, nullptr, "svxlink/not_a_dashboard.html", 200, false, "Dashboard unreadable"},
      {"nobody listens", false, "127.0.0.1:1", "", 200, false, "Dashboard not answering"},
      {"stopped node", false, nullptr, "svxlink/node_not_running.html", 200, true, "SVXLink not running"},
      {"display API missing", true, nullptr, "svxlink/display.json", 404, false, "Dashboard HTTP 404"},
      {"display API", true, nullptr, "svxlink/display.json", 200, true, ""},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    // The server forgets earlier routes and requests, so each step serves only its own file and
    // status.
    ASSERT_TRUE(server_->reset());
    cfg.svxlinkSource = s.api ? "api" : "url";
    ASSERT_TRUE(server_->serve(s.api ? "/api/display-json.php" : "/index.php", s.file, s.status));
    cfg.svxlinkHost = s.host ? s.host : server_->host().c_str();
    EXPECT_EQ(quiet([] { return fetchUntilDone(planSvxlinkFetch, applySvxlinkAnswer); }), s.ok);
    EXPECT_EQ(svxlinkNodeProblemText(), s.problem);
  }
}

TEST_F(SvxlinkFetchTest, DisplayJsonFillsOnlyTheHeardState) {
  cfg.svxlinkSource = "api";
  cfg.svxlinkApiPath = "/index.php";  // the page default turns into the API's own
  ASSERT_TRUE(server_->serve("/api/display-json.php", "svxlink/display.json"));
  EXPECT_TRUE(fetchUntilDone(planSvxlinkFetch, applySvxlinkAnswer));
  const std::vector<DashboardServer::Request> seen = server_->requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/api/display-json.php");
  EXPECT_EQ(seen[0].header("Accept"), "application/json");
  ASSERT_EQ(heardCount, 2);
  EXPECT_EQ(heardList[0].mode, "SVXLink");
  EXPECT_EQ(heardList[0].src, "SVXRef");
  EXPECT_EQ(heardList[1].src, "SVXRef-DE");
  EXPECT_EQ(heardList[0].targetName, "Sachsen-Anhalt");
  // The display JSON fills only the heard state, so the radio status and node call keep the empty
  // values from SetUp.
  EXPECT_EQ(svxlinkRadioStatus, "");
  EXPECT_EQ(svxlinkCallsign, "");
  EXPECT_EQ(footerText, String("SVXLink API updated from ") + server_->host().c_str());
  EXPECT_EQ(svxlinkHeardCount, 2);
}

TEST_F(SvxlinkFetchTest, FailedPollsKeepTheScreenAsleepAndTheDataShown) {
  struct Case {
    const char* name;
    bool wifi;
    const char* host;  // null: the fixture dashboard
    const char* file;
    int status;
    const char* footer;
    int code;
  } cases[] = {
      {"no network", false, nullptr, "svxlink/dashboard_node.html", 200, "Wi-Fi disconnected", -1},
      {"no host", true, "", "svxlink/dashboard_node.html", 200, "SVXLink host missing", -1},
      {"missing page", true, nullptr, "svxlink/dashboard_node.html", 404, "SVXLink HTTP: 404", 404},
      {"nobody listens", true, "127.0.0.1:1", "", 200, "SVXLink HTTP: -2", -2},
      {"not a dashboard", true, nullptr, "svxlink/not_a_dashboard.html", 200, "SVXLink parse failed", 200},
      {"error page", true, nullptr, "svxlink/dashboard_error.html", 200, "SVXLink parse failed", 200},
      {"display JSON without a list", true, nullptr, "svxlink/dashboard_error.html", 200, "SVXLink parse failed",
       200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(server_->reset());
    // The source is chosen from the case name: the JSON case serves the error page at the API
    // path.
    const bool api = std::string(c.name).find("JSON") != std::string::npos;
    cfg.svxlinkSource = api ? "api" : "url";
    ASSERT_TRUE(server_->serve(api ? "/api/display-json.php" : "/index.php", c.file, c.status));
    cfg.svxlinkHost = c.host ? c.host : server_->host().c_str();
    cfg.pistarHost = "";
    WiFi.testSetStatus(c.wifi ? WL_CONNECTED : WL_DISCONNECTED);
    wifiOk = true;
    footerText = "Earlier footer";
    diagnosticsState = DiagnosticsState();
    // Earlier data is set before each poll: one heard call, an idle radio and an empty cache, all
    // of which a failed poll must leave as they are.
    heardList[0] = heard("DL1OLD");
    heardCount = 1;
    svxlinkHeardCount = 0;
    svxlinkRadioStatus = "IDLE";
    const uint32_t quietSince = millis() - 60000u;
    lastInteractionMillis = quietSince;
    screensaverActive = true;

    EXPECT_FALSE(quiet([] { return fetchUntilDone(planSvxlinkFetch, applySvxlinkAnswer); }));
    EXPECT_EQ(footerText, c.footer);
    // A page that cannot be read leaves nothing read before to vouch for.
    EXPECT_EQ(svxlinkNodeProblemText() == "Dashboard unreadable", std::string(c.footer) == "SVXLink parse failed");
    EXPECT_EQ(lastInteractionMillis, quietSince) << "a failure footer woke the screen";
    EXPECT_EQ(diagnosticsState.fetchFail, 1u);
    // -1 when no request was made, -2 when nobody answered, and otherwise the HTTP status the
    // server sent.
    EXPECT_EQ(diagnosticsState.lastApiStatusCode, c.code);
    EXPECT_EQ(wifiOk, c.wifi);
    EXPECT_EQ(heardCount, 1);
    EXPECT_EQ(svxlinkRadioStatus, "IDLE");
    EXPECT_EQ(svxlinkHeardCount, 0) << "a failed poll saved the heard cache";
    EXPECT_FALSE(parsingSvxlinkData);
  }
}

}  // namespace
