// The main cycle: when it polls the dashboard (intervals per source, the page,
// the grace after a touch, the screensaver), the boot splash, and what one
// redraw draws and clears.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <sketch_hooks.h>

#include "../fetch_turns.h"
#include "../ui/ui_fixture.h"
#include "app/main_cycle.h"
#include "dashboard_server.h"
#include "desktop_touch_input.h"
#include "manual_clock.h"
#include "sources/dashboard_poll.h"
#include "sources/dmr_user_lookup.h"
#include "sources/watch/hamqsl_source.h"
#include "sources/watch/weather_source.h"
#include "state/canonical_values.h"
#include "state/globals.h"
#include "state/status_helpers.h"
#include "state/theme.h"
#include "state/time_texts.h"
#include "ui/boot_splash.h"
#include "ui/live_page.h"
#include "ui/popups.h"
#include "ui/redraw.h"

namespace {

TEST(PollIntervals, PerWatchSourceWithTheShortestIntervalKept) {
  const WatchSource savedSource = currentWatchSource;
  const AppConfig savedConfig = cfg;
  struct Case {
    WatchSource source;
    uint32_t refreshMs;
    uint16_t adsbSeconds;
    uint32_t regular, saver;
  } cases[] = {
      {WATCH_ADSB, 1500, 2, 5000, 10000},    {WATCH_ADSB, 1500, 12, 12000, 12000},
      {WATCH_SVXLINK, 1000, 5, 3000, 10000}, {WATCH_SVXLINK, 20000, 5, 20000, 20000},
      {WATCH_MMDVM, 1000, 5, 1000, 1000},    {WATCH_DVSWITCH, 2500, 5, 2500, 2500},
      // A stored 0 or a tiny value would poll the hotspot on every turn.
      {WATCH_MMDVM, 0, 5, 500, 500},         {WATCH_MMDVM, 120, 5, 500, 500},
      {WATCH_SVXLINK, 0, 5, 3000, 10000},
  };
  for (const Case& c : cases) {
    cfg.adsbEnabled = true;
    cfg.adsbHost = "127.0.0.1";
    cfg.svxlinkEnabled = true;
    cfg.svxlinkHost = "127.0.0.1";
    cfg.dvswitchEnabled = true;
    cfg.dvswitchHost = "127.0.0.1";
    cfg.refreshMs = c.refreshMs;
    cfg.adsbRefreshSeconds = c.adsbSeconds;
    currentWatchSource = c.source;
    const PollIntervals got = pollIntervalsForCurrentSource();
    EXPECT_EQ(got.regularMs, c.regular) << int(c.source) << " " << c.refreshMs;
    EXPECT_EQ(got.screensaverMs, c.saver) << int(c.source) << " " << c.refreshMs;
  }
  currentWatchSource = savedSource;
  cfg = savedConfig;
}

class MainCycleTest : public DashboardServerTest<UiFrameTest> {
protected:
  void SetUp() override {
    DashboardServerTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(server_->serve("/api/last_heard.php", "pistar/poll_last_heard.json"));
    ASSERT_TRUE(server_->serve("/mmdvmhost/repeaterinfo.php", "pistar/poll_status_blank.html"));
    cfg.backend = "pistar";
    cfg.pistarHost = server_->host().c_str();
    // The heard calls' name lookups find a closed loopback port, never the network.
    cfg.radioIdUsersApiBase = "http://127.0.0.1:1/";
    cfg.wifiProfiles[0].ssid = "Shack";
    cfg.wifiProfiles[0].pass = "secret-pass";
    cfg.refreshMs = 1000;
    cfg.screensaverEnabled = false;
    setupRequired = false;
    apModeActive = false;
    wifiOk = true;
    wifiConnectInProgress = false;
    screensaverActive = false;
    currentWatchSource = WATCH_MMDVM;
    currentPage = PAGE_LIVE;
    testClockSet(0xFFFFE000u);  // across the wrap of millis()
    lastInteractionMillis = millis() - 100000;
    lastPoll = millis() - 100000;
    lastWifiStateCheck = millis();
    setenv("QUORREL_DESKTOP_NETWORK", "1", 1);
  }
  void TearDown() override {
    abandonDataFetch();
    // A lookup a turn started is taken here, not by the next test.
    waitForRequests();
    processRadioIdLookups();
    unsetenv("QUORREL_DESKTOP_NETWORK");
    UiFrameTest::TearDown();
  }

