#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../state/state_fixture.h"
#include "../fetch_turns.h"
#include "dashboard_server.h"
#include "manual_clock.h"
#include "sources/dashboard_poll.h"
#include "state/canonical_values.h"
#include "state/status_helpers.h"

namespace {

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
    if (HasFatalFailure()) return;
    cfg.pistarHost = server_->host().c_str();
    cfg.deviceCallsign = "DB0QRL";
    currentWatchSource = WATCH_MMDVM;
    nextFetchHeard = false;  // a fresh start polls the status page first
    wifiOk = true;
    screensaverActive = false;
    diagnosticsState = DiagnosticsState();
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

  static std::vector<std::string> paths() {
    std::vector<std::string> out;
    for (const DashboardServer::Request& r : server_->requests()) out.push_back(r.path);
    return out;
  }


  WeatherState savedWeather_;
  HamqslState savedHamqsl_;
  String savedLastError_;
};

TEST_F(DashboardPollTest, PiStarPollsAlternateStatusPageAndHeardList) {
  ASSERT_TRUE(server_->serve(kHeardPath, "pistar/poll_last_heard.json"));
  ASSERT_TRUE(server_->serve(kStatusPath, "pistar/poll_status_blank.html"));
  for (int i = 0; i < 4; ++i) pollDataOnce();
  // A failed poll (the blank status page) flips the alternation all the same.
  EXPECT_EQ(paths(), (std::vector<std::string>{kStatusPath, kHeardPath, kStatusPath, kHeardPath}));
  EXPECT_FALSE(nextFetchHeard);

  std::vector<DashboardServer::Request> seen = server_->requests();
  for (const DashboardServer::Request& r : seen) {
    EXPECT_EQ(r.header("User-Agent"), "Quorrel/0.0.2.2 (operator=DB0QRL)") << r.path;
    EXPECT_EQ(r.header("Connection"), "close") << r.path;
  }
  EXPECT_EQ(seen[1].header("Accept"), "application/json");
  EXPECT_FALSE(seen[0].has("Accept")) << "the status page is asked for without any Accept";
}

TEST_F(DashboardPollTest, WpsdStatusPollAsksForBothPages) {
  cfg.backend = "WPSD";
  ASSERT_TRUE(server_->serve(kStatusPath, "pistar/poll_status_blank.html"));
  ASSERT_TRUE(server_->serve(kRadioPath, "wpsd/poll_radioinfo_blank.html"));
  ASSERT_TRUE(server_->serve(kWpsdHeardPath, "pistar/poll_last_heard.json"));
  pollDataOnce();
  pollDataOnce();
  EXPECT_EQ(paths(), (std::vector<std::string>{kStatusPath, kRadioPath,
                                               "/api/?limit=12&names=true&country=true"}));
  for (const DashboardServer::Request& r : server_->requests()) {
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
  for (const Case& c : cases) {
    ASSERT_TRUE(server_->serve(kStatusPath, "pistar/poll_status_blank.html", c.statusPage));
    ASSERT_TRUE(server_->serve(kRadioPath, "wpsd/poll_radioinfo_blank.html", c.radioPage));
    EXPECT_FALSE(fetchUntilDone(planModeStatusFetch, applyModeStatusAnswers));
    EXPECT_EQ(footerText, c.footer);
    EXPECT_EQ(diagnosticsState.lastApiStatusCode, c.code);
  }
}

TEST_F(DashboardPollTest, FailureFootersAreNotScreenActivity) {
  const std::string down = "127.0.0.1:1";  // nobody listens there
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
    ASSERT_TRUE(server_->reset());
    ASSERT_TRUE(server_->serve(kHeardPath, c.heardFile, c.heardStatus));
    ASSERT_TRUE(server_->serve(kStatusPath, c.statusFile, c.statusStatus));
    cfg.pistarHost = c.host.c_str();
    WiFi.testSetStatus(c.wifi ? WL_CONNECTED : WL_DISCONNECTED);
    wifiOk = true;
    footerText = "Updated from earlier";
    footerDirty = false;
    uiDirty = false;
    diagnosticsState = DiagnosticsState();
    heardList[0] = heard("DL1OLD");
    heardCount = 1;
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
    EXPECT_EQ(nextFetchHeard, !c.heard);
    EXPECT_EQ(heardCount, 1);
    EXPECT_EQ(heardList[0].callsign, "DL1OLD");
    if (!c.wifi) {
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
  ASSERT_TRUE(server_->serve(kHeardPath, "pistar/poll_no_heard_array.json"));
  footerText = "Updated from earlier";
  footerDirty = false;
  mmdvmHeardCount = 0;
  nextFetchHeard = true;
  EXPECT_FALSE(pollDataOnce());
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
  EXPECT_EQ(mmdvmHeardCount, heardCount);
  EXPECT_TRUE(heardListsEqual(mmdvmHeardList, mmdvmHeardCount, heardList, heardCount));
  EXPECT_FALSE(nextFetchHeard);
}

TEST_F(DashboardPollTest, OtherWatchSourcesNeverTouchTheHotspotDashboard) {
  ASSERT_TRUE(server_->serve(kHeardPath, "pistar/poll_last_heard.json"));
  ASSERT_TRUE(server_->serve(kStatusPath, "pistar/poll_status_blank.html"));
  cfg.weatherEnabled = true;
  cfg.hamqslEnabled = true;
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
    nextFetchHeard = true;
    EXPECT_FALSE(quiet([] { return pollDataOnce(); }));
    EXPECT_TRUE(nextFetchHeard) << "the hotspot alternation moved";
  }
  EXPECT_TRUE(server_->requests().empty());

  // A source whose feature is off is watched as the hotspot; APRS also watches it.
  cfg.aprsEnabled = true;
  cfg.aprsApiKey = "key";
  cfg.svxlinkEnabled = false;
  currentWatchSource = WATCH_SVXLINK;
  pollDataOnce();
  currentWatchSource = WATCH_APRS;
  pollDataOnce();
  EXPECT_EQ(paths(), (std::vector<std::string>{kHeardPath, kStatusPath}));
}

// The poll runs beside the main cycle: its answer is applied by a later turn,
// and only to the source and settings it was asked for.
TEST_F(DashboardPollTest, AnAnswerIsAppliedOnlyToTheSourceThatAskedForIt) {
  ASSERT_TRUE(server_->serve(kHeardPath, "pistar/poll_last_heard.json"));
  cfg.svxlinkEnabled = true;
  cfg.svxlinkHost = "127.0.0.1:1";
  struct Case {
    const char* name;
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
    EXPECT_FALSE(startDataFetch(false));
    EXPECT_TRUE(dataFetchOutstanding());
    EXPECT_FALSE(startDataFetch(false)) << "one poll at a time";
    EXPECT_EQ(heardCount, 0) << "nothing is applied before a later turn takes it";
    c.meanwhile();
    waitForRequests();
    bool ok = !c.applied;
    EXPECT_TRUE(takeFinishedDataFetch(&ok));
    EXPECT_EQ(ok, c.applied);
    EXPECT_FALSE(dataFetchOutstanding());
    EXPECT_EQ(heardCount > 0, c.applied);
    EXPECT_FALSE(takeFinishedDataFetch());
  }
  EXPECT_EQ(paths(), std::vector<std::string>(3, kHeardPath));
}

}  // namespace
