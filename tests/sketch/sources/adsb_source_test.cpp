// The ADS-B receiver's aircraft documents (fixture files in dump1090's
// current and older forms) read into the nearest aircraft, the URL built from
// the settings, and the poll's pace, texts and place beside the main cycle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../fetch_turns.h"
#include "../state/state_fixture.h"
#include "dashboard_server.h"
#include "manual_clock.h"
#include "reply_cost.h"
#include "reply_shapes.h"
#include "sources/dashboard_poll.h"
#include "sources/watch/adsb_parse.h"
#include "sources/watch/adsb_source.h"
#include "sources/watch/geodesy.h"
#include "state/canonical_values.h"
#include "state/status_helpers.h"

namespace {

// Path the test server answers on. SetUp gives cfg.adsbPath without its leading slash, and the
// poll test checks that the first request still arrives here.
const char kAircraftPath[] = "/data/aircraft.json";

// Reads a fixture from the adsb folder of the service fixtures as one string, the whole document a
// receiver would send.
std::string aircraftDoc(const char* name) { return serviceFixture(std::string("adsb/") + name); }

// Collects the display names of the listed records in list order, so one comparison checks both
// which aircraft are kept and that the nearest comes first. Only the first aircraftCount slots are
// read.
std::vector<std::string> listedNames(const AdsbState& s) {
  std::vector<std::string> out;
  for (int i = 0; i < s.aircraftCount; ++i) out.push_back(adsbRecordName(s.aircraft[i]).c_str());
  return out;
}

// A centre at 50.0 N 8.5 E with centerSet raised and a 150 km range by default. Cases lower
// centerSet or pass their own range to reach the edges.
AdsbArea frankfurt(float rangeKm = 150) {
  AdsbArea area;
  area.centerSet = true;
  area.lat = 50.0f;
  area.lon = 8.5f;
  area.rangeKm = rangeKm;
  return area;
}

// Of 8 aircraft in the current fixture, 7 carry a position and 6 lie within 150 km of the centre,
// so the list holds 6.
TEST(AdsbDocument, CurrentFormWithEveryKindOfAircraft) {
  AdsbState s;
  ASSERT_TRUE(desktopParseAdsbAircraftResponseRaw(aircraftDoc("aircraft_current.json"), frankfurt(), s));
  EXPECT_TRUE(s.valid);
  EXPECT_EQ(s.error, "");
  EXPECT_EQ(s.messages, 48213377u);
  EXPECT_EQ(s.totalAircraft, 8) << "the Mode-S only aircraft counts too";
  EXPECT_EQ(s.positionAircraft, 7);
  // The two at the same spot keep their order; the one 440 km away is not listed.
  EXPECT_EQ(listedNames(s),
            (std::vector<std::string>{"EZY12AB", "DLH4AB", "CFG123", "U21234", "~2a3b4c", "BAW123"}));
  // The list is sorted by distance, nearest first; equal distances pass as well.
  for (int i = 1; i < s.aircraftCount; ++i) EXPECT_LE(s.aircraft[i - 1].distanceKm, s.aircraft[i].distanceKm);

  // The nearest record is the one reported on the ground, whose altitude counts as valid at 0 ft.
  const AdsbAircraftRecord& ground = s.aircraft[0];
  EXPECT_TRUE(ground.altitudeValid);
  EXPECT_EQ(ground.altitudeFt, 0) << "\"ground\"";
  const AdsbAircraftRecord& dlh = s.aircraft[1];
  EXPECT_EQ(dlh.hex, "3c6444");
  EXPECT_EQ(dlh.flight, "DLH4AB") << "padded to 8 characters as sent";
  EXPECT_EQ(dlh.squawk, "1000");
  EXPECT_EQ(dlh.altitudeFt, 35000);
  EXPECT_FLOAT_EQ(dlh.speedKt, 420.5f);
  EXPECT_TRUE(dlh.trackValid);
  EXPECT_EQ(dlh.trackDeg, 271);
  EXPECT_FLOAT_EQ(dlh.seenSec, 0.8f) << "seen_pos before seen";
  EXPECT_NEAR(dlh.distanceKm, 6.61f, 0.01f);
  // The record whose hex begins with a tilde has no call sign, yet its speed is still read as
  // valid.
  const AdsbAircraftRecord& tisb = s.aircraft[4];
  EXPECT_EQ(tisb.hex, "~2a3b4c");
  EXPECT_EQ(tisb.flight, "");
  EXPECT_TRUE(tisb.speedValid);
  const AdsbAircraftRecord& mlat = s.aircraft[5];
  EXPECT_EQ(mlat.hex, "400f01");
  EXPECT_NEAR(mlat.distanceKm, 72.5f, 0.1f);
}

// The older form names height, speed and age by other keys. A fractional altitude is cut to whole
// feet, "speed" stands in for "gs", alt_geom is taken when nothing else gives height, and "seen"
// when there is no "seen_pos". The fixture has 4 aircraft, 3 with a position.
TEST(AdsbDocument, OlderFormWithItsOwnKeys) {
  AdsbState s;
  ASSERT_TRUE(desktopParseAdsbAircraftResponseRaw(aircraftDoc("aircraft_older.json"), frankfurt(), s));
  EXPECT_EQ(s.messages, 987654u);
  EXPECT_EQ(s.totalAircraft, 4);
  EXPECT_EQ(s.positionAircraft, 3);
  EXPECT_EQ(listedNames(s), (std::vector<std::string>{"EZY12AB", "DLH4AB", "3c7777"}));
  const AdsbAircraftRecord& dlh = s.aircraft[1];
  EXPECT_EQ(dlh.altitudeFt, 35000) << "\"altitude\": 35000.7 is cut";
  EXPECT_TRUE(dlh.speedValid);
  EXPECT_FLOAT_EQ(dlh.speedKt, 420) << "\"speed\" without \"gs\"";
  const AdsbAircraftRecord& noFlight = s.aircraft[2];
  EXPECT_TRUE(noFlight.altitudeValid);
  EXPECT_EQ(noFlight.altitudeFt, 1200) << "only alt_geom";
  EXPECT_FLOAT_EQ(noFlight.seenSec, 4.0f) << "seen without seen_pos";
  EXPECT_FALSE(noFlight.speedValid);
  EXPECT_FALSE(noFlight.trackValid);
}

// Twenty aircraft in range make a list capped at ADSB_AIRCRAFT_MAX, which the sixteen expected
// names show to be 16. Of two aircraft at the same spot, the earlier keeps the last place.
TEST(AdsbDocument, SixteenNearestOfTwentyAndOfABusyReceiver) {
  AdsbState s;
  ASSERT_TRUE(desktopParseAdsbAircraftResponseRaw(aircraftDoc("aircraft_twenty.json"), frankfurt(), s));
  EXPECT_EQ(s.totalAircraft, 20);
  ASSERT_EQ(s.aircraftCount, ADSB_AIRCRAFT_MAX);
  std::vector<std::string> expected;
  for (int i = 1; i <= 16; ++i) expected.push_back("TST" + std::to_string(i));
  EXPECT_EQ(listedNames(s), expected) << "the seventeenth, on the sixteenth's spot, is dropped";

  // The same state is read again, from a 1500-aircraft document. The new counts replace the old
  // ones, and the capped list is again sorted by distance.
  ASSERT_TRUE(desktopParseAdsbAircraftResponseRaw(aircraftDoc("aircraft_1500.json"), frankfurt(), s));
  EXPECT_EQ(s.totalAircraft, 1500);
  EXPECT_EQ(s.positionAircraft, 1350);
  EXPECT_EQ(s.aircraftCount, ADSB_AIRCRAFT_MAX);
  for (int i = 1; i < s.aircraftCount; ++i) EXPECT_LE(s.aircraft[i - 1].distanceKm, s.aircraft[i].distanceKm);
  for (int i = s.aircraftCount; i < ADSB_AIRCRAFT_MAX; ++i) EXPECT_FALSE(s.aircraft[i].valid);
}

// A failed read leaves the list, counts and valid flag of the last success: 6 listed of 8 stay in
// every case. Only the messages count differs by case.
TEST(AdsbDocument, FailuresKeepTheLastList) {
  AdsbState s;
  ASSERT_TRUE(desktopParseAdsbAircraftResponseRaw(aircraftDoc("aircraft_current.json"), frankfurt(), s));
  struct Case {
    const char* name;
    std::string doc;
    bool centre;
    const char* error;
    uint32_t messages;
  } cases[] = {
      {"no aircraft array", aircraftDoc("aircraft_without_list.json"), true, "ADSB JSON: aircraft missing",
       48213377u},
      {"an array never closed", R"({"messages":1,"aircraft":[{"hex":"1","lat":50,"lon":8})", true,
       "ADSB JSON: aircraft missing", 48213377u},
      {"no centre", aircraftDoc("aircraft_older.json"), false, "ADSB center not set", 987654u},
  };
  // With no list or an unclosed array, messages stays at the earlier 48213377. Without a centre,
  // the new document's count, 987654, is taken before the read gives up.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AdsbArea area = frankfurt();
    area.centerSet = c.centre;
    EXPECT_FALSE(desktopParseAdsbAircraftResponseRaw(c.doc, area, s));
    EXPECT_EQ(s.error, c.error);
    EXPECT_EQ(s.messages, c.messages);
    EXPECT_EQ(s.aircraftCount, 6);
    EXPECT_EQ(s.totalAircraft, 8);
    EXPECT_TRUE(s.valid);
  }
  // An empty array is a success with nothing listed, and the error text still tells the screen why
  // the list is empty.
  ASSERT_TRUE(desktopParseAdsbAircraftResponseRaw(R"({"aircraft":[]})", frankfurt(), s));
  EXPECT_EQ(s.aircraftCount, 0);
  EXPECT_EQ(s.error, "No ADSB aircraft in range");
}