  // Turns of loop() 10 ms apart; the requests the dashboard saw meanwhile. A
  // poll a turn starts has its answer before the next turn, as if the
  // dashboard were quick.
  size_t turnsAndRequests(int turns) {
    const size_t before = server_->requests().size();
    testing::internal::CaptureStdout();
    for (int i = 0; i < turns; ++i) {
      loop();
      waitForRequests();
      testClockAdvance(10);
    }
    testing::internal::GetCapturedStdout();
    return server_->requests().size() - before;
  }

};

TEST_F(MainCycleTest, PollsOnlyTheLiveAndLastHeardPagesAtTheRefreshInterval) {
  EXPECT_EQ(turnsAndRequests(1), 1u);   // due at once
  EXPECT_EQ(turnsAndRequests(99), 0u);  // 990 ms later: not yet
  EXPECT_EQ(turnsAndRequests(2), 1u);   // 1000 ms after the first
  currentPage = PAGE_LAST;
  EXPECT_EQ(turnsAndRequests(100), 1u);
  for (Page page : {PAGE_STATUS, PAGE_INFO, PAGE_ABOUT}) {
    currentPage = page;
    EXPECT_EQ(turnsAndRequests(300), 0u) << int(page);
  }
}

TEST_F(MainCycleTest, RefreshOfZeroStillLeavesHalfASecondBetweenPolls) {
  cfg.refreshMs = 0;
  EXPECT_EQ(turnsAndRequests(100), 2u);  // at 0 and 500 ms, not on every 10 ms turn
}

TEST_F(MainCycleTest, TouchGraceHoldsADuePollFor700Ms) {
  lastInteractionMillis = millis() - 699;
  EXPECT_EQ(turnsAndRequests(1), 0u);
  lastInteractionMillis = millis() - 700;
  EXPECT_EQ(turnsAndRequests(1), 1u);
}

TEST_F(MainCycleTest, ScreensaverFetchesOnAnyPageAtItsOwnInterval) {
  screensaverActive = true;
  currentPage = PAGE_STATUS;
  lastInteractionMillis = millis();  // the grace does not hold it back
  EXPECT_EQ(turnsAndRequests(1), 1u);
  const std::vector<DashboardServer::Request> seen = server_->requests();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().path, "/api/last_heard.php");
}

TEST_F(MainCycleTest, NothingIsFetchedOfflineInSetupModeOrWithTheNetworkSwitchedOff) {
  WiFiClass::TestScript noNetwork;
  noNetwork.beginConnects = false;
  WiFi.testSetScript(noNetwork);
  WiFi.testSetStatus(WL_DISCONNECTED);
  wifiOk = false;
  lastWifiRetryMillis = millis();
  EXPECT_EQ(turnsAndRequests(50), 0u);
  EXPECT_FALSE(wifiOk);
  WiFi.testSetScript(WiFiClass::TestScript());
  setenv("QUORREL_DESKTOP_NETWORK", "0", 1);
  EXPECT_EQ(turnsAndRequests(50), 0u);
  setenv("QUORREL_DESKTOP_NETWORK", "1", 1);
  EXPECT_EQ(turnsAndRequests(1), 1u);
  cfg.pistarHost = "";  // no longer valid: the network check turns to setup mode
  testClockAdvance(300);
  EXPECT_EQ(turnsAndRequests(200), 0u);
  EXPECT_TRUE(setupRequired);
  EXPECT_EQ(currentPage, PAGE_AP);
}

