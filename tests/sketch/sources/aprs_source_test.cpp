// The APRS lookup against the fixture server: the call signs it asks for,
// its gates, pacing and back-off on the test clock, the texts of every
// failure, and the lookup as the poll's step beside the main cycle.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../fetch_turns.h"
#include "../state/state_fixture.h"
#include "dashboard_server.h"
#include "manual_clock.h"
#include "sources/dashboard_poll.h"
#include "sources/watch/aprs_source.h"
#include "state/canonical_values.h"
#include "state/status_helpers.h"

namespace {

// Nothing listens on port 1 of the loopback address, so a request there gets no answer; the "No
// answer" failure cases use this too.
constexpr char kClosedBase[] = "http://127.0.0.1:1";

// No test of this program reaches the real APRS service: unless a test points
// the lookup at the fixture server, it goes to a closed loopback port.
[[maybe_unused]] const bool kAprsStaysOnLoopback = [] {
  // An overwrite flag of 0 keeps a base already set in the environment; the initialiser runs at
  // static initialisation, before any test.
  setenv("QUORREL_DESKTOP_APRS_API_BASE", kClosedBase, 0);
  return true;
}();

const char kApiPath[] = "/api/get";
// One minute in millis() units, the unit of every pacing value here.
constexpr uint32_t kMinute = 60000;

// Each test runs against a live fixture server with the APRS state and the API base saved before
// it and restored after it, so the tests do not leak into one another.
class AprsSourceTest : public DashboardServerTest<SketchStateTest> {
protected:
  void SetUp() override {
    savedAprs_ = aprsState;
    savedBase_ = getenv("QUORREL_DESKTOP_APRS_API_BASE");
    DashboardServerTest::SetUp();
    // If the server failed to start, the test stops here rather than pointing the lookup at
    // nothing.
    if (HasFatalFailure()) return;
    setenv("QUORREL_DESKTOP_APRS_API_BASE", ("http://" + server_->host()).c_str(), 1);
    resetAprsState();
    cfg.aprsEnabled = true;
    // The spaces around the key show that it is trimmed before it goes into the URL; see
    // RequestUrlAndItsLimits.
    cfg.aprsApiKey = " s3cret-key ";
    cfg.deviceCallsign = "DB0QRL";
    cfg.aprsCenterLat = "52.52";
    cfg.aprsCenterLon = "13.405";
    clearHeard();
    // This live call is the lookup call in most tests, which is why requests ask for DL1QRL-9
    // first.
    liveRecord = heard("DL1QRL-9");
    currentWatchSource = WATCH_APRS;
    footerText = "";
    diagnosticsState = DiagnosticsState();
    // 0xFFFFF000 is 4096 ms before the 32-bit counter wraps, so the first minute a test advances
    // already crosses it.
    testClockSet(0xFFFFF000u);  // the pacing runs across the wrap of millis()
  }
  void TearDown() override {
    setenv("QUORREL_DESKTOP_APRS_API_BASE", savedBase_.c_str(), 1);
    aprsState = savedAprs_;
    closeAprsInfoPopup();
    SketchStateTest::TearDown();
  }

  // Counts the requests the server has logged since it started or was last reset.
  static int requestCount() { return static_cast<int>(server_->requests().size()); }
  static void serve(const char* file, int status = 200) {
    // An ASSERT inside this void helper ends only the helper; the calling test goes on but is
    // marked failed.
    ASSERT_TRUE(server_->serve(kApiPath, std::string("services/aprs/") + file, {status, "", ""}));
  }
  // Each case from a fresh start: no data, no back-off, no earlier request.
  static bool freshFetch(bool force) {
    // Zeroing both stamps clears the request gap and any back-off deadline, so only the force flag
    // and the state of the data decide whether a request is made.
    aprsState.lastAttemptMillis = 0;
    aprsState.nextAllowedAttemptMillis = 0;
    return quiet([force] { return lookupAprsUntilDone(force); });
  }