// d is the exact distance from the centre to a1. A range of exactly d lists a1, so the range bound
// is inclusive, while 0.01 km less lists nothing.
TEST(AdsbDocument, RangeEdgeAndUnusablePositions) {
  const float d = aprsDistanceKm(50.0f, 8.5f, 50.5f, 8.5f);
  const std::string doc =
      R"({"aircraft":[{"hex":"a1","lat":50.5,"lon":8.5},{"hex":"a2","lat":0,"lon":0},)"
      R"({"hex":"a3","lat":95,"lon":8.5},{"hex":"a4","lat":null,"lon":8.5},{"hex":"a5","lon":8.5}]})";
  struct Case {
    float range;
    int listed;
  } cases[] = {{d, 1}, {d - 0.01f, 0}};
  for (const Case& c : cases) {
    AdsbState s;
    ASSERT_TRUE(desktopParseAdsbAircraftResponseRaw(doc, frankfurt(c.range), s));
    // All five objects count toward the total whether or not their position can be used. Only a1
    // and a4 count as positions: a2 at 0,0, a3 at latitude 95 and a5 without a latitude do not.
    EXPECT_EQ(s.totalAircraft, 5);
    // A JSON null reads as 0, so a4 stands on the equator: a position, far out of range.
    EXPECT_EQ(s.positionAircraft, 2);
    EXPECT_EQ(s.aircraftCount, c.listed) << c.range;
  }
}

