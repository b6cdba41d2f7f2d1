/*
 * Checks the hotspot dashboard poll against a local test server that serves recorded Pi-Star and
 * WPSD pages from fixture files. Each test sets globals such as cfg, the watch source and
 * nextFetchHeard. It then drives pollDataOnce, fetchUntilDone or the split startDataFetch and
 * takeFinishedDataFetch pair, and reads back the request log, footer, diagnostics counters and
 * hotspot values. The fixture saves weather, hamqsl and last-error state before the base setup and
 * restores them afterwards, and it starts the fake clock just below the millis() wrap. The tests
 * pin down the alternation between status page and heard list, what a failure leaves untouched,
 * and which values a switch of source or settings clears.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../fetch_turns.h"
#include "../state/state_fixture.h"
#include "dashboard_server.h"
#include "manual_clock.h"
#include "sources/dashboard_poll.h"
#include "sources/dmr_slots.h"
#include "state/canonical_values.h"
#include "state/status_helpers.h"

namespace {

// Request paths the test server answers; a WPSD heard request adds a query after kWpsdHeardPath,
// as the expected path in the WPSD test shows.
const char kHeardPath[] = "/api/last_heard.php";
const char kWpsdHeardPath[] = "/api/";
const char kStatusPath[] = "/mmdvmhost/repeaterinfo.php";
const char kRadioPath[] = "/mmdvmhost/radioinfo.php";

class DashboardPollTest : public DashboardServerTest<SketchStateTest> {
protected:
  void SetUp() override {
    // Saved first: TearDown puts them back even when the server is missing.
    savedWeather_ = weatherState;
    savedHamqsl_ = hamqslState;
    savedLastError_ = lastError;
    DashboardServerTest::SetUp();
    // Without a working server its host cannot be read, so the rest of the setup is skipped.
    if (HasFatalFailure()) return;
    cfg.pistarHost = server_->host().c_str();
    cfg.deviceCallsign = "DB0QRL";
    currentWatchSource = WATCH_MMDVM;
    nextFetchHeard = false;  // a fresh start polls the status page first
    wifiOk = true;
    screensaverActive = false;
    diagnosticsState = DiagnosticsState();
    // An empty, clean footer lets each test see whether the poll wrote one.
    footerText = "";
    footerDirty = false;
    // A blank status page reads as a success while earlier modes or frequencies stand.
    resetModeStatuses();
    hotspotRxFreq = "";
    hotspotTxFreq = "";
    testClockSet(0xFFFFF000u);  // the poll runs across the wrap of millis()
  }
  void TearDown() override {
    weatherState = savedWeather_;
    hamqslState = savedHamqsl_;
    lastError = savedLastError_;
    SketchStateTest::TearDown();
  }

  // Paths of every request the server has logged, in arrival order, so a test can compare the
  // sequence of pages asked for.
  static std::vector<std::string> paths() {
    std::vector<std::string> out;
    for (const DashboardServer::Request& r : server_->requests()) out.push_back(r.path);
    return out;
  }


  // Copies of globals these tests can change, taken before the base setup and restored in
  // TearDown.
  WeatherState savedWeather_;
  HamqslState savedHamqsl_;
  String savedLastError_;
};

TEST_F(DashboardPollTest, PiStarPollsAlternateStatusPageAndHeardList) {
  ASSERT_TRUE(server_->serve(kHeardPath, "pistar/poll_last_heard.json"));
  ASSERT_TRUE(server_->serve(kStatusPath, "pistar/poll_status_blank.html"));
  // Starting with nextFetchHeard false, the four polls ask for status, heard, status, heard.
  for (int i = 0; i < 4; ++i) pollDataOnce();
  // A failed poll (the blank status page) flips the alternation all the same.
  EXPECT_EQ(paths(), (std::vector<std::string>{kStatusPath, kHeardPath, kStatusPath, kHeardPath}));
  // An even number of flips returns the flag to its start value.
  EXPECT_FALSE(nextFetchHeard);

  std::vector<DashboardServer::Request> seen = server_->requests();
  for (const DashboardServer::Request& r : seen) {
    // The operator in the User-Agent is the cfg.deviceCallsign set in SetUp.
    EXPECT_EQ(r.header("User-Agent"), "Quorrel/0.0.2.2 (operator=DB0QRL)") << r.path;
    EXPECT_EQ(r.header("Connection"), "close") << r.path;
  }
  // seen[1] is the first heard request, made to the JSON API.
  EXPECT_EQ(seen[1].header("Accept"), "application/json");
  EXPECT_FALSE(seen[0].has("Accept")) << "the status page is asked for without any Accept";
}

TEST_F(DashboardPollTest, WpsdStatusPollAsksForBothPages) {
  cfg.backend = "WPSD";
  ASSERT_TRUE(server_->serve(kStatusPath, "pistar/poll_status_blank.html"));
  ASSERT_TRUE(server_->serve(kRadioPath, "wpsd/poll_radioinfo_blank.html"));
  ASSERT_TRUE(server_->serve(kWpsdHeardPath, "pistar/poll_last_heard.json"));
  // The first poll is a status poll and asks for both WPSD status pages; the second asks for the
  // heard list with its query.
  pollDataOnce();
  pollDataOnce();
  EXPECT_EQ(paths(), (std::vector<std::string>{kStatusPath, kRadioPath,
                                               "/api/?limit=12&names=true&country=true"}));
  for (const DashboardServer::Request& r : server_->requests()) {
    // Accept is sent exactly on requests under /api/, which here means the heard list.
    EXPECT_EQ(r.has("Accept"), r.path.compare(0, 5, "/api/") == 0) << r.path;
  }

  // The footer and the diagnostics report the last of the two requests.
  struct Case {
    int statusPage, radioPage;
    const char* footer;
    int code;
  } cases[] = {
      {200, 404, "Dashboard HTTP: 404", 404},
      {404, 200, "Dashboard parse failed", 200},
  };
  // Worked: in the first case the radio page, asked second, answers 404, so the footer names 404.
  // In the second the radio page answers 200 but holds nothing readable, so the parse failure is
  // reported with code 200, although the status page answered 404.
  for (const Case& c : cases) {
    ASSERT_TRUE(server_->serve(kStatusPath, "pistar/poll_status_blank.html", c.statusPage));
    ASSERT_TRUE(server_->serve(kRadioPath, "wpsd/poll_radioinfo_blank.html", c.radioPage));
    // Either page failing makes the whole mode-status fetch fail.
    EXPECT_FALSE(fetchUntilDone(planModeStatusFetch, applyModeStatusAnswers));
    EXPECT_EQ(footerText, c.footer);
    EXPECT_EQ(diagnosticsState.lastApiStatusCode, c.code);
  }
}

// An older Pi-Star has no last-heard API: that page answers 404 while the
// status page answers. The status line names the error for as long as it
// stands, through the status page's good polls, and what that page reported stays.
TEST_F(DashboardPollTest, APiStarWithoutTheHeardApiNamesTheErrorAndKeepsItsStatusPage) {
  ++dataSourceGeneration;  // no page of this source has answered yet
  // The heard path answers 404 through the first three steps; the fourth step serves the JSON list
  // in its place.
  ASSERT_TRUE(server_->serve(kHeardPath, "pistar/last_heard_api_missing.html", 404));
  ASSERT_TRUE(server_->serve(kStatusPath, "pistar/status_modes_radio.html"));
  struct Step {
    const char* what;
    const char* heardFile;  // null: as before
    bool ok;
    const char* statusBox;
  } steps[] = {
      {"status page", nullptr, true, ""},
      {"last-heard API missing", nullptr, false, "Dashboard HTTP 404"},
      {"status page again", nullptr, true, "Dashboard HTTP 404"},
      {"last-heard API there after an update", "pistar/poll_last_heard.json", true, ""},
  };
  // Worked: step 1 polls the status page (nextFetchHeard starts false) and succeeds with no
  // trouble text. Step 2 polls the heard API, gets 404 and sets the text. Step 3 succeeds on the
  // status page, yet the text stays. Step 4 polls the now-served heard API and clears it.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.heardFile) {
      ASSERT_TRUE(server_->serve(kHeardPath, s.heardFile));
    }
    EXPECT_EQ(quiet([] { return pollDataOnce(); }), s.ok);
    EXPECT_EQ(dashboardTroubleText(), s.statusBox);
    // The frequencies and DMR mode come from the status page in step 1 and survive every later
    // step, failed ones included.
    EXPECT_EQ(hotspotTxFreq, "438.800000");
    EXPECT_EQ(hotspotRxFreq, "431.200000");
    EXPECT_TRUE(modeDMR.known && modeDMR.enabled);
  }
  // A host that does not answer at all is another matter, whichever page asked.
  cfg.pistarHost = "127.0.0.1:1";
  EXPECT_FALSE(quiet([] { return pollDataOnce(); }));
  // A connection failure gets its own trouble text, unlike the HTTP 404 above, and the status page
  // values still stand.
  EXPECT_EQ(dashboardTroubleText(), "Dashboard not answering");
  EXPECT_EQ(hotspotTxFreq, "438.800000");
}

TEST_F(DashboardPollTest, FailureFootersAreNotScreenActivity) {
  const std::string down = "127.0.0.1:1";  // nobody listens there
  // Each case fails one fetcher. With Wi-Fi off the poll fails before any request, with code -1.
  // An unreachable host gives -2. The heard fetcher words its footer "HTTP error", the status
  // fetcher "Dashboard HTTP" or "Dashboard parse failed".
  struct Case {
    const char* name;
    bool heard;  // which fetcher
    std::string host;
    const char* heardFile;
    int heardStatus;
    const char* statusFile;
    int statusStatus;
    bool wifi;
    const char* footer;
    int code;
  } cases[] = {
      {"heard, no network", true, server_->host(), "", 200, "", 200, false, "Wi-Fi disconnected", -1},
      {"status, no network", false, server_->host(), "", 200, "", 200, false, "Wi-Fi disconnected", -1},
      {"heard, server error", true, server_->host(), "pistar/poll_last_heard.json", 500, "", 200, true,
       "HTTP error: 500", 500},
      {"heard, unreachable", true, down, "", 200, "", 200, true, "HTTP error: -2", -2},
      {"status, missing page", false, server_->host(), "", 200, "pistar/poll_status_blank.html", 404,
       true, "Dashboard HTTP: 404", 404},
      {"status, unreachable", false, down, "", 200, "", 200, true, "Dashboard HTTP: -2", -2},
      {"status, nothing readable", false, server_->host(), "", 200, "pistar/poll_status_blank.html",
       200, true, "Dashboard parse failed", 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset drops the previous case's pages and request log, so the empty-log check below sees
    // this case only.
    ASSERT_TRUE(server_->reset());
    ASSERT_TRUE(server_->serve(kHeardPath, c.heardFile, c.heardStatus));
    ASSERT_TRUE(server_->serve(kStatusPath, c.statusFile, c.statusStatus));
    // c.host lives in the cases array for the whole loop, so its c_str() stays valid while cfg
    // holds it.
    cfg.pistarHost = c.host.c_str();
    WiFi.testSetStatus(c.wifi ? WL_CONNECTED : WL_DISCONNECTED);
    // Set true each time, so a false value after the poll shows the poll itself read the
    // disconnected Wi-Fi status.
    wifiOk = true;
    footerText = "Updated from earlier";
    footerDirty = false;
    // Cleared so that the redraw check for heard failures below proves the poll asked for it.
    uiDirty = false;
    diagnosticsState = DiagnosticsState();
    // One old heard entry, which no failure may clear.
    heardList[0] = heard("DL1OLD");
    heardCount = 1;
    // Unsigned arithmetic keeps the stamp 60 s back even near the wrap; a failure counted as
    // activity would move lastInteractionMillis to now.
    const uint32_t quietSince = millis() - 60000u;
    lastInteractionMillis = quietSince;
    screensaverActive = true;
    nextFetchHeard = c.heard;

    EXPECT_FALSE(quiet([] { return pollDataOnce(); }));
    EXPECT_EQ(footerText, c.footer);
    EXPECT_TRUE(footerDirty);
    EXPECT_EQ(lastInteractionMillis, quietSince) << "a failure footer kept the screen awake";
    EXPECT_TRUE(screensaverActive);
    EXPECT_EQ(diagnosticsState.fetchFail, 1u);
    EXPECT_EQ(diagnosticsState.fetchOk, 0u);
    EXPECT_EQ(diagnosticsState.lastApiStatusCode, c.code);
    EXPECT_EQ(wifiOk, c.wifi);
    // The alternation flips on failure too.
    EXPECT_EQ(nextFetchHeard, !c.heard);
    EXPECT_EQ(heardCount, 1);
    EXPECT_EQ(heardList[0].callsign, "DL1OLD");
    if (!c.wifi) {
      // With Wi-Fi down no request is timed or sent.
      EXPECT_EQ(diagnosticsState.lastApiLatencyMs, 0u);
      EXPECT_TRUE(server_->requests().empty());
    }
    // The last-heard failures ask for a redraw of their own.
    if (c.heard) {
      EXPECT_TRUE(uiDirty);
    }
  }
}

TEST_F(DashboardPollTest, HeardAnswerWithoutAListLeavesTheFooter) {
  // The answer has HTTP status 200 but holds no heard array, so the poll fails after a good
  // status.
  ASSERT_TRUE(server_->serve(kHeardPath, "pistar/poll_no_heard_array.json"));
  footerText = "Updated from earlier";
  footerDirty = false;
  mmdvmHeardCount = 0;
  nextFetchHeard = true;
  EXPECT_FALSE(pollDataOnce());
  // Unlike the failures above, this one writes no footer and leaves footerDirty clear.
  EXPECT_EQ(footerText, "Updated from earlier");
  EXPECT_FALSE(footerDirty);
  EXPECT_EQ(diagnosticsState.fetchFail, 1u);
  EXPECT_EQ(diagnosticsState.lastApiStatusCode, 200);
  EXPECT_EQ(mmdvmHeardCount, 0) << "a failed poll saved the heard cache";
  EXPECT_FALSE(nextFetchHeard);
}

TEST_F(DashboardPollTest, ASuccessfulHeardPollSavesTheMmdvmCache) {
  ASSERT_TRUE(server_->serve(kHeardPath, "pistar/poll_last_heard.json"));
  heardList[0] = heard("DL1OLD");
  heardCount = 1;
  mmdvmHeardCount = 0;
  nextFetchHeard = true;
  EXPECT_TRUE(pollDataOnce());
  EXPECT_EQ(diagnosticsState.fetchOk, 1u);
  EXPECT_EQ(diagnosticsState.lastApiStatusCode, 200);
  ASSERT_GT(heardCount, 0);
  // The MMDVM copy ends equal to the heard list the poll wrote.
  EXPECT_EQ(mmdvmHeardCount, heardCount);
  EXPECT_TRUE(heardListsEqual(mmdvmHeardList, mmdvmHeardCount, heardList, heardCount));
  EXPECT_FALSE(nextFetchHeard);
}

TEST_F(DashboardPollTest, OtherWatchSourcesNeverTouchTheHotspotDashboard) {
  ASSERT_TRUE(server_->serve(kHeardPath, "pistar/poll_last_heard.json"));
  ASSERT_TRUE(server_->serve(kStatusPath, "pistar/poll_status_blank.html"));
  cfg.weatherEnabled = true;
  cfg.hamqslEnabled = true;
  // Every other source's host is a loopback port with no listener, so none of their polls can
  // succeed and the loop expects false.
  cfg.hamqslUrl = "http://127.0.0.1:1/solarxml.php";
  cfg.screenMirrorEnabled = true;
  cfg.adsbEnabled = true;
  cfg.adsbHost = "127.0.0.1:1";
  cfg.dvswitchEnabled = true;
  cfg.dvswitchHost = "127.0.0.1:1";
  cfg.svxlinkEnabled = true;
  cfg.svxlinkHost = "127.0.0.1:1";
  for (WatchSource source : {WATCH_WEATHER, WATCH_HAMQSL, WATCH_SCREEN_MIRROR, WATCH_ADSB,
                             WATCH_DVSWITCH, WATCH_SVXLINK}) {
    SCOPED_TRACE(static_cast<int>(source));
    currentWatchSource = source;
    // Set before each poll, so a hotspot poll would show as the flag turning false.
    nextFetchHeard = true;
    EXPECT_FALSE(quiet([] { return pollDataOnce(); }));
    EXPECT_TRUE(nextFetchHeard) << "the hotspot alternation moved";
  }
  // No request of any source reached the dashboard server.
  EXPECT_TRUE(server_->requests().empty());

  // A source whose feature is off is watched as the hotspot; APRS also watches it.
  cfg.aprsEnabled = true;
  cfg.aprsApiKey = "key";
  cfg.svxlinkEnabled = false;
  currentWatchSource = WATCH_SVXLINK;
  // nextFetchHeard is still true from the loop, so this hotspot poll asks for the heard list and
  // flips the flag; the APRS poll then asks for the status page.
  pollDataOnce();
  currentWatchSource = WATCH_APRS;
  pollDataOnce();
  EXPECT_EQ(paths(), (std::vector<std::string>{kHeardPath, kStatusPath}));
}

// After a switch of watch source or of backend settings the live page shows
// only what the source now shown reported: nothing of the one before.
TEST_F(DashboardPollTest, ASwitchClearsWhatTheNewSourceHasNotReported) {
  cfg.dvswitchEnabled = true;
  cfg.dvswitchHost = "127.0.0.1:1";
  cfg.svxlinkEnabled = true;
  cfg.svxlinkHost = "127.0.0.1:2";
  cfg.weatherEnabled = true;
  cfg.aprsEnabled = true;
  cfg.aprsApiKey = "key";
  // Pi-Star's values on screen, in its heard copy too.
  auto showPiStar = [] {
    cfg.backend = "Pi-Star";
    currentWatchSource = WATCH_MMDVM;
    ++dataSourceGeneration;
    forgetOtherSourceValues();  // the values below are this source's
    clearHeard();
    heardList[0] = heard("DL1PI");
    heardCount = 1;
    liveRecord = heardList[0];
    liveRecordMillis = millis();
    saveActiveHeardCache();
    modeDMR = {true, true};
    modeYSF = {true, false};
    hotspotRxFreq = "438.800000";
    hotspotTxFreq = "431.200000";
    currentRxFreq = "438.8000";
    currentTxFreq = "431.2000";
    noteDmrTimeslotLiveRecord(2, heardList[0]);
    uiDirty = false;
  };
  // Switches the watch source: set it, then drop the values the new source has not reported.
  auto to = [](WatchSource source) {
    return [source] {
      setCurrentWatchSource(source);
      forgetOtherSourceValues();
    };
  };
  // A settings load: new backend and host, a new generation, then the same drop of foreign values.
  auto reload = [](const char* backend, const char* host) {
    return [backend, host] {
      cfg.backend = backend;
      cfg.pistarHost = host;
      ++dataSourceGeneration;  // as every load of the settings does
      forgetOtherSourceValues();
    };
  };
  using Action = std::function<void()>;
  const std::string host = server_->host();
  // Worked: leaving for DVSwitch clears everything. Coming back to MMDVM restores DL1PI from the
  // saved heard copy, but not modes or frequencies. Weather and APRS keep the hotspot's values. A
  // reload with the same backend and host keeps all; a new backend or host clears all.
  struct Case {
    const char* name;
    std::vector<Action> actions;
    const char* heardCall;  // "" for an empty heard list and no live station
    bool piStarValues;      // modes and frequencies kept
  } cases[] = {
      {"to DVSwitch", {to(WATCH_DVSWITCH)}, "", false},
      {"to SvxLink, its own list empty", {to(WATCH_SVXLINK)}, "", false},
      {"to DVSwitch and back: the own list, no modes yet", {to(WATCH_DVSWITCH), to(WATCH_MMDVM)}, "DL1PI", false},
      {"to SvxLink and back", {to(WATCH_SVXLINK), to(WATCH_MMDVM)}, "DL1PI", false},
      {"to weather: the hotspot's values stay", {to(WATCH_WEATHER)}, "DL1PI", true},
      {"to weather and back", {to(WATCH_WEATHER), to(WATCH_MMDVM)}, "DL1PI", true},
      {"to APRS, which polls the same hotspot", {to(WATCH_APRS)}, "DL1PI", true},
      {"to DVSwitch, then APRS", {to(WATCH_DVSWITCH), to(WATCH_APRS)}, "", false},
      {"settings saved, same dashboard", {reload("Pi-Star", host.c_str())}, "DL1PI", true},
      {"backend changed to WPSD", {reload("WPSD", host.c_str())}, "", false},
      {"another host", {reload("Pi-Star", "127.0.0.1:3")}, "", false},
      {"another host, then back to MMDVM from DVSwitch",
       {reload("Pi-Star", "127.0.0.1:3"), to(WATCH_DVSWITCH), to(WATCH_MMDVM)}, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset each case, since a reload can point the host elsewhere.
    cfg.pistarHost = host.c_str();
    showPiStar();
    for (const Action& a : c.actions) a();
    // An empty expected callsign means both the heard list and the live record must be empty.
    const bool kept = c.heardCall[0] != '\0';
    EXPECT_EQ(heardCount, kept ? 1 : 0);
    EXPECT_EQ(liveRecord.callsign, c.heardCall);
    if (kept) {
      EXPECT_EQ(heardList[0].callsign, c.heardCall);
    }
    EXPECT_EQ(modeDMR.known, c.piStarValues);
    EXPECT_EQ(modeYSF.known, c.piStarValues);
    EXPECT_EQ(hotspotRxFreq, c.piStarValues ? "438.800000" : "");
    EXPECT_EQ(hotspotTxFreq, c.piStarValues ? "431.200000" : "");
    EXPECT_EQ(currentRxFreq, c.piStarValues ? "438.8000" : "");
    EXPECT_EQ(currentTxFreq, c.piStarValues ? "431.2000" : "");
    EXPECT_EQ(dmrTimeslotRecord(2).callsign, c.piStarValues ? "DL1PI" : "");
    if (!c.piStarValues) {
      EXPECT_TRUE(uiDirty) << "the cleared page is drawn again";
    }
  }
  // A backend change also empties the heard copy that a switch back would restore.
  cfg.pistarHost = host.c_str();
  showPiStar();
  reload("WPSD", host.c_str())();
  to(WATCH_DVSWITCH)();
  to(WATCH_MMDVM)();
  EXPECT_EQ(heardCount, 0);
  EXPECT_EQ(mmdvmHeardCount, 0);
}

// The poll runs beside the main cycle: its answer is applied by a later turn,
// and only to the source and settings it was asked for.
TEST_F(DashboardPollTest, AnAnswerIsAppliedOnlyToTheSourceThatAskedForIt) {
  ASSERT_TRUE(server_->serve(kHeardPath, "pistar/poll_last_heard.json"));
  cfg.svxlinkEnabled = true;
  cfg.svxlinkHost = "127.0.0.1:1";
  struct Case {
    const char* name;
    // A captureless lambda, run between the request going out and its answer being taken.
    void (*meanwhile)();
    bool applied;
  } cases[] = {
      {"nothing changed", [] {}, true},
      {"switched to SvxLink", [] { setCurrentWatchSource(WATCH_SVXLINK); }, false},
      {"settings loaded again", [] { ++dataSourceGeneration; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    currentWatchSource = WATCH_MMDVM;
    clearHeard();
    nextFetchHeard = true;
    // Returns false with the fetch still outstanding; the answer waits to be taken.
    EXPECT_FALSE(startDataFetch(false));
    EXPECT_TRUE(dataFetchOutstanding());
    EXPECT_FALSE(startDataFetch(false)) << "one poll at a time";
    EXPECT_EQ(heardCount, 0) << "nothing is applied before a later turn takes it";
    c.meanwhile();
    waitForRequests();
    // ok starts at the opposite of the expected result, so the check below proves
    // takeFinishedDataFetch wrote it.
    bool ok = !c.applied;
    // The take reports a finished fetch even when its answer is dropped; ok is then false.
    EXPECT_TRUE(takeFinishedDataFetch(&ok));
    EXPECT_EQ(ok, c.applied);
    EXPECT_FALSE(dataFetchOutstanding());
    EXPECT_EQ(heardCount > 0, c.applied);
    // Nothing remains once the answer has been taken.
    EXPECT_FALSE(takeFinishedDataFetch());
  }
  // The request is sent in all three cases; only whether its answer is applied depends on the
  // source and the generation.
  EXPECT_EQ(paths(), std::vector<std::string>(3, kHeardPath));
}

}  // namespace
