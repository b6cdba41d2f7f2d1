// The DVSwitch source: its last-heard and status page readers over the
// dashboard fixtures, the rules for applying them, and polls against the
// fixture dashboard.
#include "sources/dvswitch_source.h"
#include "../fetch_turns.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../state/state_fixture.h"
#include "dashboard_server.h"
#include "manual_clock.h"
#include "reply_shapes.h"
#include "sources/dmr_slots.h"
#include "state/status_helpers.h"

namespace {

String fixture(const std::string& name) { return String(dashboardFixture(name)); }

// One letter per mode in the order DMR, D-Star, YSF, P25, NXDN, POCSAG:
// E enabled, D disabled, - not known.
std::string modeLetters() {
  std::string out;
  for (const ModeStatus* st : {&modeDMR, &modeDSTAR, &modeYSF, &modeP25, &modeNXDN, &modePOCSAG}) {
    out += !st->known ? '-' : st->enabled ? 'E' : 'D';
  }
  return out;
}

std::string describe(const HeardRecord& r) {
  return (r.timeUtc + "|" + r.mode + "|" + r.timeslot + "|" + r.callsign + "|" + r.target + "|" + r.src + "|" +
          r.duration + "|" + r.loss + "|" + r.ber)
      .str();
}

class DvswitchSourceTest : public SketchStateTest {
protected:
  void SetUp() override {
    SketchStateTest::SetUp();
    savedTs1_ = dmrTs1LiveRecord;
    savedTs2_ = dmrTs2LiveRecord;
    savedTs1Ms_ = dmrTs1LiveRecordMillis;
    savedTs2Ms_ = dmrTs2LiveRecordMillis;
    cfg.dvswitchEnabled = true;
    cfg.dvswitchHost = "dvswitch.local";
    currentWatchSource = WATCH_DVSWITCH;
    resetModeStatuses();
    clearHeard();
    clearDmrTimeslotLiveRecords();
    liveRecord = HeardRecord();
    liveRecordMillis = 0;
    footerText = "";
    footerDirty = false;
    screensaverActive = false;
    diagnosticsState = DiagnosticsState();
    testClockSet(0xFFFFF000u);  // just below the wrap of millis()
  }
  void TearDown() override {
    dmrTs1LiveRecord = savedTs1_;
    dmrTs2LiveRecord = savedTs2_;
    dmrTs1LiveRecordMillis = savedTs1Ms_;
    dmrTs2LiveRecordMillis = savedTs2Ms_;
    SketchStateTest::TearDown();
  }

private:
  HeardRecord savedTs1_, savedTs2_;
  uint32_t savedTs1Ms_ = 0, savedTs2Ms_ = 0;
};

TEST_F(DvswitchSourceTest, BothTableLayoutsGiveTheirRecords) {
  struct Case {
    const char* file;
    std::vector<std::string> records;
    bool datedLongAgo;  // its rows carry a date that is past
  } cases[] = {
      // Eight columns; a row without a call and a 5-cell row are dropped, the
      // header written with data cells is skipped, and the "Local Activity"
      // table's rows follow in page order.
      {"dvswitch/lh_8col.html",
       {"18:43:51 May 3rd|DMR|2|DL1QRL|TG 262|Net|4.2|0%|0.0%",
        "18:41:07 May 3rd|DSTAR||DM5AB /ID51|CQCQCQ|RF|12.8|1%|0.3%",
        "18:37:12 May 3rd|YSF||DO7XYZ|DG-ID 0|Net|3.0|0%|0.0%",
        "18:33:20 May 3rd|DMR|1|DK4RS|TG 91|Net|1.1||",
        "18:30:02 May 3rd|NXDN||DG1LOW|TG 65000|RF|2.5|0%|0.1%"},
       true},
      // Nine columns and more: the column after the call sign is passed over.
      {"dvswitch/lh_9col.html",
       {"16:43:51|DMR|1|DL1QRL|TG 2620|Net|7.5|0%|0.1%", "16:41:07|DMR|2|DM5AB|TG 262|RF|2.0|0%|0.0%",
        "16:39:40|DMR|2|DO7XYZ|TG 26200|Net|1.0|3%|1.2%"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    clearHeard();
    EXPECT_TRUE(parseDvswitchLastHeardHtml(fixture(c.file)));
    std::vector<std::string> got;
    for (int i = 0; i < heardCount; ++i) {
      got.push_back(describe(heardList[i]));
      EXPECT_TRUE(heardList[i].valid);
      EXPECT_EQ(heardList[i].name, "") << "the name column is not used";
    }
    EXPECT_EQ(got, c.records);
    EXPECT_EQ(liveRecord.callsign, heardList[0].callsign);
    EXPECT_TRUE(liveRecord.valid);
    if (c.datedLongAgo) {
      EXPECT_FALSE(isLiveActive()) << "a row dated long ago heads the list as history";
    } else {
      EXPECT_EQ(liveRecordMillis, millis());
    }
  }
  // The newest record of each DMR slot is live on that slot.
  EXPECT_EQ(dmrTimeslotRecord(1).callsign, "DL1QRL");
  EXPECT_EQ(dmrTimeslotRecord(2).callsign, "DM5AB");

  // A table of 30 rows gives the first 12.
  std::string many = "<table>";
  for (int i = 0; i < 30; ++i) {
    many += "<tr><td>t</td><td>DMR</td><td>C" + std::to_string(i) + "</td><td>TG</td><td>Net</td><td>1</td></tr>";
  }
  HeardRecord list[MAX_HEARD];
  int count = 0;
  ASSERT_TRUE(dvswitchScanLastHeardRecords(String(many + "</table>"), list, count));
  EXPECT_EQ(count, MAX_HEARD);
  EXPECT_EQ(list[11].callsign, "C11");
}

// While the newest row runs its Dur(s), Loss and BER cells are empty: it stays
// live; once they are filled the hold counts from that poll and no further.
TEST_F(DvswitchSourceTest, ARunningRowStaysLiveThenHoldsFromItsEnd) {
  cfg.callsignHoldMs = 12000;
  const String running = fixture("dvswitch/lh_running.html");
  const String ended = fixture("dvswitch/lh_running_ended.html");
  ASSERT_TRUE(parseDvswitchLastHeardHtml(running));
  ASSERT_EQ(liveRecord.callsign, "DL1QRL");
  for (int poll = 0; poll < 4; ++poll) {
    testClockAdvance(5000);
    ASSERT_TRUE(parseDvswitchLastHeardHtml(running));
    EXPECT_TRUE(isLiveActive()) << "poll " << poll;
  }
  testClockAdvance(5000);
  ASSERT_TRUE(parseDvswitchLastHeardHtml(ended));
  const uint32_t endSeen = millis();
  EXPECT_EQ(liveRecord.duration, "9.6");
  for (int poll = 0; poll < 2; ++poll) {
    testClockAdvance(5000);
    ASSERT_TRUE(parseDvswitchLastHeardHtml(ended));
    EXPECT_EQ(liveRecordMillis, endSeen);
  }
  testClockAdvance(2001);
  ASSERT_TRUE(parseDvswitchLastHeardHtml(ended));
  EXPECT_FALSE(isLiveActive()) << "the hold after the end is over";
}

TEST_F(DvswitchSourceTest, RepeatedEndedRowsKeepTheirLiveTimeWithoutARedraw) {
  const String page = fixture("dvswitch/lh_8col.html");
  ASSERT_TRUE(parseDvswitchLastHeardHtml(page));
  EXPECT_TRUE(uiDirty);
  const uint32_t firstSeen = liveRecordMillis;
  uiDirty = false;
  testClockAdvance(4000);
  ASSERT_TRUE(parseDvswitchLastHeardHtml(page));
  EXPECT_FALSE(uiDirty);
  EXPECT_EQ(liveRecordMillis, firstSeen) << "an ended row listed again is not extended";

  // Nothing to take: list and live record stay as they were.
  for (const char* file : {"dvswitch/lh_empty.html", "dvswitch/status_mode_cell.html"}) {
    testClockAdvance(1000);
    EXPECT_FALSE(parseDvswitchLastHeardHtml(fixture(file))) << file;
    EXPECT_EQ(heardCount, 5);
    EXPECT_EQ(liveRecord.callsign, "DL1QRL");
    EXPECT_NE(liveRecordMillis, millis());
  }

  // A shorter list replaces the first records and redraws.
  ASSERT_TRUE(parseDvswitchLastHeardHtml(fixture("dvswitch/lh_9col.html")));
  EXPECT_TRUE(uiDirty);
  EXPECT_EQ(heardCount, 3);
}

TEST_F(DvswitchSourceTest, CellAndModeTexts) {
  struct Cell {
    const char* html;
    const char* text;
  } cells[] = {
      {"&nbsp;<a href=\"x\">DL1QRL</a>&nbsp;<img src=\"de.png\">", "DL1QRL"},
      {"A&#160;&#160;&#160;B", "A B"},
      {"Anna &amp; Co", "Anna & Co"},
      {"&lt;b&gt;bold&lt;/b&gt; &quot;q&quot;", "bold \"q\""},  // an escaped tag goes like a real one
      {"a > b", "a b"},
      {"open <tag never closed", "open"},
      {"  ", ""},
  };
  for (const Cell& c : cells) EXPECT_EQ(htmlDecodeDvswitchCell(c.html), c.text) << c.html;

  struct Mode {
    const char* raw;
    const char* mode;
    const char* slot;
  } modes[] = {
      {" DMR Slot 2 ", "DMR", "2"}, {"dmr slot 1", "DMR", "1"}, {"DMR SLOT", "DMR", "SLOT"},
      {"D-Star", "DSTAR", ""},      {"System Fusion", "YSF", ""}, {"SYSTEM fusion", "YSF", ""},
      {"p25", "P25", ""},           {"DMR", "DMR", ""},          {"", "", ""},
  };
  for (const Mode& m : modes) {
    String slot = "old";
    EXPECT_EQ(normalizeDvswitchMode(m.raw, slot), m.mode) << m.raw;
    EXPECT_EQ(slot, m.slot) << m.raw;
  }

  String row[12];
  EXPECT_EQ(dvswitchExtractCells("<tr><td>1</td><td a=b>2</td><th>x</th><td></td></tr>", row, 12), 3);
  EXPECT_EQ(row[2], "");
  EXPECT_EQ(dvswitchExtractCells("<tr><td>1</td><td>2</td><td>3</td></tr>", row, 2), 2);
  EXPECT_EQ(dvswitchExtractCells("<tr><td>1</td><td>2", row, 12), 1);
}

// The time cell carries month and day; the year is the latest in which the
// date is not after today, read as local time.
TEST(DvswitchRowDates, TheYearIsTheLatestThatIsNotInTheFuture) {
  const auto day = [](int year, int month, int mday) {
    tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = mday;
    t.tm_hour = 12;
    return t;
  };
  const auto local = [](int year, int month, int mday, int h, int m, int s) {
    tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = mday;
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = s;
    t.tm_isdst = -1;
    return mktime(&t);
  };
  struct Case {
    const char* cell;
    tm today;
    bool ok;
    time_t want;
  };
  const tm dec15 = day(2026, 12, 15);
  const Case cases[] = {
      {"15:03:22 May 12", dec15, true, local(2026, 5, 12, 15, 3, 22)},
      {"&nbsp;18:43:51 May 3rd", dec15, true, local(2026, 5, 3, 18, 43, 51)},
      {"9:41:50 september 1st", dec15, true, local(2026, 9, 1, 9, 41, 50)},
      {"23:59:59 Dec 15", dec15, true, local(2026, 12, 15, 23, 59, 59)},  // today, later in the day: still today
      {"00:00:01 Dec 16", dec15, true, local(2025, 12, 16, 0, 0, 1)},     // tomorrow's date is last year's
      {"23:59:59 Dec 31", day(2027, 1, 1), true, local(2026, 12, 31, 23, 59, 59)},
      {"12:00:00 Feb 29", dec15, true, local(2024, 2, 29, 12, 0, 0)},  // the latest year that has the date
      {"12:00:00 Feb 29", day(2028, 3, 1), true, local(2028, 2, 29, 12, 0, 0)},
      {"12:00:00 Feb 30", dec15, false, 0},
      {"12:00:00 May 0", dec15, false, 0},
      {"15:03:22", dec15, false, 0},  // no date: nothing to go by
      {"May 12", dec15, false, 0},
      {"15:03:22 Foo 12", dec15, false, 0},
      {"15:03:22 May", dec15, false, 0},
  };
  for (const Case& c : cases) {
    time_t got = 0;
    EXPECT_EQ(dvswitchRowStart(c.cell, c.today, got), c.ok) << c.cell;
    if (c.ok) {
      EXPECT_EQ(got, c.want) << c.cell;
    }
  }
}

// A row that ended long ago by its own date heads the list as history: not
// live, and no DMR slot lit; a row that just ended is live.
TEST_F(DvswitchSourceTest, ARowDatedLongAgoIsHistory) {
  cfg.callsignHoldMs = 12000;
  const auto pageStartedAgo = [](long seconds, const char* duration) {
    const time_t started = time(nullptr) - seconds;
    tm parts{};
    desktop_localtime_r(&started, &parts);
    char cell[48];
    strftime(cell, sizeof cell, "%H:%M:%S %b %d", &parts);
    return String(std::string("<table><tr><td>&nbsp;") + cell +
                  "</td><td>DMR Slot 2</td><td>DL1QRL</td><td>TG 262</td><td>Net</td><td>" + duration +
                  // A running row has no loss and BER yet either.
                  (*duration ? "</td><td>0%</td><td>0.0%" : "</td><td></td><td>") + "</td></tr></table>");
  };
  struct Case {
    const char* what;
    long startedAgo;
    const char* duration;
    bool live;
  };
  const Case cases[] = {
      {"months back", 120L * 86400, "3.4", false},
      {"yesterday", 86400, "3.4", false},
      {"ended a minute ago", 64, "3.4", false},
      {"ended just now", 5, "3.4", true},
      {"running since a minute", 60, "", true},
      // Longer than any transmission: cut off and never ended (the host crashed).
      {"still running, begun an hour ago", 3600, "", false},
      {"still running, begun months ago", 120L * 86400, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearHeard();
    clearDmrTimeslotLiveRecords();
    liveRecord = HeardRecord();
    ASSERT_TRUE(parseDvswitchLastHeardHtml(pageStartedAgo(c.startedAgo, c.duration)));
    EXPECT_EQ(heardCount, 1);
    EXPECT_EQ(liveRecord.callsign, "DL1QRL");
    EXPECT_EQ(isLiveActive(), c.live);
    EXPECT_EQ(isDmrTimeslotLiveActive(2), c.live);
    testClockAdvance(5000);
    ASSERT_TRUE(parseDvswitchLastHeardHtml(pageStartedAgo(c.startedAgo, c.duration)));
    EXPECT_EQ(isLiveActive(), c.live) << "the next poll lists it again";
  }

  // A bridge that listens with only months-old rows on its page: none of them is live.
  clearHeard();
  clearDmrTimeslotLiveRecords();
  liveRecord = HeardRecord();
  const char* page = "dvswitch/lh_time_cells.html";
  time_t may12 = 0;
  const time_t now = time(nullptr);
  tm today{};
  desktop_localtime_r(&now, &today);
  ASSERT_TRUE(dvswitchRowStart("15:03:22 May 12", today, may12));
  if (difftime(now, may12) < 3 * 86400.0) page = "dvswitch/lh_months_back_nov.html";  // May 12 is too near
  ASSERT_TRUE(parseDvswitchLastHeardHtml(fixture(page)));
  EXPECT_EQ(heardCount, 4);
  EXPECT_FALSE(isLiveActive());
  EXPECT_FALSE(isDmrTimeslotLiveActive(1));
  EXPECT_FALSE(isDmrTimeslotLiveActive(2));
}

// OFFLINE, or a master "Not Connected": the mode it is set to is not shown
// working and the status line says offline, until the bridge is back.
TEST_F(DvswitchSourceTest, AnOfflineBridgeIsNotShownWorking) {
  struct Step {
    const char* file;
    const char* letters;
    const char* status;
    const char* footer;
  } steps[] = {
      {"dvswitch/status_listening_dmr.html", "EDDDDD", "", "DVSwitch mode: DMR"},
      {"dvswitch/status_offline.html", "DDDDDD", "DVSWITCH OFFLINE", "DVSwitch offline"},
      {"dvswitch/status_listening_dmr.html", "EDDDDD", "", "DVSwitch mode: DMR"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.file);
    uiDirty = false;
    EXPECT_TRUE(parseDvswitchStatusHtml(fixture(s.file)));
    EXPECT_EQ(modeLetters(), s.letters);
    EXPECT_EQ(hotspotStatusText, s.status);
    EXPECT_EQ(footerText, s.footer);
    EXPECT_TRUE(uiDirty);
  }

  struct Text {
    const char* html;
    bool offline;
  } texts[] = {
      {"<div class=\"status\"><span>OFFLINE</span></div>", true},
      {"<th>Master</th><td>Not Connected</td>", true},  // no mode at all: still a known state
      {"<TH>master</TH><td>&nbsp;not connected&nbsp;</td>", true},
      {"<th>Master</th><td>Connected</td>", false},
      {"<span>Listening DMR</span> Offline", true},
      {"<span>Listening DMR</span> OFFLINERS", false},  // only the word itself
      {"<th>Master</th> no cell", false},
  };
  for (const Text& t : texts) EXPECT_EQ(dvswitchStatusOffline(t.html), t.offline) << t.html;
  // A run of the word glued together holds no word of its own; what follows it is still read.
  std::string glued;
  for (int i = 0; i < 300; ++i) glued += "OFFLINE";
  const struct {
    std::string html;
    bool offline;
  } runs[] = {{glued + "RS", false},
              {"x" + glued + " ", false},
              {glued + " OFFLINE", true},
              {glued + "<th>Master</th><td>Not Connected</td>", true},
              {glued + "<th>Master</th><td>Connected</td>", false}};
  for (const auto& r : runs) EXPECT_EQ(dvswitchStatusOffline(String(r.html)), r.offline) << r.html.substr(2090);
  EXPECT_TRUE(parseDvswitchStatusHtml("<th>Master</th><td>Not Connected</td>"));
  EXPECT_EQ(modeLetters(), "DDDDDD");
}

TEST_F(DvswitchSourceTest, StatusPagesEnableTheCurrentMode) {
  struct Case {
    const char* file;
    bool ok;
    const char* mode;
    const char* letters;
  } cases[] = {
      {"dvswitch/status_mode_cell.html", true, "DSTAR", "DEDDDD"},
      {"dvswitch/status_listening_dmr.html", true, "DMR", "EDDDDD"},
      {"dvswitch/status_rx_ysfn.html", true, "YSF", "DDEDDD"},
      {"dvswitch/status_tx_p25.html", true, "P25", "DDDEDD"},  // mode words may hold digits
      {"dvswitch/status_no_mode.html", false, "", "------"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    resetModeStatuses();
    footerText = "";
    const String page = fixture(c.file);
    EXPECT_EQ(dvswitchSelectedMode(page), c.mode);
    EXPECT_EQ(parseDvswitchStatusHtml(page), c.ok);
    EXPECT_EQ(modeLetters(), c.letters);
    EXPECT_EQ(footerText, c.ok ? "DVSwitch mode: " + String(c.mode) : String(""));
  }

  struct Text {
    const char* html;
    const char* mode;
  } texts[] = {
      {"<TH>mode</th><TD class=x>&nbsp;system fusion&nbsp;</td>", "SYSTEM FUSION"},
      {"<th>Mode</th><td></td> Listening NXDN", "NXDN"},
      {"<th>Mode</th> no cell", ""},
      {"RX D-STAR<", "D-STAR"},
      {"TX YSF_W", "YSF_W"},
      {"<span>TX M17</span>", "M17"},
      // Bytes outside ASCII before the header keep the positions of the copy and the page in step.
      {"Stra\xC3\x9F" "e \xC3\xA4\xC3\xB6\xC3\xBC <th>Mode</th><td>d-star</td>", "D-STAR"},
      {"LISTENING  ", ""},
  };
  for (const Text& t : texts) EXPECT_EQ(dvswitchExtractStatusMode(t.html), t.mode) << t.html;

  // An unknown mode word leaves all six known and none enabled.
  EXPECT_TRUE(parseDvswitchStatusHtml("<th>Mode</th><td>M17</td>"));
  EXPECT_EQ(modeLetters(), "DDDDDD");
  // The same mode again asks for no redraw.
  ASSERT_TRUE(parseDvswitchStatusHtml(fixture("dvswitch/status_listening_dmr.html")));
  uiDirty = false;
  ASSERT_TRUE(parseDvswitchStatusHtml(fixture("dvswitch/status_listening_dmr.html")));
  EXPECT_FALSE(uiDirty);
}

TEST_F(DvswitchSourceTest, HugeAndHostilePagesEndWithoutHarm) {
  std::string big = dashboardFixture("dvswitch/lh_8col.html");
  std::string filler;
  while (filler.size() < 2u * 1024 * 1024) filler += "<tr><td>&nbsp;</td><td>   </td><td>x</td></tr>\n";
  big.insert(0, filler);
  EXPECT_TRUE(parseDvswitchLastHeardHtml(String(big)));
  EXPECT_EQ(heardCount, 5);

  for (const std::string& page : {std::string(300000, '<'), "<tr" + std::string(300000, '<') + "</tr>",
                                  "<tr><td" + std::string(300000, '&') + "</td></tr>",
                                  std::string("RX ") + std::string(300000, 'A')}) {
    parseDvswitchLastHeardHtml(String(page));
    parseDvswitchStatusHtml(String(page));
    EXPECT_LE(heardCount, MAX_HEARD);
  }
}

// However a broken or hostile bridge fills its pages, reading one costs about
// what the real page padded with letters to the same size costs: a run of the
// first byte of each tag, label or word the readers seek, or of a byte that
// opens or closes markup, outside the table and inside the cell they read.
// Measured beside the padded page in the same process: every run at 1 MiB,
// the costliest again at 4 MiB.
TEST_F(DvswitchSourceTest, AnyPageCostsAboutWhatThePaddedRealPageCosts) {
  const std::string heardBytes =
      firstBytesSought({"<tr", "</tr>", "<td", "</td>", "Time (", "&nbsp;", "&#160;", "DMR Slot", "D-Star"}, {});
  const std::string statusBytes = firstBytesSought(
      {"&nbsp;"}, {">mode</th>", ">master</th>", "<td", "</td>", "offline", "not connected", "listening ", "rx ",
                   "tx ", "d-star", "system fusion", "ysfn"});
  const std::string heard = dashboardFixture("dvswitch/lh_8col.html");
  const std::string status = dashboardFixture("dvswitch/status_mode_cell.html");
  const struct {
    const char* name;
    const std::string& page;
    size_t at;
    const std::string& bytes;
    void (*read)(const String&);
  } cases[] = {
      {"heard page, before the table", heard, heard.find("<table"), heardBytes,
       [](const String& page) { parseDvswitchLastHeardHtml(page); }},
      {"heard page, in a call sign cell", heard, heard.find("DL1QRL</a>"), heardBytes,
       [](const String& page) { parseDvswitchLastHeardHtml(page); }},
      {"status page, before the table", status, status.find("<table"), statusBytes,
       [](const String& page) { parseDvswitchStatusHtml(page); }},
      {"status page, in the mode cell", status, status.find("D-Star</td>"), statusBytes,
       [](const String& page) { parseDvswitchStatusHtml(page); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.at, std::string::npos);
    const ReadRunCosts costs = compareRunCosts(c.read, c.page, c.at, c.bytes);
    std::printf("%s: worst %s, %.2f times the padded page at 1 MiB, %.2f at 4 MiB\n", c.name,
                costs.worstShape.c_str(), costs.worstAt1MiB, costs.worstAt4MiB);
  }
}

// Polls against the fixture dashboard.
class DvswitchFetchTest : public DashboardServerTest<DvswitchSourceTest> {
protected:
  void SetUp() override {
    DashboardServerTest::SetUp();
    if (HasFatalFailure()) return;
    cfg.dvswitchHost = server_->host().c_str();
  }
};

TEST_F(DvswitchFetchTest, OnePollAsksForBothPages) {
  ASSERT_TRUE(server_->serve("/include/lh.php", "dvswitch/lh_8col.html"));
  ASSERT_TRUE(server_->serve("/include/status.php", "dvswitch/status_listening_dmr.html"));
  mmdvmHeardCount = 0;
  svxlinkHeardCount = 0;
  EXPECT_TRUE(fetchUntilDone(planDvswitchFetch, applyDvswitchAnswers));
  const std::vector<DashboardServer::Request> seen = server_->requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].path, "/include/lh.php");
  EXPECT_EQ(seen[1].path, "/include/status.php");
  for (const DashboardServer::Request& r : seen) {
    EXPECT_EQ(r.header("Accept"), "text/html") << r.path;
    EXPECT_FALSE(r.has("X-Display-Token")) << r.path;
  }
  EXPECT_EQ(heardCount, 5);
  EXPECT_EQ(modeLetters(), "EDDDDD");
  EXPECT_EQ(footerText, "DVSwitch mode: DMR");
  EXPECT_EQ(diagnosticsState.fetchOk, 1u);
  EXPECT_EQ(diagnosticsState.lastApiStatusCode, 200);
  EXPECT_EQ(mmdvmHeardCount + svxlinkHeardCount, 0) << "DVSwitch keeps no heard cache";

  // Paths come from the configuration.
  ASSERT_TRUE(server_->reset());
  cfg.dvswitchLastHeardPath = "dash/lh.php";
  cfg.dvswitchStatusPath = "/dash/status.php";
  ASSERT_TRUE(server_->serve("/dash/lh.php", "dvswitch/lh_9col.html"));
  EXPECT_TRUE(quiet([] { return fetchUntilDone(planDvswitchFetch, applyDvswitchAnswers); }));
  ASSERT_EQ(server_->requests().size(), 2u);
  EXPECT_EQ(server_->requests()[1].path, "/dash/status.php");
  EXPECT_EQ(heardCount, 3) << "the heard page alone makes a success";
}

TEST_F(DvswitchFetchTest, FailureFootersWakeTheScreen) {
  struct Case {
    const char* name;
    const char* lhFile;
    int lhStatus;
    const char* statusFile;
    int statusStatus;
    const char* host;  // null: the fixture dashboard
    const char* footer;
    int code;
    const char* statusBox;  // what the live page's status line says of the dashboard
  } cases[] = {
      {"status page missing", "dvswitch/lh_empty.html", 200, "", 404, nullptr, "DVSwitch HTTP: 404", 404,
       "Dashboard HTTP 404"},
      {"both missing", "", 404, "", 404, nullptr, "DVSwitch HTTP: 404", 404, "Dashboard HTTP 404"},
      {"nobody listens", "", 200, "", 200, "127.0.0.1:1", "DVSwitch parse failed", -2, "Dashboard not answering"},
      {"both answer, neither parses", "dvswitch/lh_empty.html", 200, "dvswitch/status_no_mode.html", 200, nullptr,
       "DVSwitch parse failed", 200, ""},
      {"status answers, does not parse", "", 404, "dvswitch/status_no_mode.html", 200, nullptr,
       "DVSwitch parse failed", 200, "Dashboard HTTP 404"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(server_->reset());
    ASSERT_TRUE(server_->serve("/include/lh.php", c.lhFile, c.lhStatus));
    ASSERT_TRUE(server_->serve("/include/status.php", c.statusFile, c.statusStatus));
    cfg.dvswitchHost = c.host ? c.host : server_->host().c_str();
    diagnosticsState = DiagnosticsState();
    footerText = "";
    heardList[0] = heard("DL1OLD");
    heardCount = 1;
    modeDMR = ModeStatus{true, true};
    lastInteractionMillis = millis() - 60000u;
    screensaverActive = true;

    EXPECT_FALSE(quiet([] { return fetchUntilDone(planDvswitchFetch, applyDvswitchAnswers); }));
    EXPECT_EQ(footerText, c.footer);
    EXPECT_FALSE(screensaverActive) << "the failure footer wakes the screen";
    EXPECT_EQ(diagnosticsState.fetchFail, 1u);
    EXPECT_EQ(diagnosticsState.lastApiStatusCode, c.code);
    EXPECT_EQ(dashboardTroubleText(), c.statusBox);
    EXPECT_EQ(heardCount, 1);
    EXPECT_TRUE(modeDMR.enabled);
  }

  // Not enabled, or no network: nothing is asked, said or counted.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(server_->reset());
    cfg.dvswitchHost = server_->host().c_str();
    cfg.dvswitchEnabled = i == 1;
    WiFi.testSetStatus(i == 1 ? WL_DISCONNECTED : WL_CONNECTED);
    footerText = "before";
    diagnosticsState = DiagnosticsState();
    EXPECT_FALSE(fetchUntilDone(planDvswitchFetch, applyDvswitchAnswers));
    EXPECT_EQ(footerText, "before");
    EXPECT_EQ(diagnosticsState.fetchFail, 0u);
    EXPECT_TRUE(server_->requests().empty());
  }
}

}  // namespace
