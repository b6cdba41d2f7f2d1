// The last-heard page: which rows show in which order under each filter and
// sort, the page clamps, and what the bar and rows read on the frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dashboard_server.h"
#include "sources/dvswitch_source.h"
#include "sources/target_labels.h"
#include "state/status_helpers.h"
#include "state/text_helpers.h"
#include "ui/last_heard_page.h"
#include "ui/widgets.h"
#include "ui_fixture.h"

namespace {

// Checks the last-heard list: which heard records show, in what order and on which page, and how
// the bar and rows read on the frame. Tests fill the global heardList through setList and set the
// filter, sort and page globals, then either call buildLastHeardVisibleIndices and the normalise
// helpers directly or draw with drawLastPage and read the frame back. SetUp saves filter and sort
// for TearDown to restore; every SetUp also resets the page index to 0, the source to MMDVM, the
// footer and the list. rowY and rowBg repeat the page's four rows per page, 56 px apart with
// alternating backgrounds. barReads and rowsDrawn turn the bar check and the row count into single
// assertions.
class LastHeardPageTest : public UiFrameTest {
protected:
  void SetUp() override {
    UiFrameTest::SetUp();
    // Only filter and sort are saved; the page index, source and list set here are overwritten by
    // the next SetUp, not restored.
    filter_ = lastHeardFilter;
    sort_ = lastHeardSort;
    lastHeardFilter = LAST_HEARD_FILTER_ALL;
    lastHeardSort = LAST_HEARD_SORT_NEWEST;
    lastHeardPageIndex = 0;
    currentWatchSource = WATCH_MMDVM;
    footerText = "Dashboard OK";
    setList({});
  }
  void TearDown() override {
    lastHeardFilter = filter_;
    lastHeardSort = sort_;
    UiFrameTest::TearDown();
  }

  static void setList(const std::vector<HeardRecord>& list) {
    // Clearing every MAX_HEARD slot keeps records from a longer earlier list from sitting beyond
    // the new heardCount.
    for (int i = 0; i < MAX_HEARD; ++i) heardList[i] = HeardRecord();
    // The list must hold at most MAX_HEARD records, since it is copied into the fixed array by
    // index.
    heardCount = static_cast<int>(list.size());
    for (size_t i = 0; i < list.size(); ++i) heardList[i] = list[i];
  }

  // Nine stations, newest first; two rows share a call sign (in two cases),
  // one has no mode and one writes D-STAR its own way.
  static std::vector<HeardRecord> mixedList() {
    // The trailing numbers are heardList positions, the values visible() returns.
    return {
        heard("DL1ABC", "2024-05-01 12:00:05", "DMR"),   // 0
        heard("pa3xyz", "2024-05-01 11:59:00", "d_star"),  // 1
        heard("dl1abc", "2024-05-01 11:58:00", "DMR"),   // 2
        heard("G4AAA", "2024-05-01 11:57:00", "YSF"),    // 3
        heard("K1ZZZ", "2024-05-01 11:56:00", ""),       // 4
        heard("ON4BBB", "2024-05-01 11:55:00", "NXDN"),  // 5
        heard("AA1AA", "2024-05-01 11:54:00", "DMR"),    // 6
        heard("F5CCC", "2024-05-01 11:53:00", "P25"),    // 7
        heard("DB0XX", "2024-05-01 11:52:00", "POCSAG"),  // 8
    };
  }

  static std::vector<int> visible() {
    // A buffer of MAX_HEARD holds every record that can pass, and only the first n entries are
    // returned.
    int out[MAX_HEARD];
    const int n = buildLastHeardVisibleIndices(out, MAX_HEARD);
    return std::vector<int>(out, out + n);
  }

  // Row tops for rows 0 to 3 are 208, 264, 320 and 376; texts are drawn 10 px below the top.
  static int rowY(int row) { return 208 + 56 * row; }
  // Even rows use panel2 and odd rows panel2 mixed 18% toward bg, e.g. the second row of a page.
  static uint16_t rowBg(int row) { return row % 2 == 0 ? theme.panel2 : mix565(theme.panel2, theme.bg, 0.18f); }