// However a receiver fills its document, reading it costs about what the same
// document costs with a long call sign in it: each object is walked once, an
// object without a position costs no record, and one the list cannot take no
// more than its position.
TEST(AdsbDocument, NoShapeCostsMoreThanALongCallSign) {
  ReplyCostCase c;
  c.real = aircraftDoc("aircraft_current.json");
  c.padAfter = "\"flight\":\"";
  c.runAfter = {"\"aircraft\" : [", "{\"hex\":\"3c6444\","};
  c.own = {"\"aircraft\":", "\"messages\":", "\"lat\":", "\"lon\":", "\"hex\":", "\"flight\":", "\"alt_baro\":",
           "\"gs\":", "\"seen_pos\":", "{}", "{},", "{\"a\":1},", "{\"lat\":50.0,\"lon\":8.5},", "l", "s"};
  // Each reply is read into a fresh state with the same area and the result dropped, so only the
  // reading itself is measured.
  c.read = [](const String& reply) {
    AdsbState s;
    desktopParseAdsbAircraftResponseRaw(reply.str(), frankfurt(), s);
  };
  // A run of a key the reader knows costs a look-up per key, some three times
  // letters: this bound holds those and anything that grows with the reply.
  c.bound = 6.0;
  expectNoShapeCostlierThanPadded(c);
  // A search per key shows in empty strings inside an aircraft object, where
  // every aircraft key is sought: one walk passes them at a fraction of the
  // letters' cost, a search per key that stops at each quote (as
  // std::string::find does) stops there once per key.
  expectEmptyStringsCostLittle(c, "{\"hex\":\"3c6444\",", 1.0);
}