TEST_F(MainCycleTest, ScreensaverComesWhileTheDashboardHasNothingNew) {
  ASSERT_TRUE(server_->serve("/mmdvmhost/repeaterinfo.php", "pistar/status_modes_radio.html"));
  cfg.screensaverEnabled = true;
  cfg.screensaverTimeoutMs = 5000;
  lastInteractionMillis = millis();
  turnsAndRequests(300);  // the first polls bring the station and the status
  EXPECT_FALSE(screensaverActive);
  turnsAndRequests(520);  // then only the same replies, for more than the timeout
  EXPECT_TRUE(screensaverActive);
  setScreensaverActive(false);
}

// A tap is acted on in its own turn while the request it asks for is still
// on its way (the fixture answers 2.5 s late): the page shows the tap, the
// answer is taken on a later turn.
TEST_F(MainCycleTest, ATapNeverWaitsForTheRequestItAsksFor) {
  const char* weatherPath = "/data/2.5/weather";
  const char* forecastPath = "/data/2.5/forecast";
  const char* solarPath = "/solarxml.php";
  const WeatherState savedWeather = weatherState;
  const HamqslState savedHamqsl = hamqslState;
  DashboardServer::Options late;
  late.how = "late";
  ASSERT_TRUE(server_->serve(weatherPath, "services/weather/current.json", late));
  ASSERT_TRUE(server_->serve(forecastPath, "services/weather/forecast.json", late));
  ASSERT_TRUE(server_->serve(solarPath, "services/hamqsl/solar.xml", late));
  setenv("QUORREL_DESKTOP_WEATHER_API_BASE", ("http://" + server_->host()).c_str(), 1);
  cfg.weatherEnabled = true;
  cfg.weatherLat = "52.52";
  cfg.weatherLon = "13.405";
  cfg.weatherApiKey = "k3y";
  cfg.hamqslEnabled = true;
  cfg.hamqslUrl = server_->url(solarPath).c_str();
  // Nothing is due by the schedule: only the taps ask.
  weatherState.lastAttemptMillis = hamqslState.lastAttemptMillis = millis();
  auto tapInTurns = [](int x, int y) {
    desktopPointerButton(true, true, x, y, false);
    loop();
    desktopPointerButton(false, true, x, y, false);
    testClockAdvance(10);
    loop();
    testClockAdvance(300);
  };
  auto asked = [](const char* path) {
    for (const DashboardServer::Request& r : server_->requests())
      if (r.path.compare(0, strlen(path), path) == 0) return true;
    return false;
  };
  struct Case {
    const char* name;
    WatchSource source;
    void (*act)(const std::function<void(int, int)>& tapAt);
    const char* path;
    Page page;
    bool (*outstanding)();
  } cases[] = {
      {"REFRESH on the weather page", WATCH_WEATHER, [](const std::function<void(int, int)>& t) { t(652, 110); },
       weatherPath, PAGE_LIVE, weatherFetchOutstanding},
      {"the forecast tab", WATCH_WEATHER, [](const std::function<void(int, int)>& t) { t(227, 36); }, forecastPath,
       PAGE_LAST, weatherFetchOutstanding},
      {"WEATHER in the source popup", WATCH_MMDVM,
       [](const std::function<void(int, int)>& t) {
         t(82, 36);
         const WatchSourcePopupLayout l = watchSourcePopupLayout();
         for (int k = 0; k < l.count; ++k)
           if (l.sources[k] == WATCH_WEATHER) t(l.buttonX(k) + l.btnW / 2, l.buttonY(k) + l.btnH / 2);
       },
       weatherPath, PAGE_LIVE, weatherFetchOutstanding},
      {"REFRESH on the solar page", WATCH_HAMQSL, [](const std::function<void(int, int)>& t) { t(652, 110); },
       solarPath, PAGE_LIVE, hamqslFetchOutstanding},
  };
  testing::internal::CaptureStdout();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(server_->reset());
    ASSERT_TRUE(server_->serve(weatherPath, "services/weather/current.json", late));
    ASSERT_TRUE(server_->serve(forecastPath, "services/weather/forecast.json", late));
    ASSERT_TRUE(server_->serve(solarPath, "services/hamqsl/solar.xml", late));
    // What an earlier case asked for belongs to other settings now; a reading
    // still out would bring the forecast itself, so none is.
    ++dataSourceGeneration;
    resetWeatherSource();
    resetHamqslSource();
    currentWatchSource = c.source;
    currentPage = PAGE_LIVE;
    c.act(tapInTurns);
    EXPECT_EQ(currentWatchSource, c.source == WATCH_MMDVM ? WATCH_WEATHER : c.source);
    EXPECT_EQ(currentPage, c.page);
    EXPECT_FALSE(uiDirty) << "the tap's page was drawn in its turn";
    EXPECT_TRUE(c.outstanding()) << "the answer is not waited for";
    EXPECT_TRUE(pumpTurnsUntil([] {}, [&] { return asked(c.path); }));
    EXPECT_TRUE(c.outstanding()) << "asked for, and still on its way";
  }
  // The last answer is taken by a later turn, and the page shows it.
  EXPECT_EQ(hamqslLastUpdatedText(), "Fetching...");
  EXPECT_TRUE(pumpTurnsUntil([] { loop(); }, [] { return !hamqslFetchOutstanding(); }));
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(hamqslState.valid);
  EXPECT_EQ(hamqslLastUpdatedText(), "Just now");
  EXPECT_FALSE(uiDirty);
  unsetenv("QUORREL_DESKTOP_WEATHER_API_BASE");
  weatherState = savedWeather;
  hamqslState = savedHamqsl;
}