  // The bar's five parts are centred (datum 4) at y 172. An arrow is in the text colour when there
  // is a page in its direction and in subtext otherwise, and the page part reads "n/m", or "--"
  // with no rows.
  static testing::AssertionResult barReads(const char* filter, const char* sort, const char* page, bool prevLit,
                                           bool nextLit) {
    const struct {
      const char* text;
      int x;
      uint16_t fg;
    } parts[] = {{"<", 65, prevLit ? theme.text : theme.subtext},
                 {filter, 195, theme.warn},
                 {sort, 415, theme.text},
                 {page, 620, theme.subtext},
                 {">", 735, nextLit ? theme.text : theme.subtext}};
    for (const auto& p : parts) {
      testing::AssertionResult r = frameShowsText(p.text, 2, 4, p.x, 172, p.fg, theme.panel2);
      // Stops at the first mismatch and names the part, so one failure message tells which text of
      // the bar was wrong.
      if (!r) return r << " (bar text " << p.text << ")";
    }
    return testing::AssertionSuccess();
  }

  static int rowsDrawn() {
    int rows = 0;
    // Samples one pixel 2 px below each row top at x 400; a row counts only if that pixel has the
    // row's own background.
    for (int k = 0; k < 4; ++k) rows += pixelIs(400, rowY(k) + 2, rowBg(k)) ? 1 : 0;
    return rows;
  }

private:
  LastHeardFilter filter_;
  LastHeardSort sort_;
};

TEST_F(LastHeardPageTest, FilterAndSortPickAndOrderTheRows) {
  setList(mixedList());
  const struct {
    int filter;
    int sort;
    const char* filterLabel;
    const char* sortLabel;
    std::vector<int> rows;
  } cases[] = {
      {0, 0, "ALL", "NEWEST", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      // Call signs compare in capitals, the older time first among equal calls.
      {0, 1, "ALL", "CALL", {6, 8, 2, 0, 7, 3, 4, 5, 1}},
      // No mode first, then the plain text order of the normalised modes.
      {0, 2, "ALL", "MODE", {4, 6, 2, 0, 1, 5, 7, 8, 3}},
      {1, 0, "DMR", "NEWEST", {0, 2, 6}},
      {1, 1, "DMR", "CALL", {6, 2, 0}},
      {1, 2, "DMR", "MODE", {6, 2, 0}},
      {2, 0, "DSTAR", "NEWEST", {1}},
      {3, 1, "YSF", "CALL", {3}},
      {4, 2, "P25", "MODE", {7}},
      {5, 0, "NXDN", "NEWEST", {5}},
      {6, 0, "POCSAG", "NEWEST", {8}},
      // Values outside the lists read as ALL and NEWEST.
      {7, 3, "ALL", "NEWEST", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {-1, -1, "ALL", "NEWEST", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const auto& c : cases) {
    // Plain ints are cast to the enums so the out-of-range rows at the end can reach the fallback.
    lastHeardFilter = static_cast<LastHeardFilter>(c.filter);
    lastHeardSort = static_cast<LastHeardSort>(c.sort);
    EXPECT_EQ(getLastHeardFilterLabel(), c.filterLabel);
    EXPECT_EQ(getLastHeardSortLabel(), c.sortLabel);
    EXPECT_EQ(visible(), c.rows) << "filter " << c.filter << " sort " << c.sort;
  }
}

TEST_F(LastHeardPageTest, EqualRowsAreNotKeptInListOrder) {
  // Two rows equal by call (case aside) and time: the swap that brings the
  // smaller call to the front also reverses the equal pair.
  setList({heard("DL1B", "10:00"), heard("dl1b", "10:00"), heard("DL1A", "10:00")});
  lastHeardSort = LAST_HEARD_SORT_CALLSIGN;
  EXPECT_EQ(visible(), (std::vector<int>{2, 1, 0}));
  lastHeardSort = LAST_HEARD_SORT_MODE;
  EXPECT_EQ(visible(), (std::vector<int>{2, 1, 0}));
  // Without a smaller row behind them, equal rows stay as they are.
  setList({heard("DL1B", "10:00"), heard("dl1b", "10:00")});
  EXPECT_EQ(visible(), (std::vector<int>{0, 1}));

  // The field compare ignores case, and a string that is a prefix of the other sorts first.
  EXPECT_EQ(compareLastHeardField("abc", "ABC"), 0);
  EXPECT_LT(compareLastHeardField("ab", "ABC"), 0);
  EXPECT_GT(compareLastHeardField("b", "A"), 0);
}

TEST_F(LastHeardPageTest, VisibleRowsRespectTheCallersLimit) {
  setList(mixedList());
  int out[MAX_HEARD];
  for (int& v : out) v = -1;
  // A null output buffer returns 0 whatever the limit.
  EXPECT_EQ(buildLastHeardVisibleIndices(nullptr, 12), 0);
  EXPECT_EQ(buildLastHeardVisibleIndices(out, 0), 0);
  lastHeardFilter = LAST_HEARD_FILTER_DMR;
  // With the DMR filter three rows pass (0, 2, 6), but a limit of 2 stops after the first two.
  EXPECT_EQ(buildLastHeardVisibleIndices(out, 2), 2);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 2);
  EXPECT_EQ(out[2], -1) << "nothing written past the limit";
}

TEST_F(LastHeardPageTest, PageIndexIsClampedToTheVisiblePages) {
  std::vector<HeardRecord> five;
  // Three DMR records then two YSF; the cases repeat this pattern with i % 5.
  for (int i = 0; i < 5; ++i) five.push_back(heard("DL1ABC", "12:00", i < 3 ? "DMR" : "YSF"));
  // Pages hold four rows, and the page is clamped to 0 through pages - 1 with at least one page:
  // 12 records make 3 pages, so page 9 becomes 2, and 5 records make 2, so page 5 becomes 1.
  // svxClamped counts every record whatever the filter: 5 records under DMR or POCSAG still give 2
  // pages, so page 1 or 2 becomes 1.
  const struct {
    int records;
    int filter;
    int page;
    int clamped;
    int svxClamped;
  } cases[] = {
      {5, 0, 5, 1, 1}, {5, 0, -3, 0, 0}, {5, 1, 1, 0, 1},  // DMR leaves three rows: one page
      {5, 6, 2, 0, 1},                                      // nothing matches: page 0
      {0, 0, 4, 0, 0}, {4, 0, 1, 0, 0},  {12, 0, 9, 2, 2},
  };
  for (const auto& c : cases) {
    std::vector<HeardRecord> list;
    for (int i = 0; i < c.records; ++i) list.push_back(five[i % 5]);
    setList(list);
    lastHeardFilter = static_cast<LastHeardFilter>(c.filter);
    lastHeardPageIndex = c.page;
    normalizeLastHeardBrowseState();
    EXPECT_EQ(lastHeardPageIndex, c.clamped) << c.records << " records, page " << c.page;
    // The page index is set again because the first helper has already clamped it.
    lastHeardPageIndex = c.page;
    normalizeSvxlinkHeardBrowseState();
    EXPECT_EQ(lastHeardPageIndex, c.svxClamped) << c.records << " records, page " << c.page;
  }
}

TEST_F(LastHeardPageTest, EmptyListShowsDimmedArrowsAndNoTraffic) {
  drawLastPage();
  keepFrame("last_heard_empty");
  EXPECT_TRUE(frameShowsText("LAST HEARD", 2, 0, 40, 92, theme.accent, theme.panel));
  EXPECT_TRUE(frameShowsText("Tap rows / Filter, sort and browse pages", 2, 0, 40, 128, theme.subtext, theme.panel));
  // An empty list reads "--" for the page, and both arrows are dim.
  EXPECT_TRUE(barReads("ALL", "NEWEST", "--", false, false));
  EXPECT_TRUE(frameShowsText("No traffic received yet", 2, 0, 45, 236, theme.subtext, theme.panel));
  EXPECT_EQ(rowsDrawn(), 0);
  EXPECT_TRUE(frameShowsText("Dashboard OK", 2, 0, 10, 452, theme.subtext, theme.panel2));

  // Records, none of them passing the filter.
  std::vector<HeardRecord> ysf;
  for (int i = 0; i < 6; ++i) ysf.push_back(heard("G4AAA", "12:00", "YSF"));
  setList(ysf);
  lastHeardFilter = LAST_HEARD_FILTER_DMR;
  // Page 1 with nothing passing the filter: drawing the page clamps the index back to 0, as the
  // last check shows.
  lastHeardPageIndex = 1;
  tft.fillScreen(kUntouched);
  drawLastPage();
  EXPECT_TRUE(barReads("DMR", "NEWEST", "--", false, false));
  EXPECT_TRUE(frameShowsText("No rows match this filter", 2, 0, 45, 236, theme.subtext, theme.panel));
  EXPECT_EQ(lastHeardPageIndex, 0);
}

TEST_F(LastHeardPageTest, PagesThroughNineRows) {
  setList(mixedList());
  // Record 8 gets a full date and time so the lone row on page 3 shows its time of day.
  heardList[8].timeUtc = "2024-05-01 12:34:56";
  const struct {
    int page;
    const char* text;
    int rows;
    bool prev, next;
  } pages[] = {{0, "1/3", 4, false, true}, {1, "2/3", 4, true, true}, {2, "3/3", 1, true, false}};
  for (const auto& p : pages) {
    lastHeardPageIndex = p.page;
    tft.fillScreen(kUntouched);
    drawLastPage();
    EXPECT_TRUE(barReads("ALL", "NEWEST", p.text, p.prev, p.next)) << p.text;
    EXPECT_EQ(rowsDrawn(), p.rows) << p.text;
  }
  keepFrame("last_heard_page3");
  // The one row of page 3 is record 8.
  const HeardRecord& r = heardList[8];
  EXPECT_TRUE(frameShowsText("DB0XX", 2, 0, 50, 218, theme.accent, theme.panel2));
  EXPECT_TRUE(frameShowsText("POCSAG", 2, 0, 230, 218, theme.warn, theme.panel2));
  tft.setTextFont(2);
  // The target box runs from x 340 to 12 px short of the time column at 625, so 273 px.
  EXPECT_TRUE(frameShowsText(fitTextInCurrentFont(resolveTargetDisplay(r), 625 - 12 - 340), 2, 0, 340, 218,
                             theme.text, theme.panel2));
  EXPECT_TRUE(frameShowsText("12:34:56", 2, 0, 625, 218, theme.subtext, theme.panel2)) << "the box has room";

  // Page 1, sorted by call: rows alternate their background.
  lastHeardSort = LAST_HEARD_SORT_CALLSIGN;
  lastHeardPageIndex = 0;
  tft.fillScreen(kUntouched);
  drawLastPage();
  keepFrame("last_heard_call_sort");
  EXPECT_TRUE(barReads("ALL", "CALL", "1/3", false, true));
  // Record 2 is stored as "dl1abc" but is drawn in capitals, so both DL1ABC rows read the same.
  const char* calls[] = {"AA1AA", "DB0XX", "DL1ABC", "DL1ABC"};
  const char* modes[] = {"DMR", "POCSAG", "DMR", "DMR"};
  for (int k = 0; k < 4; ++k) {
    EXPECT_TRUE(frameShowsText(calls[k], 2, 0, 50, rowY(k) + 10, theme.accent, rowBg(k))) << k;
    EXPECT_TRUE(frameShowsText(modes[k], 2, 0, 230, rowY(k) + 10, theme.warn, rowBg(k))) << k;
  }
}

TEST_F(LastHeardPageTest, OddRecordsStayInsideTheirColumns) {
  const std::string longText(200, 'W');
  HeardRecord full;
  full.callsign = longText.c_str();
  full.mode = longText.c_str();
  full.target = longText.c_str();
  full.targetName = longText.c_str();
  full.timeUtc = longText.c_str();
  full.name = longText.c_str();
  full.valid = true;
  HeardRecord empty;
  empty.valid = true;
  // Records with multi-byte UTF-8 text, a date stamp written with T and Z and no spaces, and an
  // over-long call and mode.
  HeardRecord foreign = heard("\xc3\x96" "E1\xc3\x84\xc3\x96\xc3\x9c", "2024-05-01 \xc3\xa4\xc3\xb6:\xc3\xbc", "D\xc3\x9cMR");
  HeardRecord noSpaces = heard("DL1ABCDEFGHIJKLMNOP", "2024-05-01T12:34:56Z", "XMODEVERYLONG");
  setList({full, empty, foreign, noSpaces});
  drawLastPage();
  keepFrame("last_heard_odd_records");
  EXPECT_TRUE(barReads("ALL", "NEWEST", "1/1", false, false));
  EXPECT_EQ(rowsDrawn(), 4);
  // Cut only where the box is full: 168 pixels for the call, 125 for the time.
  EXPECT_TRUE(frameShowsText(std::string(13, 'W') + "~", 2, 0, 50, 218, theme.accent, theme.panel2));
  EXPECT_TRUE(frameShowsText(std::string(9, 'W') + "~", 2, 0, 625, 218, theme.subtext, theme.panel2));
  // A record with no call shows "-".
  EXPECT_TRUE(frameShowsText("-", 2, 0, 50, rowY(1) + 10, theme.accent, rowBg(1))) << "an empty call";
  // Umlauts are spelled with two letters and measured so: "OEE1AEOEUE" is ten cells.
  EXPECT_TRUE(frameShowsText("OEE1AEOEUE", 2, 0, 50, rowY(2) + 10, theme.accent, rowBg(2)));
  EXPECT_TRUE(frameShowsText("DUEMR", 2, 0, 230, rowY(2) + 10, theme.warn, rowBg(2)));
  for (int k = 0; k < 4; ++k) {
    const int y = rowY(k);
    // Each column's colour stays left of the next column, and the row inside its panel.
    EXPECT_EQ(countColorIn(230, y, 765 - 230, 48, theme.accent), 0) << "call of row " << k;
    EXPECT_EQ(countColorIn(340, y, 765 - 340, 48, theme.warn), 0) << "mode of row " << k;
    EXPECT_EQ(countColorIn(625, y, 765 - 625, 48, theme.text), 0) << "target of row " << k;
    EXPECT_EQ(countColorIn(765, y, 20, 48, theme.subtext), 0) << "time of row " << k;
  }
  // The long call is cut to 13 letters plus "~" in the 168 px call box; the mode box holds 7
  // letters plus "~".
  EXPECT_TRUE(frameShowsText("DL1ABCDEFGHIJ~", 2, 0, 50, rowY(3) + 10, theme.accent, rowBg(3)));
  EXPECT_TRUE(frameShowsText("XMODEVE~", 2, 0, 230, rowY(3) + 10, theme.warn, rowBg(3)));
  // The stamp written with T and Z still shows only its clock part.
  EXPECT_TRUE(frameShowsText("12:34:56", 2, 0, 625, rowY(3) + 10, theme.subtext, rowBg(3)));
}

TEST_F(LastHeardPageTest, TwelveRecordsFillThreePagesAndDvswitchUsesTheList) {
  std::vector<HeardRecord> list;
  // MAX_HEARD records with the same time keep list order under NEWEST, so page 3 holds records 8
  // to 11 and its last row is DL11AB.
  for (int i = 0; i < MAX_HEARD; ++i) list.push_back(heard(("DL" + std::to_string(i) + "AB").c_str(), "2024-05-01 10:00:00"));
  setList(list);
  cfg.dvswitchEnabled = true;
  cfg.dvswitchHost = "127.0.0.1";
  // The DVSwitch source draws the same hotspot list, bar and rows included.
  currentWatchSource = WATCH_DVSWITCH;
  lastHeardPageIndex = 2;
  drawLastPage();
  EXPECT_TRUE(barReads("ALL", "NEWEST", "3/3", true, false));
  EXPECT_EQ(rowsDrawn(), 4);
  EXPECT_TRUE(frameShowsText("DL11AB", 2, 0, 50, rowY(3) + 10, theme.accent, rowBg(3)));
}

// DVSwitch writes its date after the clock; a fixed cut after a date in front
// showed "y 12" on every row.
TEST_F(LastHeardPageTest, RowsShowTheTimeOfDayWhereverTheStampHasIt) {
  cfg.dvswitchEnabled = true;
  cfg.dvswitchHost = "127.0.0.1";
  currentWatchSource = WATCH_DVSWITCH;
  ASSERT_TRUE(parseDvswitchLastHeardHtml(String(dashboardFixture("dvswitch/lh_time_cells.html"))));
  ASSERT_EQ(heardCount, 4);
  // The parser keeps the raw stamp; the page takes the clock part out wherever it stands in the
  // stamp.
  EXPECT_EQ(heardList[0].timeUtc, "15:03:22 May 12") << "the stamp is kept as the page writes it";
  drawLastPage();
  keepFrame("last_heard_dvswitch");
  const char* const dvswitchTimes[] = {"15:03:22", "14:58:07", "09:41:50", "23:59:59"};
  for (int k = 0; k < 4; ++k) {
    EXPECT_TRUE(frameShowsText(dvswitchTimes[k], 2, 0, 625, rowY(k) + 10, theme.subtext, rowBg(k))) << k;
  }

  const struct {
    const char* stamp;
    const char* shown;
  } stamps[] = {
      {"15:03:22 May 12", "15:03:22"},      {"18:43:51 May 3rd", "18:43:51"},
      {"2024-05-01 12:34:56", "12:34:56"},  {"2024-05-01T07:08:09Z", "07:08:09"},
      {"16:43:51", "16:43:51"},             {"2024-05-01 12:34", "12:34"},  // no seconds: cut after the date
      {"12:00", "12:00"},                   {"", "-"},
  };
  std::vector<HeardRecord> list;
  for (const auto& st : stamps) list.push_back(heard("DL1ABC", st.stamp));
  // These stamps are drawn under the MMDVM source.
  currentWatchSource = WATCH_MMDVM;
  // One page holds four rows, so the eight stamps are drawn in two batches of four on page 0.
  for (size_t first = 0; first < list.size(); first += 4) {
    setList(std::vector<HeardRecord>(list.begin() + first, list.begin() + std::min(list.size(), first + 4)));
    tft.fillScreen(kUntouched);
    drawLastPage();
    for (size_t k = 0; k < 4 && first + k < list.size(); ++k) {
      const char* shown = stamps[first + k].shown;
      if (*shown == '\0') continue;
      EXPECT_TRUE(frameShowsText(shown, 2, 0, 625, rowY(static_cast<int>(k)) + 10, theme.subtext,
                                 rowBg(static_cast<int>(k))))
          << stamps[first + k].stamp;
    }
  }
}

TEST_F(LastHeardPageTest, OtherWatchSourcesDrawTheirOwnPage) {
  setList(mixedList());
  const struct {
    const char* name;
    void (*arrange)();
  } cases[] = {
      {"weather", [] { cfg.weatherEnabled = true; currentWatchSource = WATCH_WEATHER; }},
      {"HamQSL", [] { cfg.hamqslEnabled = true; currentWatchSource = WATCH_HAMQSL; }},
      {"screen mirror", [] { cfg.screenMirrorEnabled = true; currentWatchSource = WATCH_SCREEN_MIRROR; }},
      {"SvxLink", [] { cfg.svxlinkEnabled = true; cfg.svxlinkHost = "127.0.0.1"; currentWatchSource = WATCH_SVXLINK; }},
      {"APRS", [] { cfg.aprsEnabled = true; cfg.aprsApiKey = "k"; currentWatchSource = WATCH_APRS; }},
      {"ADS-B", [] { cfg.adsbEnabled = true; cfg.adsbHost = "127.0.0.1"; currentWatchSource = WATCH_ADSB; }},
  };
  for (const auto& c : cases) {
    // A fresh config per case leaves only the arranged source enabled.
    cfg = AppConfig();
    c.arrange();
    tft.fillScreen(kUntouched);
    drawLastPage();
    // None of the hotspot list's bar; its rows only where the source lists the
    // same heard records itself (the SvxLink heard page does).
    EXPECT_FALSE(frameShowsText("ALL", 2, 4, 195, 172, theme.warn, theme.panel2)) << c.name;
    // Skipped for SvxLink because its heard page lists the same records.
    if (currentWatchSource != WATCH_SVXLINK) {
      EXPECT_FALSE(frameShowsText("DL1ABC", 2, 0, 50, 218, theme.accent, theme.panel2)) << c.name;
    }
  }
}

}  // namespace