// A name is the trimmed call sign, else the trimmed hex, else six dashes.
TEST(AdsbText, NamesAndCallSignTokens) {
  const struct {
    const char* flight;
    const char* hex;
    const char* name;
  } names[] = {{" DLH4AB ", "3c6444", "DLH4AB"}, {"   ", " 3c6444 ", "3c6444"}, {"", "", "------"}};
  for (const auto& n : names) {
    AdsbAircraftRecord r;
    r.flight = n.flight;
    r.hex = n.hex;
    EXPECT_EQ(adsbRecordName(r), n.name);
  }
  // Cleaning upper-cases, drops leading signs such as "-" and stops at the first blank, so "-U2
  // 123" gives U2 and "****" gives nothing. The airline code refuses the tokens N, NA and NULL,
  // while N1 passes.
  const struct {
    const char* in;
    const char* token;
    const char* airline;
  } tokens[] = {
      {" dlh4ab ", "DLH4AB", "DLH4AB"}, {"-U2 123", "U2", "U2"}, {"****", "", ""},
      {"\\N", "N", ""},                 {"na", "NA", ""},       {"Null", "NULL", ""}, {"N1", "N1", "N1"},
  };
  for (const auto& t : tokens) {
    EXPECT_EQ(adsbCleanFlightToken(t.in), t.token) << t.in;
    EXPECT_EQ(adsbNormalizeAirlineCode(t.in), t.airline) << t.in;
  }
  // Index 2 is the third character: '1' in U21234 and 'H' in DLH4AB. For U2 it lies past the end,
  // which counts as no digit.
  EXPECT_TRUE(adsbTokenHasDigitAt("U21234", 2));
  EXPECT_FALSE(adsbTokenHasDigitAt("DLH4AB", 2));
  EXPECT_FALSE(adsbTokenHasDigitAt("U2", 2));
}

// Fixture over a local dashboard server. adsbState is global, so it is saved before the base SetUp
// and restored in TearDown.
class AdsbSourceTest : public DashboardServerTest<SketchStateTest> {
protected:
  void SetUp() override {
    saved_ = adsbState;
    DashboardServerTest::SetUp();
    // The settings below read server_, so they are skipped when the base setup already failed.
    if (HasFatalFailure()) return;
    clearAdsbData();
    cfg.adsbEnabled = true;
    // The host comes from the running test server. The path has no leading slash, and the built
    // URL still reaches kAircraftPath.
    cfg.adsbHost = server_->host().c_str();
    cfg.adsbPath = "data/aircraft.json";
    cfg.adsbCenterLat = "50.0";
    cfg.adsbCenterLon = "8.5";
    currentWatchSource = WATCH_ADSB;
    footerText = "";
    testClockSet(0xFFFFF000u);
  }
  void TearDown() override {
    adsbState = saved_;
    closeAdsbInfoPopup();
    SketchStateTest::TearDown();
  }
  // Static so the step tables and lambdas can call it. Each call replaces what kAircraftPath
  // answers with a fixture under services/adsb and the given status.
  static void serve(const char* file, int status = 200) {
    ASSERT_TRUE(server_->serve(kAircraftPath, std::string("services/adsb/") + file, {status, "", ""}));
  }
  // Requests the server has seen in this test, used to tell a real poll from one that was not due.
  static int requestCount() { return static_cast<int>(server_->requests().size()); }
  AdsbState saved_;
};