TEST_F(MainCycleTest, IdleTurnDrawsNothing) {
  // Settle first: the first network check, the first page and its flags.
  lastPoll = millis();
  turnsAndRequests(30);
  testing::internal::CaptureStdout();
  redrawCurrentPage(true);
  testing::internal::GetCapturedStdout();
  uiDirty = footerDirty = headerClockDirty = scrollingTextDirty = false;
  lastPoll = millis();
  lastHeaderClock = getHeaderTimeText();
  lastLiveActiveState = isLiveActive();
  tft.fillRect(0, 0, 800, 480, kUntouched);
  for (int i = 0; i < 50; ++i) {
    loop();
    testClockAdvance(10);
  }
  EXPECT_EQ(countColorIn(0, 0, 800, 480, kUntouched), 800 * 480);
}

TEST_F(MainCycleTest, MarqueeHoldsStillUnderEveryPopup) {
  // A tick under a popup would redraw the page over it, so none comes.
  setenv("QUORREL_DESKTOP_NETWORK", "0", 1);
  bool* const popups[] = {&detailPopupOpen,      &modeConfirmPopupOpen, &quickActionPopupOpen,
                          &watchSourcePopupOpen, &aprsCommentPopupOpen, &adsbInfoPopupOpen};
  for (size_t k = 0; k < sizeof(popups) / sizeof(popups[0]); ++k) {
    SCOPED_TRACE(k);
    bool* const popup = popups[k];
    *popup = true;
    uiDirty = footerDirty = headerClockDirty = scrollingTextDirty = false;
    lastClockCheck = millis();
    lastLiveActiveState = isLiveActive();
    scrollingTextActiveFrame = true;
    lastScrollingTextFrameMs = millis() - 1000;
    tft.fillRect(0, 0, 800, 480, kUntouched);
    for (int i = 0; i < 5; ++i) {
      loop();
      testClockAdvance(250);
    }
    EXPECT_EQ(countColorIn(0, 0, 800, 480, kUntouched), 800 * 480);
    *popup = false;
  }
}

