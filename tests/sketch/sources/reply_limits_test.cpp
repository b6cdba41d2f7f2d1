// Each kind of reply is taken up to its own limit: a real reply padded to the
// limit is read, one byte more is refused with "Reply too large" in the
// source's footer, and a reply far over it is cut where the limit is passed.
// Whatever was refused, the page keeps what it showed before.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../fetch_turns.h"
#include "../state/state_fixture.h"
#include "dashboard_server.h"
#include "sources/dashboard_poll.h"
#include "sources/dvswitch_source.h"
#include "sources/http_get.h"
#include "sources/svxlink_source.h"
#include "sources/target_lists.h"
#include "sources/watch/adsb_source.h"
#include "sources/watch/aprs_source.h"
#include "sources/watch/hamqsl_source.h"
#include "sources/watch/weather_source.h"
#include "state/globals.h"
#include "state/watch_state.h"
#include "ui/screensaver.h"

namespace {

// Beyond the platform's own cap: every kind's limit is passed on the way.
constexpr size_t kFarOver = 64u * 1024u * 1024u;
// What the two ends' socket buffers may hold beside what the client read.
constexpr size_t kBufferSlack = 16u * 1024u * 1024u;

struct Kind {
  const char* name;
  const char* path;
  const char* fixture;
  size_t limit;
  std::function<void()> arrange;
  std::function<bool()> fetch;
  // What the page shows from the fixture; the same after a refused reply.
  std::function<void()> expectShown;
  const char* refusedFooter;
};

class ReplyLimitTest : public DashboardServerTest<SketchStateTest> {
protected:
  void SetUp() override {
    saved_ = adsbState;
    savedAprs_ = aprsState;
    savedWeather_ = weatherState;
    savedHamqsl_ = hamqslState;
    DashboardServerTest::SetUp();
    if (HasFatalFailure()) return;
    footerText = "";
    clearHeard();
    resetModeStatuses();
    hotspotRxFreq = "";
    hotspotTxFreq = "";
    clearAdsbData();
  }
  void TearDown() override {
    adsbState = saved_;
    aprsState = savedAprs_;
    weatherState = savedWeather_;
    hamqslState = savedHamqsl_;
    resetSvxlinkState();
    SketchStateTest::TearDown();
  }

  static void hotspot() {
    cfg.pistarHost = server_->host().c_str();
    currentWatchSource = WATCH_MMDVM;
    wifiOk = true;
  }