TEST_F(AdsbSourceTest, UrlFromHostAndPath) {
  const struct {
    const char* host;
    const char* path;
    const char* url;
  } cases[] = {
      {"192.168.1.70:8080", "", "http://192.168.1.70:8080/dump1090-fa/data/aircraft.json"},
      {" 192.168.1.70 ", "data/aircraft.json", "http://192.168.1.70/data/aircraft.json"},
      {"HTTP://Receiver.local/Tar1090/Data/Aircraft.JSON", "/x", "HTTP://Receiver.local/Tar1090/Data/Aircraft.JSON"},
      {"https://receiver.local//", "/data/aircraft.json", "https://receiver.local/data/aircraft.json"},
      {"http://receiver.local/skyaware/", "/data/aircraft.json", "http://receiver.local/skyaware/data/aircraft.json"},
      {"http://receiver.local.json", "/data/aircraft.json", "http://receiver.local.json/data/aircraft.json"},
      {"   ", "/data/aircraft.json", ""},
  };
  for (const auto& c : cases) {
    cfg.adsbHost = c.host;
    cfg.adsbPath = c.path;
    EXPECT_EQ(adsbAircraftUrl(), c.url) << c.host;
  }
}

// With a 10 s pace the first poll reads the current fixture. Because lastInteractionMillis lies a
// minute back, the successful poll moves it to now.
TEST_F(AdsbSourceTest, PollPaceFootersAndKeptList) {
  serve("aircraft_current.json");
  cfg.adsbRefreshSeconds = 10;
  lastInteractionMillis = millis() - 60000;
  EXPECT_TRUE(pollAdsbUntilDone(false));
  EXPECT_EQ(footerText, "ADSB: 6 aircraft in range");
  EXPECT_EQ(lastInteractionMillis, millis()) << "news worth waking the screen for";
  EXPECT_EQ(server_->requests()[0].path, kAircraftPath);
  EXPECT_EQ(server_->requests()[0].header("Accept"), "application/json");

  // The pace counts from the last request, success or not, and a forced poll goes at once. Trace:
  // the forced 404 at 3 s, a due poll at 13 s that fails, still early at 22 s, due again at 23 s.
  struct Step {
    const char* name;
    uint32_t advance;
    bool force;
    const char* file;
    int status;
    bool result;
    bool asked;
    const char* footer;
  } steps[] = {
      {"3 s later: not due", 3000, false, "aircraft_older.json", 200, true, false, "ADSB: 6 aircraft in range"},
      {"forced: at once", 0, true, "aircraft_current.json", 404, false, true, "ADSB: HTTP 404"},
      {"due again after 10 s", 10000, false, "aircraft_without_list.json", 200, false, true,
       "ADSB JSON: aircraft missing"},
      {"9 s later: not due", 9000, false, "aircraft_older.json", 200, true, false, "ADSB JSON: aircraft missing"},
      {"due", 1000, false, "aircraft_older.json", 200, true, true, "ADSB: 3 aircraft in range"},
  };
  // The first poll above has already made one request.
  int requests = 1;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    testClockAdvance(s.advance);
    serve(s.file, s.status);
    EXPECT_EQ(quiet([&s] { return pollAdsbUntilDone(s.force); }), s.result);
    // Only steps expected to reach the server add one to the count.
    if (s.asked) ++requests;
    EXPECT_EQ(requestCount(), requests);
    EXPECT_EQ(footerText, s.footer);
    EXPECT_FALSE(adsbState.fetchInProgress);
    EXPECT_TRUE(adsbState.valid) << "a failure keeps the list of the last success";
  }
  // The last due step succeeded, so its status is the one kept.
  EXPECT_EQ(adsbState.lastHttpCode, 200);

  // The shortest pace is 5 s whatever the setting.
  cfg.adsbRefreshSeconds = 1;
  // 4999 ms after the last request is one short of the raised pace; one more millisecond makes the
  // poll due.
  testClockAdvance(4999);
  EXPECT_TRUE(pollAdsbUntilDone(false));
  EXPECT_EQ(requestCount(), requests);
  testClockAdvance(1);
  EXPECT_TRUE(pollAdsbUntilDone(false));
  EXPECT_EQ(requestCount(), requests + 1);
}