TEST_F(MainCycleTest, IdleWaitEndsWhenTheNextStepIsDue) {
  uiDirty = footerDirty = headerClockDirty = scrollingTextDirty = false;
  scrollingTextActiveFrame = false;
  liveRecord = HeardRecord();
  // Just after a network check and a poll: the check 250 ms later comes first.
  lastWifiStateCheck = millis();
  lastPoll = millis();
  EXPECT_EQ(mainCycleIdleMs(), 250u);
  lastWifiStateCheck = millis() - 100;
  EXPECT_EQ(mainCycleIdleMs(), 150u);
  // A poll due sooner than the check.
  lastWifiStateCheck = millis();
  lastPoll = millis() - 900;
  EXPECT_EQ(mainCycleIdleMs(), 100u);
  // Within the grace after a touch, the grace's end; not the overdue poll.
  lastPoll = millis() - 5000;
  lastInteractionMillis = millis() - 600;
  EXPECT_EQ(mainCycleIdleMs(), 100u);
  // A moving marquee ticks every 230 ms.
  lastInteractionMillis = millis() - 100000;
  lastPoll = millis();
  scrollingTextActiveFrame = true;
  lastScrollingTextFrameMs = millis() - 200;
  EXPECT_EQ(mainCycleIdleMs(), 30u);
  scrollingTextActiveFrame = false;
  // A live station's hold running out changes the page.
  liveRecord = HeardRecord();
  liveRecord.valid = true;
  liveRecordMillis = millis() - cfg.callsignHoldMs + 40;
  EXPECT_EQ(mainCycleIdleMs(), 41u);
  liveRecord.valid = false;
  // Anything left to draw: no wait at all. Setup mode waits for the web UI.
  footerDirty = true;
  EXPECT_EQ(mainCycleIdleMs(), 0u);
  footerDirty = false;
  setupRequired = true;
  EXPECT_EQ(mainCycleIdleMs(), 1000u);
}

TEST_F(MainCycleTest, AcceptedFirmwareEndsTheProgramOnceItsRestartIsDue) {
  // A restart time of 0 (the clock about to wrap) is a deadline like any other.
  for (const uint32_t restartAt : {0u, 5000u}) {
    testClockSet(restartAt - 3500);
    lastPoll = millis();
    lastWifiStateCheck = millis();
    otaUpdateSuccessful = true;
    otaRestartAt = restartAt;
    otaRestartArmed = true;
    gDesktopRunning = true;
    EXPECT_LE(mainCycleIdleMs(), 250u);
    turnsAndRequests(350);  // up to 10 ms before the restart time
    EXPECT_TRUE(gDesktopRunning) << restartAt;
    EXPECT_EQ(mainCycleIdleMs(), 0u) << restartAt;  // the restart is due: no wait
    const uint32_t before = millis();
    turnsAndRequests(1);
    EXPECT_FALSE(gDesktopRunning) << restartAt;
    EXPECT_GE(millis() - before, 150u);
  }
  // A successful upload reported while nothing armed the restart ends nothing.
  otaRestartArmed = false;
  otaRestartAt = millis();
  gDesktopRunning = true;
  turnsAndRequests(5);
  EXPECT_TRUE(gDesktopRunning);
  otaUpdateSuccessful = false;
}

TEST_F(MainCycleTest, BootProgressLogsAndDrawsOnlyWhatChanged) {
  bootSplashReady = false;
  testing::internal::CaptureStdout();
  animateBootProgress("CONFIG LOADED", 40, 30, 18);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[BOOT] CONFIG LOADED -> 40%"), std::string::npos) << out;
  EXPECT_EQ(bootLastProgress, 40);
  EXPECT_TRUE(frameShowsText("CONFIG LOADED", 2, 0, 85, 364, theme.subtext, theme.bg));
  EXPECT_TRUE(frameShowsText("40%", 2, 2, 715, 364, theme.text, theme.bg));
  // 40 % of the 620-pixel bar: 248 pixels from x 90 in the accent colour.
  EXPECT_TRUE(pixelIs(300, 418, theme.accent));
  EXPECT_FALSE(pixelIs(340, 418, theme.accent));

  // The same status and percentage again: nothing of them is drawn anew.
  tft.fillRect(85, 364, 630, 32, kUntouched);
  testing::internal::CaptureStdout();
  animateBootProgress("CONFIG LOADED", 40, 40, 18);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(countColorIn(85, 364, 630, 32, kUntouched), 630 * 32);

  testing::internal::CaptureStdout();
  animateBootProgress("MOUSE TOUCH ONLINE", 62, 78, 18);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(frameShowsText("MOUSE TOUCH ONLINE", 2, 0, 85, 364, theme.subtext, theme.bg));
  EXPECT_TRUE(frameShowsText("78%", 2, 2, 715, 364, theme.text, theme.bg));
}