  AdsbState saved_;
  AprsState savedAprs_;
  WeatherState savedWeather_;
  HamqslState savedHamqsl_;
};

TEST_F(ReplyLimitTest, AReplyOverItsKindsLimitIsRefusedAndThePageKeepsItsData) {
  const Kind kinds[] = {
      {"Pi-Star heard list", "/api/last_heard.php", "pistar/poll_last_heard.json", REPLY_LIMIT_HEARD_LIST, hotspot,
       [] { return fetchUntilDone(planLastHeardFetch, applyLastHeardAnswer); },
       [] {
         ASSERT_EQ(heardCount, 1);
         EXPECT_EQ(heardList[0].callsign, "DL1POL");
       },
       "HTTP error: Reply too large"},
      {"Pi-Star status page", "/mmdvmhost/repeaterinfo.php", "pistar/status_modes_radio.html",
       REPLY_LIMIT_DASHBOARD_PAGE, hotspot, [] { return fetchUntilDone(planModeStatusFetch, applyModeStatusAnswers); },
       [] {
         EXPECT_EQ(hotspotTxFreq, "438.800000");
         EXPECT_EQ(hotspotRxFreq, "431.200000");
       },
       "Dashboard HTTP: Reply too large"},
      // The receiver at its default path, its area around the weather's place.
      {"ADS-B aircraft list", ADSB_AIRCRAFT_PATH_DEFAULT, "services/adsb/aircraft_current.json", REPLY_LIMIT_AIRCRAFT,
       [] {
         cfg.adsbEnabled = true;
         cfg.adsbHost = server_->host().c_str();
         cfg.weatherLat = "50.0";
         cfg.weatherLon = "8.5";
         currentWatchSource = WATCH_ADSB;
       },
       [] { return pollAdsbUntilDone(true); },
       [] {
         EXPECT_TRUE(adsbState.valid);
         EXPECT_EQ(adsbState.totalAircraft, 8);
       },
       "ADSB: Reply too large"},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(server_->reset());
    k.arrange();
    DashboardServer::Options options;
    options.size = k.limit;
    ASSERT_TRUE(server_->serve(k.path, k.fixture, options));
    EXPECT_TRUE(k.fetch()) << "a reply of exactly the limit is read";
    EXPECT_NE(footerText, k.refusedFooter);
    k.expectShown();

    struct Over {
      const char* name;
      size_t size;
      const char* how;
    } overs[] = {
        {"one byte over, its length announced", k.limit + 1, ""},
        {"far over, without a length", kFarOver, "stream"},
    };
    for (const Over& o : overs) {
      SCOPED_TRACE(o.name);
      footerText = "";
      options.size = o.size;
      options.how = o.how;
      ASSERT_TRUE(server_->serve(k.path, k.fixture, options));
      desktopCloseLog();  // the same line again is written, not folded
      testing::internal::CaptureStdout();
      EXPECT_FALSE(k.fetch());
      const std::string trace = testing::internal::GetCapturedStdout();
      EXPECT_EQ(footerText, k.refusedFooter);
      k.expectShown();
      // Where, and past which limit.
      const std::string line = "[DESKTOP][HTTP] GET failed: " + server_->url(k.path) + " -> code " +
                               std::to_string(HTTP_CODE_TOO_LARGE) + " body larger than " + std::to_string(k.limit) +
                               " bytes\n";
      EXPECT_NE(trace.find(line), std::string::npos) << trace;
      if (o.size == kFarOver) {
        const DashboardServer::Sent sent = server_->sent(k.path);
        EXPECT_FALSE(sent.whole) << "the transfer stopped at the limit";
        EXPECT_LT(sent.bytes, k.limit + kBufferSlack);
      }
    }
  }
}

// WPSD's two status pages: one refused as too large says so beside the other,
// which is still read.
TEST_F(ReplyLimitTest, ARefusedPageOfTwoIsNamedBesideTheOneRead) {
  hotspot();
  cfg.backend = "WPSD";
  ASSERT_TRUE(server_->serve("/mmdvmhost/repeaterinfo.php", "wpsd/status_pills_radio.html"));
  DashboardServer::Options over;
  over.size = REPLY_LIMIT_DASHBOARD_PAGE + 1;
  ASSERT_TRUE(server_->serve("/mmdvmhost/radioinfo.php", "wpsd/radioinfo_idle.html", over));
  testing::internal::CaptureStdout();
  EXPECT_TRUE(fetchUntilDone(planModeStatusFetch, applyModeStatusAnswers)) << "the status page was read";
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(footerText, "Dashboard HTTP: Reply too large");
  EXPECT_EQ(dashboardTroubleText(), "") << "the dashboard answered; its page was too large";
}

// Every source names a refused reply with the same words after its own lead,
// where it names its other failures.
TEST_F(ReplyLimitTest, EverySourceNamesARefusedReplyInItsOwnPlace) {
  FetchPlan plan;
  plan.add("http://127.0.0.1:1/reply", "", 1);
  static HttpAnswer refused[FetchPlan::kMaxPages];
  for (HttpAnswer& a : refused) a.code = HTTP_CODE_TOO_LARGE;
  struct Case {
    const char* name;
    WatchSource source;
    std::function<void()> apply;
    std::function<String()> said;
    const char* words;
  };
  const Case cases[] = {
      {"SvxLink footer", WATCH_SVXLINK, [&] { applySvxlinkAnswer(plan, refused); }, [] { return footerText; },
       "SVXLink HTTP: Reply too large"},
      {"SvxLink node box", WATCH_SVXLINK, [&] { applySvxlinkAnswer(plan, refused); }, svxlinkNodeProblemText,
       "Dashboard reply too large"},
      {"DVSwitch footer", WATCH_DVSWITCH, [&] { applyDvswitchAnswers(plan, refused); }, [] { return footerText; },
       "DVSwitch HTTP: Reply too large"},
      {"APRS footer", WATCH_APRS, [&] { applyAprsAnswer(plan, refused); }, [] { return footerText; },
       "APRS: Reply too large; retry in 5 min"},
      {"weather page", WATCH_WEATHER, [&] { applyWeatherAnswer(plan, refused); },
       [] { return weatherLastUpdatedText(); }, "Update failed: Reply too large"},
      {"solar page", WATCH_HAMQSL, [&] { applyHamqslAnswer(plan, refused); }, [] { return hamqslState.error; },
       "Reply too large"},
      {"target-list update page", WATCH_MMDVM, [] {},
       [] {
         String detail;
         installTargetListAnswer("DMR", refused[0], detail);
         return detail;
       },
       "Target list download failed for DMR: Reply too large."},
      // No reading yet: the screensaver's weather line names the failure.
      {"screensaver weather line", WATCH_MMDVM,
       [&] {
         weatherState = WeatherState();
         applyWeatherAnswer(plan, refused);
       },
       screensaverWeatherWaitingText, "Weather: Reply too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    currentWatchSource = c.source;
    footerText = "";
    testing::internal::CaptureStdout();
    c.apply();
    const String said = c.said();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(said, c.words);
  }
}

}  // namespace