// Each missing condition makes even a forced poll return false with an empty footer and no
// request. The settings and state are put back after each case, so every case changes one thing
// only.
TEST_F(AdsbSourceTest, NothingIsAskedWithoutWhatThePollNeeds) {
  serve("aircraft_current.json");
  struct Case {
    const char* name;
    void (*arrange)();
    const char* footer;
  } cases[] = {
      {"switched off", [] { cfg.adsbEnabled = false; }, ""},
      {"blank host", [] { cfg.adsbHost = "  "; }, ""},
      {"network down", [] { WiFi.testSetStatus(WL_DISCONNECTED); }, ""},
      {"a poll running", [] { adsbState.fetchInProgress = true; }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    EXPECT_FALSE(pollAdsbUntilDone(true));
    EXPECT_EQ(footerText, c.footer);
    EXPECT_EQ(requestCount(), 0);
    clearAdsbData();
    WiFi.testSetStatus(WL_CONNECTED);
    cfg.adsbEnabled = true;
    cfg.adsbHost = server_->host().c_str();
  }
  // Without any centre the list is not replaced, and the footer says why.
  cfg.adsbCenterLat = "";
  // The messages count of the current fixture is taken, yet the list stays invalid, as
  // clearAdsbData left it.
  EXPECT_FALSE(pollAdsbUntilDone(true));
  EXPECT_EQ(footerText, "ADSB center not set");
  EXPECT_EQ(adsbState.messages, 48213377u);
  EXPECT_FALSE(adsbState.valid);
  cfg.aprsCenterLat = "50.0";
  cfg.aprsCenterLon = "8.5";
  // With only the APRS centre set the poll succeeds, and the centre label names APRS as its
  // source.
  EXPECT_TRUE(pollAdsbUntilDone(true)) << "the APRS centre setting serves as well";
  EXPECT_EQ(adsbAreaCenterLabel(), "APRS");
}

// Under the cycle the poll only starts a request. startDataFetch returns false while the answer is
// outstanding, and the state changes only when takeFinishedDataFetch takes the answer on a later
// turn. This holds both awake and under the screensaver.
TEST_F(AdsbSourceTest, ThePollRunsBesideTheCycle) {
  serve("aircraft_current.json");
  for (bool screensaver : {false, true}) {
    SCOPED_TRACE(screensaver ? "under the screensaver" : "awake");
    clearAdsbData();
    EXPECT_FALSE(startDataFetch(screensaver));
    EXPECT_TRUE(dataFetchOutstanding());
    EXPECT_TRUE(adsbState.fetchInProgress);
    EXPECT_FALSE(adsbState.valid) << "nothing is applied before a later turn takes it";
    // Lets the server answer before the turn that takes the fetch.
    waitForRequests();
    bool ok = false;
    EXPECT_TRUE(takeFinishedDataFetch(&ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(adsbState.aircraftCount, 6);
    EXPECT_FALSE(adsbState.fetchInProgress);
    EXPECT_TRUE(adsbState.valid);
    // Not due again yet: the poll starts nothing and answers with the data held.
    EXPECT_TRUE(startDataFetch(screensaver));
    EXPECT_FALSE(dataFetchOutstanding());
  }
  // An answer for another source is dropped, and the poll no longer counts as running.
  clearAdsbData();
  startDataFetch(false);
  setCurrentWatchSource(WATCH_MMDVM);
  waitForRequests();
  EXPECT_TRUE(takeFinishedDataFetch());
  EXPECT_FALSE(adsbState.fetchInProgress);
  EXPECT_FALSE(adsbState.valid);
}

}  // namespace