class RedrawTest : public UiFrameTest {};

TEST_F(RedrawTest, SetupModeShowsTheAccessPointPageInPlaceOfLiveAndLast) {
  setupRequired = true;
  for (Page page : {PAGE_LIVE, PAGE_LAST}) {
    currentPage = page;
    redrawCurrentPage(true);
    EXPECT_EQ(lastRenderedPage, PAGE_AP);
    EXPECT_TRUE(frameShowsText("ACCESS POINT MODE", 2, 0, 35, 92, theme.accent, theme.panel));
  }
  currentPage = PAGE_STATUS;
  redrawCurrentPage(false);
  EXPECT_EQ(lastRenderedPage, PAGE_STATUS);
  EXPECT_TRUE(frameShowsText("CONFIG / STATUS", 2, 0, 35, 92, theme.accent, theme.panel));
}

TEST_F(RedrawTest, BodyIsClearedOnlyWhenThePictureChangesInKind) {
  currentPage = PAGE_ABOUT;
  redrawCurrentPage(true);
  // A mark in the body outside the about panel survives a redraw of the same page...
  tft.fillRect(5, 430, 4, 4, kUntouched);
  redrawCurrentPage(false);
  EXPECT_TRUE(pixelIs(6, 431, kUntouched));
  // ...but not an explicit full redraw, nor an overlay opening or closing.
  redrawCurrentPage(true);
  EXPECT_TRUE(pixelIs(6, 431, theme.bg));
  tft.fillRect(5, 430, 4, 4, kUntouched);
  watchSourcePopupOpen = true;
  redrawCurrentPage(false);
  EXPECT_TRUE(pixelIs(6, 431, theme.bg));
  tft.fillRect(5, 430, 4, 4, kUntouched);
  watchSourcePopupOpen = false;
  redrawCurrentPage(false);
  EXPECT_TRUE(pixelIs(6, 431, theme.bg));
}

TEST_F(RedrawTest, PartialRedrawsRefuseWhileAnOverlayIsOpen) {
  currentPage = PAGE_LIVE;
  currentWatchSource = WATCH_MMDVM;
  tft.fillScreen(kUntouched);
  detailPopupOpen = true;
  EXPECT_FALSE(redrawScrollingTextAreasForCurrentPage());
  detailPopupOpen = false;
  alertToastState.visible = true;
  alertToastState.visibleUntilMillis = 0;
  EXPECT_FALSE(redrawScrollingTextAreasForCurrentPage());
  alertToastState.visible = false;
  EXPECT_EQ(countColorIn(0, 0, 800, 480, kUntouched), 800 * 480);
  EXPECT_TRUE(redrawScrollingTextAreasForCurrentPage());
  currentPage = PAGE_STATUS;
  EXPECT_FALSE(redrawScrollingTextAreasForCurrentPage());
}

TEST_F(RedrawTest, CompactValueBoxFieldHasItsMinimumSizes) {
  tft.fillScreen(kUntouched);
  redrawCompactScrollingValueBoxPartial(100, 100, 40, 8, "", theme.text);
  // The band is 30 wide from x 120 and 1 high on y 104; "-" stands at its left.
  EXPECT_TRUE(pixelIs(149, 104, theme.panel2));
  EXPECT_TRUE(pixelIs(150, 104, kUntouched));
  EXPECT_TRUE(pixelIs(140, 103, kUntouched));
  EXPECT_TRUE(pixelIs(140, 105, kUntouched));
  EXPECT_TRUE(frameShowsText("-", 2, 3, 120, 104, theme.text, theme.panel2));
}

}  // namespace