  AprsState savedAprs_;
  std::string savedBase_;
};

// Calls are upper-cased, the /p suffix is dropped and so is an SSID of letters; every call with an
// SSID brings its base call beside it; duplicates appear once; and the device call comes last.
TEST_F(AprsSourceTest, LookupCallAndBatchComeNormalisedAndOnce) {
  struct Case {
    const char* name;
    const char* live;
    std::vector<const char*> heardCalls;
    const char* device;
    const char* lookup;
    const char* batch;
  } cases[] = {
      // The service matches exact names: each call with its SSID, its base call beside it.
      {"live first", "q1abc-9", {"Q1ABC", "Q2XYZ-2", "Q2XYZ"}, "Q3QQQ", "Q1ABC-9", "Q1ABC-9,Q1ABC,Q2XYZ-2,Q2XYZ,Q3QQQ"},
      {"portable with an SSID", "", {"dl1abc-10/p"}, "oh7abc-9", "DL1ABC-10", "DL1ABC-10,DL1ABC,OH7ABC-9,OH7ABC"},
      {"no SSID of three letters", "Q1ABC-XYZ", {}, "Q3QQQ", "Q1ABC", "Q1ABC,Q3QQQ"},
      {"newest heard without a live call", "", {"dl2abc/p", "DM3XY"}, "Q3QQQ", "DL2ABC", "DL2ABC,DM3XY,Q3QQQ"},
      {"nothing heard: the built-in device call", "", {}, "", DEVICE_CALLSIGN, DEVICE_CALLSIGN},
      {"items keeping a hyphen stay whole", "Q1ABC", {"ABC-1", "Q2XYZ"}, "Q3QQQ", "Q1ABC", "Q1ABC,ABC-1,Q2XYZ,Q3QQQ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearHeard();
    liveRecord = heard(c.live);
    // Writes straight into the heard list; index 0 counts as the newest, which is why DL2ABC
    // becomes the lookup when there is no live call.
    for (const char* call : c.heardCalls) heardList[heardCount++] = heard(call);
    cfg.deviceCallsign = c.device;
    // With nothing heard and no device call configured, both the lookup and the batch fall back to
    // DEVICE_CALLSIGN.
    EXPECT_EQ(aprsLookupCallsign(), c.lookup);
    EXPECT_EQ(aprsBuildBatchCallsigns(), c.batch);
  }
}

// Commas in the name list are sent as %2C and the trimmed key sits in the query.
TEST_F(AprsSourceTest, RequestUrlAndItsLimits) {
  const String base = "http://" + String(server_->host());
  EXPECT_EQ(aprsApiUrl("Q1ABC,ABC-1,Q2XYZ"),
            base + "/api/get?name=Q1ABC%2CABC-1%2CQ2XYZ&what=loc&apikey=s3cret-key&format=json")
      << "the list is not cut at the item that keeps a hyphen";
  EXPECT_EQ(aprsApiUrl(" dl1abc/p "), base + "/api/get?name=DL1ABC&what=loc&apikey=s3cret-key&format=json");
  EXPECT_EQ(aprsApiUrl("oh7abc-9,OH7ABC"),
            base + "/api/get?name=OH7ABC-9%2COH7ABC&what=loc&apikey=s3cret-key&format=json")
      << "the SSID is asked for as it stands";

  String many;
  // Builds 25 names, DL0AB to DL24AB; the URL keeps the first twenty, and the & right after DL19AB
  // proves it ends there.
  for (int i = 0; i < 25; ++i) many += String(i ? "," : "") + "DL" + String(i) + "AB";
  const String url = aprsApiUrl(many);
  EXPECT_NE(url.indexOf("DL19AB&"), -1) << "the twentieth name is the last: " << url.c_str();
  EXPECT_EQ(url.indexOf("DL20AB"), -1);

  // A list of separators only, or a blank key, yields an empty URL, so no request can be built.
  EXPECT_EQ(aprsApiUrl(" , "), "");
  cfg.aprsApiKey = "  ";
  EXPECT_EQ(aprsApiUrl("DL1ABC"), "");

  // Trailing slashes come off the base, and an empty variable falls back to the default.
  setenv("QUORREL_DESKTOP_APRS_API_BASE", "http://127.0.0.1:8765//", 1);
  EXPECT_EQ(aprsApiBase(), "http://127.0.0.1:8765");
  setenv("QUORREL_DESKTOP_APRS_API_BASE", "", 1);
  EXPECT_EQ(aprsApiBase(), APRS_API_BASE_DEFAULT) << "an empty setting is no setting";
}

TEST_F(AprsSourceTest, BatchMembership) {
  const struct {
    const char* csv;
    const char* call;
    bool in;
  } cases[] = {
      {"Q1ABC,Q2XYZ", "q2xyz-7", false},  // another station of that call
      {"Q1ABC,Q2XYZ-7", "q2xyz-7", true}, {"Q1ABC,Q2XYZ", "Q2XY", false}, {"", "Q1ABC", false}, {"Q1ABC", "", true},
      {"Q1ABC,,Q2XYZ", "Q2XYZ", true},    {"dl1abc/p", "DL1ABC", true},
  };
  // Membership is an exact match after the same normalisation: a different SSID or a prefix is no
  // match, empty items are skipped, /p in the list is dropped, and an empty call counts as
  // present.
  for (const auto& c : cases) EXPECT_EQ(aprsCsvContainsCallsign(c.csv, c.call), c.in) << c.csv << " / " << c.call;
}

// Waits are rounded up: seconds up to 119000 ms, then minutes below two hours, then hours; 1 ms
// shows "1s", and 0xFFFFFFFF ms is 1193.05 h, shown as "1194 h".
TEST_F(AprsSourceTest, WaitTextsAndBackOffSteps) {
  const struct {
    uint32_t ms;
    const char* text;
  } waits[] = {{0, "0s"},          {1, "1s"},           {45000, "45s"},      {119000, "119s"},
               {119001, "2 min"}, {300000, "5 min"},   {3600000, "60 min"}, {7140000, "119 min"},
               {7200000, "2 h"},  {0xFFFFFFFFu, "1194 h"}};
  for (const auto& w : waits) EXPECT_EQ(aprsFormatWait(w.ms), w.text) << w.ms;

  const struct {
    uint32_t now, deadline, left;
  } untils[] = {{5000, 0, 0},
                {5000, 8000, 3000},
                {8000, 5000, 0},
                {0xFFFFFF00u, 0x100u, 0x200u},  // across the wrap
                {0x100u, 0xFFFFFF00u, 0}};
  // A zero or passed deadline leaves 0; from 0xFFFFFF00 to 0x100 is 0x200 across the wrap; and a
  // deadline 0xFFFFFE00 ahead counts as passed instead of a long wait.
  for (const auto& u : untils) EXPECT_EQ(aprsMillisUntil(u.now, u.deadline), u.left) << u.now << " " << u.deadline;

  // Back-off starts at five minutes and doubles with each earlier failure, so three earlier
  // failures give 5×2³ = 40 min, capped at two hours from the fifth on; the counter stops at 250;
  // a rate-limit code, trimmed and matched without case, always waits 60 min and gets its own
  // text.
  const struct {
    uint8_t failuresBefore;
    const char* code;
    uint32_t delay;
    const char* error;
  } steps[] = {
      {0, "", 300000, "APRS HTTP: 500; retry in 5 min"},   {1, "", 600000, "APRS HTTP: 500; retry in 10 min"},
      {2, "", 1200000, "APRS HTTP: 500; retry in 20 min"}, {3, "", 2400000, "APRS HTTP: 500; retry in 40 min"},
      {4, "", 4800000, "APRS HTTP: 500; retry in 80 min"}, {5, "", 7200000, "APRS HTTP: 500; retry in 2 h"},
      {9, "", 7200000, "APRS HTTP: 500; retry in 2 h"},     {250, "", 7200000, "APRS HTTP: 500; retry in 2 h"},
      {0, " RateLimit ", 3600000, "APRS rate limited; retry in 60 min"},
      {7, "ratelimit", 3600000, "APRS rate limited; retry in 60 min"},
  };
  for (const auto& s : steps) {
    aprsState.consecutiveFailures = s.failuresBefore;
    aprsScheduleRetry(s.code, "APRS HTTP: 500");
    EXPECT_EQ(aprsState.consecutiveFailures, s.failuresBefore < 250 ? s.failuresBefore + 1 : 250);
    // The test clock stands still here, so the deadline is exactly now plus the step's delay.
    EXPECT_EQ(aprsState.nextAllowedAttemptMillis, millis() + s.delay) << int(s.failuresBefore);
    EXPECT_EQ(aprsState.error, s.error);
  }
  aprsState.consecutiveFailures = 0;
  // A blank reason is replaced by a generic text.
  aprsScheduleRetry("", "  ");
  EXPECT_EQ(aprsState.error, "APRS lookup failed; retry in 5 min");
}

TEST_F(AprsSourceTest, PacingRefreshAndBackOffOnTheClock) {
  serve("ok_two_entries.json");
  // The first lookup must ask once, with the batch and the JSON Accept header and without the
  // display token, then report success in the footer and the counters.
  EXPECT_TRUE(quiet([] { return lookupAprsUntilDone(false); }));
  ASSERT_EQ(requestCount(), 1);
  const DashboardServer::Request first = server_->requests()[0];
  EXPECT_EQ(first.path, "/api/get?name=DL1QRL-9%2CDL1QRL%2CDB0QRL&what=loc&apikey=s3cret-key&format=json");
  EXPECT_EQ(first.header("Accept"), "application/json");
  EXPECT_FALSE(first.has("X-Display-Token"));
  EXPECT_EQ(footerText, "APRS updated for DL1QRL-9");
  EXPECT_EQ(aprsState.sourceCallsign, "DL1QRL-9");
  EXPECT_FALSE(aprsState.fetchInProgress);
  EXPECT_EQ(diagnosticsState.fetchOk, 1u);

  struct Step {
    const char* name;
    uint32_t advance;
    bool force;
    const char* file;  // nullptr: nothing is asked
    int status;
    bool result;
    const char* error;
  } steps[] = {
      {"fresh data, no request", 1 * kMinute, false, nullptr, 200, true, ""},
      {"a forced refresh keeps the request gap", 1 * kMinute, true, nullptr, 200, true, "APRS next request in 3 min"},
      {"stale after the refresh interval", 29 * kMinute, false, "ok_two_entries.json", 500, false,
       "APRS: HTTP 500; retry in 5 min"},
      {"backing off, forced or not, still saying why", 1 * kMinute, true, nullptr, 200, true,
       "APRS: HTTP 500; retry in 4 min"},
      {"second failure", 4 * kMinute, false, "empty_entries.json", 200, false,
       "APRS: DL1QRL-9 not found; retry in 10 min"},
      {"rate limit", 10 * kMinute, false, "ratelimit.json", 200, false, "APRS rate limited; retry in 60 min"},
      {"still backing off", 59 * kMinute, false, nullptr, 200, true, "APRS rate limited; retry in 60s"},
      {"a good reply ends the back-off", 1 * kMinute, false, "area_moved.json", 200, true, ""},
  };
  int requests = 1;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    testClockAdvance(s.advance);
    if (s.file) serve(s.file, s.status);
    EXPECT_EQ(quiet([&s] { return lookupAprsUntilDone(s.force); }), s.result);
    if (s.file) ++requests;
    EXPECT_EQ(requestCount(), requests);
    EXPECT_EQ(aprsState.error, s.error);
  }
  EXPECT_EQ(aprsState.consecutiveFailures, 0);
  EXPECT_EQ(aprsState.nextAllowedAttemptMillis, 0u);
  EXPECT_EQ(aprsState.callsign, "DL7NB") << "the first entry is the station, whoever it is";
  EXPECT_EQ(aprsState.sourceCallsign, "DL1QRL-9");

  // A new live call makes the data stale at once, but the request gap still holds.
  liveRecord = heard("DM9NEW");
  testClockAdvance(1 * kMinute);
  EXPECT_FALSE(quiet([] { return lookupAprsUntilDone(false); })) << "no data held for the new call";
  EXPECT_EQ(aprsState.error, "APRS next request in 4 min");
}

// Each of the first four gates returns before any request and leaves the earlier error untouched;
// the last case clears both the deadline and the gap, so the request goes out and gets the
// server's 404.
TEST_F(AprsSourceTest, GatesBeforeAnyRequest) {
  struct Case {
    const char* name;
    void (*arrange)();
    bool result;
    const char* error;
  } cases[] = {
      {"switched off", [] { cfg.aprsEnabled = false; }, false, "earlier"},
      {"no key", [] { cfg.aprsApiKey = " "; }, false, "earlier"},
      {"network down", [] { WiFi.testSetStatus(WL_DISCONNECTED); }, false, "earlier"},
      {"a request running", [] { aprsState.fetchInProgress = true; }, false, "earlier"},
      {"deadline passed across the wrap",
       [] {
         // A deadline a second gone and a last attempt six minutes back leave nothing to hold the
         // request.
         aprsState.nextAllowedAttemptMillis = millis() - 1000;
         aprsState.lastAttemptMillis = millis() - 6 * kMinute;
       },
       false, "APRS: HTTP 404; retry in 5 min"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reset drops every served path, so the request that gets through finds none and gets a
    // 404.
    ASSERT_TRUE(server_->reset());
    resetAprsState();
    WiFi.testSetStatus(WL_CONNECTED);
    cfg.aprsEnabled = true;
    cfg.aprsApiKey = "k";
    aprsState.error = "earlier";
    c.arrange();
    EXPECT_EQ(quiet([] { return lookupAprsUntilDone(true); }), c.result);
    EXPECT_EQ(aprsState.error, c.error);
    // A case counts as having asked exactly when its error replaced "earlier".
    const bool asked = std::string(c.error) != "earlier";
    EXPECT_EQ(requestCount(), asked ? 1 : 0);
  }
}

// After one good fetch, each kind of failure must set the same text in the error and the footer,
// keep the service's code, leave the screen asleep and keep the station and its nearby list.
TEST_F(AprsSourceTest, EveryFailureKeepsTheStationAndSaysWhy) {
  serve("ok_two_entries.json");
  ASSERT_TRUE(freshFetch(true));
  struct Case {
    const char* file;
    int status;
    const char* base;  // "": the fixture server; else another base
    const char* error;
    const char* failCode;
    const char* waitLater;  // a minute on
  } cases[] = {
      {"ratelimit.json", 200, "", "APRS rate limited; retry in 60 min", "ratelimit", "59 min"},
      {"fail_apikey.json", 200, "", "APRS: Wrong API key; retry in 5 min", "apikey-wrong", "4 min"},
      {"fail_wrong_key.json", 200, "", "APRS: authentication failed: wrong API key; retry in 5 min", "", "4 min"},
      {"error_page.html", 200, "", "APRS lookup failed; retry in 5 min", "", "4 min"},
      {"no_entries.json", 200, "", "No APRS entries array; retry in 5 min", "", "4 min"},
      {"empty_entries.json", 200, "", "APRS: DL1QRL-9 not found; retry in 5 min", "", "4 min"},
      {"no_coordinates.json", 200, "", "APRS entry has no coordinates; retry in 5 min", "", "4 min"},
      {"ok_two_entries.json", 503, "", "APRS: HTTP 503; retry in 5 min", "", "4 min"},
      {"ok_two_entries.json", 200, kClosedBase, "APRS: No answer; retry in 5 min", "", "4 min"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file + std::string(" ") + std::to_string(c.status));
    serve(c.file, c.status);
    if (*c.base) setenv("QUORREL_DESKTOP_APRS_API_BASE", c.base, 1);
    // Resetting the count puts every case on the first step: five minutes, or sixty for a rate
    // limit.
    aprsState.consecutiveFailures = 0;
    lastInteractionMillis = millis() - 10 * kMinute;
    EXPECT_FALSE(freshFetch(true));
    // The base is restored right after the fetch, so the countdown poll below and later cases use
    // the fixture server.
    setenv("QUORREL_DESKTOP_APRS_API_BASE", ("http://" + server_->host()).c_str(), 1);
    EXPECT_EQ(aprsState.error, c.error);
    EXPECT_EQ(footerText, c.error);
    EXPECT_EQ(aprsState.failCode, c.failCode);
    EXPECT_EQ(lastInteractionMillis, millis() - 10 * kMinute) << "a failure does not wake the screen";
    EXPECT_TRUE(aprsState.valid);
    EXPECT_EQ(aprsState.callsign, "DL1QRL-9");
    EXPECT_EQ(aprsState.nearbyCount, 2);
    EXPECT_FALSE(aprsState.fetchInProgress);

    // The next polls while it backs off keep the reason and count down.
    testClockAdvance(1 * kMinute + 1);
    EXPECT_TRUE(quiet([] { return lookupAprsUntilDone(false); })) << "the data held is for the call";
    // The reason is the text before the first ';' and must survive while the wait counts down.
    const std::string reason = std::string(c.error).substr(0, std::string(c.error).find(';'));
    EXPECT_EQ(std::string(aprsState.error.c_str()), reason + "; retry in " + c.waitLater);
  }
  serve("ok_two_entries.json");
  ASSERT_TRUE(freshFetch(true));
  EXPECT_EQ(aprsState.retryReason, "") << "a good reply ends the back-off and its reason";
}

TEST_F(AprsSourceTest, AStationUnderItsSsidIsStillTheLookedUpCall) {
  liveRecord = heard("OH7ABC-9");
  cfg.aprsCenterLat = "62.89";
  cfg.aprsCenterLon = "27.66";
  serve("ssid_mobile_and_home.json");
  ASSERT_TRUE(freshFetch(false));
  ASSERT_EQ(requestCount(), 1);
  EXPECT_NE(server_->requests()[0].path.find("?name=OH7ABC-9%2COH7ABC%2CDB0QRL&"), std::string::npos)
      << "the batch asks for the station as configured and for its base call";
  EXPECT_EQ(footerText, "APRS updated for OH7ABC-9");
  // The mobile under its SSID and the home station under the base call hold separate slots on the
  // nearby list.
  EXPECT_EQ(aprsNearbyIndexOf("OH7ABC-9"), 0);
  EXPECT_EQ(aprsNearbyIndexOf("OH7ABC"), 1);

  // Held for the call it was fetched for, and for the station it shows; the
  // home station under the base call is another station.
  const struct {
    const char* sourceCall;
    const char* lookup;
    bool held;
  } cases[] = {{"OH7ABC", "OH7ABC", true},
               {"DB0QRL", "OH7ABC-9", true},
               {"DB0QRL", "OH7ABC", false},
               {"DB0QRL", "OH7ABD", false}};
  // Data is held for a call when it matches the call fetched for or the station shown; the base
  // call of the shown station is not enough.
  for (const auto& c : cases) {
    aprsState.sourceCallsign = c.sourceCall;
    EXPECT_EQ(aprsDataIsForCall(c.lookup), c.held) << c.sourceCall << " / " << c.lookup;
  }
  aprsState.sourceCallsign = "OH7ABC-9";
  // Six minutes clears the request gap, yet data fresh for the live call means nothing is asked.
  testClockAdvance(6 * kMinute);
  EXPECT_TRUE(quiet([] { return lookupAprsUntilDone(false); }));
  EXPECT_EQ(requestCount(), 1) << "fresh data for the live call: nothing asked";
}

// The service answers a batch in an order of its own: the station shown is
// the one configured, wherever it stands in the reply; a call it does not
// know is named with its SSID.
TEST_F(AprsSourceTest, TheStationShownIsTheOneConfigured) {
  liveRecord = heard("OH7ABC-9");
  cfg.aprsCenterLat = "62.89";
  cfg.aprsCenterLon = "27.66";
  const struct {
    const char* file;
    bool ok;
    const char* shown;
    const char* error;
  } cases[] = {
      {"ssid_home_first.json", true, "OH7ABC-9", ""},
      {"ssid_mobile_and_home.json", true, "OH7ABC-9", ""},
      {"empty_entries.json", false, "", "APRS: OH7ABC-9 not found; retry in 5 min"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Each case starts from an empty state, so no station from an earlier case can pass for the
    // configured one.
    aprsState = AprsState();
    serve(c.file);
    EXPECT_EQ(freshFetch(false), c.ok);
    EXPECT_EQ(aprsState.callsign, c.shown);
    EXPECT_EQ(aprsState.error, c.error);
    if (c.ok) {
      EXPECT_EQ(aprsState.comment, "Mobile on route 5");
      EXPECT_TRUE(aprsState.speedValid);
      EXPECT_EQ(aprsState.nearbyCount, 2) << "the home station is still on the list";
    }
  }
}

// Both a successful GET and a failed connection must print their URL with the key masked.
TEST_F(AprsSourceTest, TheKeyNeverReachesATraceLine) {
  serve("ok_two_entries.json");
  setenv("QUORREL_DESKTOP_HTTP_TRACE", "1", 1);  // successful GETs print their URL too
  testing::internal::CaptureStdout();
  for (const char* base : {"", kClosedBase}) {
    if (*base) setenv("QUORREL_DESKTOP_APRS_API_BASE", base, 1);
    // Clears the stamps as freshFetch does but without it, so the output stays captured.
    aprsState.lastAttemptMillis = 0;
    aprsState.nextAllowedAttemptMillis = 0;
    lookupAprsUntilDone(true);
  }
  const std::string out = testing::internal::GetCapturedStdout();
  unsetenv("QUORREL_DESKTOP_HTTP_TRACE");
  EXPECT_NE(out.find("apikey=***"), std::string::npos) << out;
  EXPECT_EQ(out.find("s3cret"), std::string::npos) << out;
}

// The poll asks the dashboard first; only its answer starts the APRS step, and switching the watch
// source while that step runs drops the APRS answer but keeps the heard list.
TEST_F(AprsSourceTest, ThePollAsksBesideTheCycleAfterTheDashboard) {
  cfg.pistarHost = server_->host().c_str();
  ASSERT_TRUE(server_->serve("/api/last_heard.php", "pistar/poll_last_heard.json"));
  serve("ok_two_entries.json");
  nextFetchHeard = true;
  wifiOk = true;

  struct Case {
    const char* name;
    void (*meanwhile)();
    bool applied;
  } cases[] = {
      {"nothing changed", [] {}, true},
      {"switched to the hotspot", [] { setCurrentWatchSource(WATCH_MMDVM); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetAprsState();
    currentWatchSource = WATCH_APRS;
    nextFetchHeard = true;
    // The fetch runs asynchronously, so starting it returns false at once.
    EXPECT_FALSE(startDataFetch(false));
    waitForRequests();
    bool ok = false;
    EXPECT_FALSE(takeFinishedDataFetch(&ok)) << "the dashboard's answer starts the APRS step";
    EXPECT_TRUE(dataFetchOutstanding());
    EXPECT_TRUE(aprsState.fetchInProgress);
    EXPECT_GT(heardCount, 0) << "the heard list was applied before the lookup";
    // Runs while the APRS request is outstanding, before its answer is taken.
    c.meanwhile();
    waitForRequests();
    EXPECT_TRUE(takeFinishedDataFetch(&ok));
    EXPECT_FALSE(dataFetchOutstanding());
    EXPECT_FALSE(aprsState.fetchInProgress) << "a dropped answer does not leave the lookup running";
    EXPECT_EQ(aprsState.valid, c.applied);
    EXPECT_TRUE(ok) << "the heard list came either way";
  }

  // Paced: the next poll asks the dashboard only.
  ASSERT_TRUE(server_->reset());
  // Only the status page is served now: the APRS lookup just ran, so the gap holds and the single
  // request must be the dashboard's.
  ASSERT_TRUE(server_->serve("/mmdvmhost/repeaterinfo.php", "pistar/poll_status_blank.html"));
  currentWatchSource = WATCH_APRS;
  quiet([] { return pollDataOnce(); });
  ASSERT_EQ(requestCount(), 1);
  EXPECT_EQ(server_->requests()[0].path, "/mmdvmhost/repeaterinfo.php");
}

}  // namespace
