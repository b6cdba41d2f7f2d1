// The APRS location service's replies (fixture files in the service's own
// shapes) read into records, and the nearby list built from them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dashboard_server.h"
#include "reply_cost.h"
#include "sources/json_scanner.h"
#include "sources/watch/aprs_parse.h"
#include "sources/watch/geodesy.h"

namespace {

// Every fixture in this file is read from the service's own folder, so each case names just the
// file.
std::string aprsReply(const char* name) { return serviceFixture(std::string("aprs/") + name); }

// The nearby builder places stations only around a centre marked as set, so this helper sets the
// flag along with the coordinates; the "no centre" case below clears it again.
AprsAreaCenter centreAt(float lat, float lon) {
  AprsAreaCenter centre;
  centre.set = true;
  centre.lat = lat;
  centre.lon = lon;
  return centre;
}

// Reads only the first nearbyCount slots, so whatever an earlier fill left beyond the count is
// ignored and a whole list can be compared in one EXPECT_EQ.
std::vector<std::string> nearbyCalls(const AprsState& s) {
  std::vector<std::string> out;
  for (int i = 0; i < s.nearbyCount; ++i) out.push_back(s.nearby[i].callsign.c_str());
  return out;
}

// Each failing reply must come back with its outcome and, only where the service sent them, its
// code and description, and never with a valid station; an HTML error page and a reply without an
// entries array carry no texts at all.
TEST(AprsReply, FailuresAndTheirTexts) {
  const struct {
    const char* file;
    AprsReplyOutcome outcome;
    bool hasCode;
    const char* code;
    const char* description;
  } cases[] = {
      {"ratelimit.json", APRS_REPLY_NOT_OK, true, "ratelimit", "Too many requests, please slow down"},
      {"fail_apikey.json", APRS_REPLY_NOT_OK, true, "apikey-wrong", "Wrong API key"},
      {"fail_wrong_key.json", APRS_REPLY_NOT_OK, false, "", "authentication failed: wrong API key"},
      {"error_page.html", APRS_REPLY_NOT_OK, false, "", ""},
      {"no_entries.json", APRS_REPLY_NO_ENTRIES, false, "", ""},
      // The service's answer for names it does not know.
      {"empty_entries.json", APRS_REPLY_EMPTY_ENTRIES, false, "", ""},
      // Later entries have positions, but the first one decides.
      {"no_coordinates.json", APRS_REPLY_NO_COORDINATES, false, "", ""},
  };
  for (const auto& c : cases) {
    // The cases share one set of expectations, so the fixture name in the trace is what tells a
    // failure apart.
    SCOPED_TRACE(c.file);
    const AprsReply r = readAprsLocationReply(aprsReply(c.file), false);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.hasCode, c.hasCode);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.description, c.description);
    // Even when the reply is well formed, no failure outcome may leave a partly filled station
    // marked valid.
    EXPECT_FALSE(r.station.valid);
  }
}

// Numbers that come as strings in the first entry must read the same as bare numbers in the
// second, and only the first entry becomes the station.
TEST(AprsReply, FirstEntryIsTheStationWithStringAndBareNumbers) {
  const AprsReply r = readAprsLocationReply(aprsReply("ok_two_entries.json"), false);
  ASSERT_EQ(r.outcome, APRS_REPLY_OK);
  EXPECT_EQ(r.result, "ok");
  const AprsNearbyRecord& s = r.station;
  EXPECT_EQ(s.callsign, "DL1QRL-9") << "the station keeps its SSID";
  EXPECT_EQ(r.dstCallsign, "APDR16");
  EXPECT_EQ(s.symbol, "/>");
  EXPECT_FLOAT_EQ(s.lat, 52.531f);
  EXPECT_FLOAT_EQ(s.lng, 13.439f);
  EXPECT_TRUE(s.speedValid);
  EXPECT_FLOAT_EQ(s.speedKmh, 45);
  EXPECT_TRUE(s.courseValid);
  EXPECT_EQ(s.courseDeg, 270);
  EXPECT_TRUE(s.altitudeValid);
  EXPECT_FLOAT_EQ(s.altitudeM, 35);
  EXPECT_EQ(s.comment, "Mobile in Berlin");
  EXPECT_EQ(s.path, "TCPIP*,qAC,T2BERLIN");
  EXPECT_EQ(s.lastSeenText, "2024-05-01 12:05:00") << "lasttime before time, in UTC";

  // The second entry sends bare numbers; as a nearby station it reads the same way.
  size_t pos = 0;
  std::string obj;
  // The scanner keeps its place in pos, so the first call yields the station's object and the
  // second the digipeater's, which is then read as a nearby station.
  ASSERT_TRUE(desktopDataJsonNextObject(r.entries, pos, obj));
  ASSERT_TRUE(desktopDataJsonNextObject(r.entries, pos, obj));
  AprsNearbyRecord digi;
  ASSERT_TRUE(desktopAprsRecordFromRawObject(obj, digi, false));
  EXPECT_EQ(digi.callsign, "DB0QRL");
  EXPECT_FLOAT_EQ(digi.lat, 52.4f);
  EXPECT_FLOAT_EQ(digi.lng, 13.2f);
  // The C++ literal is two characters, a backslash and a hash: the symbol keeps its table
  // character.
  EXPECT_EQ(digi.symbol, "\\#");
  // This entry gives no usable speed, so the flag stays false rather than reporting zero.
  EXPECT_FALSE(digi.speedValid);
  EXPECT_EQ(digi.status, "Digi on the hill");
  EXPECT_EQ(digi.lastSeenText, "2024-05-01 11:40:00");
}

// The result word is matched without regard to case; an entry with no name falls back to its
// source call, which keeps its lower case here.
TEST(AprsReply, UpperCaseOkAndAnEntryWithoutName) {
  EXPECT_EQ(readAprsLocationReply(aprsReply("ok_upper_case.json"), false).outcome, APRS_REPLY_OK);

  const AprsReply r = readAprsLocationReply(aprsReply("missing_name.json"), false);
  ASSERT_EQ(r.outcome, APRS_REPLY_OK);
  EXPECT_EQ(r.station.callsign, "do7xyz-7") << "no name: the source call, as it came";
  EXPECT_TRUE(r.station.speedValid) << "a bare null is a known 0";
  EXPECT_FLOAT_EQ(r.station.speedKmh, 0);
  // A report time with no digits is shown as it came, as in the "abc" case of ReportTimes.
  EXPECT_EQ(r.station.lastSeenText, "abc");

  size_t pos = 0;
  std::string obj;
  ASSERT_TRUE(desktopDataJsonNextObject(r.entries, pos, obj));
  AprsNearbyRecord rec;
  EXPECT_TRUE(desktopAprsRecordFromRawObject(obj, rec, false));
  EXPECT_EQ(rec.callsign, "do7xyz-7") << "a nearby station without a name goes by its source call";
}

// A call with an SSID and its base call are separate entries, so both stand on the nearby list,
// the mobile first.
TEST(AprsNearby, AMobileAndItsHomeStationAreTwoStations) {
  const AprsReply r = readAprsLocationReply(aprsReply("ssid_mobile_and_home.json"), false);
  ASSERT_EQ(r.outcome, APRS_REPLY_OK);
  EXPECT_EQ(r.station.callsign, "OH7ABC-9");
  AprsState s;
  desktopPopulateAprsNearbyFromEntries(s, r.entries, centreAt(62.89f, 27.66f), 50.0f, false);
  EXPECT_EQ(nearbyCalls(s), (std::vector<std::string>{"OH7ABC-9", "OH7ABC"}));
  EXPECT_EQ(s.nearby[1].comment, "Home station");

  // Names are trimmed and inner runs of whitespace, a newline included, shrink to one space; an
  // empty name falls back to the source call, while a non-empty name wins over it.
  const struct {
    const char* obj;
    const char* call;
  } names[] = {
      {R"({"name":" OH7ABC-15 ","lat":"62.9","lng":"27.7"})", "OH7ABC-15"},
      {R"({"name":"","srccall":"OH7ABC-7","lat":"62.9","lng":"27.7"})", "OH7ABC-7"},
      {R"({"name":"LEVI  RPT\n","srccall":"OH7ABC","lat":"62.9","lng":"27.7"})", "LEVI RPT"},  // an object
  };
  for (const auto& n : names) {
    AprsNearbyRecord rec;
    EXPECT_TRUE(desktopAprsRecordFromRawObject(n.obj, rec, false)) << n.obj;
    EXPECT_EQ(rec.callsign, n.call) << n.obj;
  }
}

// A record needs a call and a usable position: the 0,0 point, a latitude past 90, a missing
// longitude and a non-numeric latitude are each refused, while numbers may come as strings or
// bare.
TEST(AprsReply, NearbyStationNeedsAValidPositionAndACall) {
  const struct {
    const char* obj;
    bool ok;
  } cases[] = {
      {R"({"name":"DL1AB","lat":"52.5","lng":"13.4"})", true},
      {R"({"srccall":"DL1AB","lat":52.5,"lng":13.4})", true},
      {R"({"name":"","lat":"52.5","lng":"13.4"})", false},
      {R"({"name":"DL1AB","lat":"0","lng":"0"})", false},
      {R"({"name":"DL1AB","lat":"91","lng":"13.4"})", false},
      {R"({"name":"DL1AB","lat":"52.5"})", false},
      {R"({"name":"DL1AB","lat":"north","lng":"13.4"})", false},
  };
  for (const auto& c : cases) {
    AprsNearbyRecord rec;
    // Filling a field first shows that the reader clears the record before it decides, so a
    // refused object leaves nothing stale.
    rec.comment = "left over";
    EXPECT_EQ(desktopAprsRecordFromRawObject(c.obj, rec, false), c.ok) << c.obj;
    EXPECT_EQ(rec.comment, "") << "the record is reset first";
  }
}

// Thirteen stations stand in range but the list takes only twelve, nearest first.
TEST(AprsNearby, TwelveNearestInRangeNearestFirst) {
  const AprsReply r = readAprsLocationReply(aprsReply("thirteen_in_range.json"), false);
  ASSERT_EQ(r.outcome, APRS_REPLY_OK);
  AprsState s;
  desktopPopulateAprsNearbyFromEntries(s, r.entries, centreAt(52.0f, 13.0f), 50.0f, false);
  EXPECT_TRUE(s.nearbyValid);
  EXPECT_EQ(s.nearbyError, "");
  // The thirteenth stands exactly where the twelfth does: the earlier one keeps the place.
  EXPECT_EQ(nearbyCalls(s), (std::vector<std::string>{"DL1NB", "DL2NB", "DL3NB", "DL4NB", "DL5NB", "DL6NB",
                                                      "DL7NB", "DL8NB", "DL9NB", "DM10NB", "DM11NB", "DM12NB"}));
  // Each distance must be no less than the one before it, so equal distances are allowed.
  for (int i = 1; i < s.nearbyCount; ++i) EXPECT_LE(s.nearby[i - 1].distanceKm, s.nearby[i].distanceKm);
  // The nearest station is expected about 1.11 km from the centre, within ten metres.
  EXPECT_NEAR(s.nearby[0].distanceKm, 1.11f, 0.01f);
}

// The range edge is inclusive, equal distances keep their input order, an empty list in range is
// still valid but says why, and an unset centre makes the list invalid.
TEST(AprsNearby, RangeEdgeTiesAndEmptyLists) {
  const std::string entries =
      R"([{"name":"DL1EQ","lat":"52.1","lng":"13.0"},{"name":"DL2EQ","lat":"52.1","lng":"13.0"}])";
  AprsAreaCenter centre = centreAt(52.0f, 13.0f);
  // The range is computed with the same distance function the builder uses, so "at the range"
  // compares equal values exactly.
  const float d = aprsDistanceKm(52.0f, 13.0f, 52.1f, 13.0f);
  struct Case {
    const char* name;
    bool centreSet;
    float range;
    std::vector<std::string> calls;
    bool valid;
    const char* error;
  } cases[] = {
      {"at the range", true, d, {"DL1EQ", "DL2EQ"}, true, ""},
      {"just beyond", true, d - 0.01f, {}, true, "No APRS last-heard stations in range"},
      {"no centre", false, 50, {}, false, "APRS area center not set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AprsState s;
    // A leftover count of three shows that the builder resets the list on every path, failures
    // included.
    s.nearbyCount = 3;  // whatever stood there before goes
    centre.set = c.centreSet;
    desktopPopulateAprsNearbyFromEntries(s, entries, centre, c.range, false);
    EXPECT_EQ(nearbyCalls(s), c.calls);
    EXPECT_EQ(s.nearbyValid, c.valid);
    EXPECT_EQ(s.nearbyError, c.error);
  }
}

TEST(AprsNearby, SortedInsertKeepsTheTwelveNearest) {
  AprsState s;
  auto station = [](const char* call, float km) {
    AprsNearbyRecord r;
    r.valid = true;
    r.callsign = call;
    r.distanceKm = km;
    return r;
  };
  // Fills the list with FILL stations at 10, 11, …, 21 km.
  for (int i = 0; i < APRS_NEARBY_MAX; ++i) aprsInsertNearbySorted(s, station("FILL", 10.0f + i));
  // When the list is full, a station no nearer than the farthest is not taken.
  aprsInsertNearbySorted(s, station("TIE", 21.0f));    // as far as the last: dropped
  // NEAR ties with the first FILL and goes in behind it, pushing the 21 km station off the end, so
  // the last slot now holds 20 km.
  aprsInsertNearbySorted(s, station("NEAR", 10.0f));   // ties with the first: goes behind it
  AprsNearbyRecord invalid = station("BAD", 1.0f);
  invalid.valid = false;
  // An invalid record is ignored even though it is nearer than all the others.
  aprsInsertNearbySorted(s, invalid);
  ASSERT_EQ(s.nearbyCount, APRS_NEARBY_MAX);
  EXPECT_EQ(s.nearby[0].callsign, "FILL");
  EXPECT_EQ(s.nearby[1].callsign, "NEAR");
  EXPECT_FLOAT_EQ(s.nearby[11].distanceKm, 20.0f) << "the farthest went";
}

// However the service fills its reply, reading it and building the nearby
// list costs about what the same reply costs with a long comment in it: each
// entry is walked once, and one the list cannot take is read no further than
// its position.
TEST(AprsReply, NoShapeCostsMoreThanALongComment) {
  ReplyCostCase c;
  c.real = aprsReply("ok_two_entries.json");
  c.padAfter = "\"comment\":\"";
  c.runAfter = {"\"entries\":[", "\"entries\":[{"};
  c.own = {"\"result\":", "\"entries\":", "\"lat\":", "\"lng\":", "\"name\":", "\"srccall\":", "\"comment\":",
           "\"lasttime\":", "{}", "{},", "{\"a\":1},", "{\"lat\":52.5,\"lng\":13.4,\"name\":\"DL0X\"},", "l", "n"};
  // Times the whole path a poll takes: reading the reply with a device call, then building the
  // nearby list for a 50 km range.
  c.read = [](const String& reply) {
    const AprsReply r = readAprsLocationReply(reply.str(), false, "DB0QRL");
    AprsState s;
    desktopPopulateAprsNearbyFromEntries(s, r.entries, centreAt(52.5f, 13.4f), 50, false);
  };
  // A run of a key the reader knows costs a look-up per key, some three times
  // letters; a search per key that stops at each quote (as std::string::find
  // does) pays for every quote once per key, tens of times.
  c.bound = 6.0;
  expectNoShapeCostlierThanPadded(c);
}

// Epoch seconds are trimmed and shown as UTC text; leading digits before junk still count ("12abc"
// gives twelve seconds); text with no digits is returned as it is; zero comes back trimmed as "0"
// instead of being formatted; and empty stays empty.
TEST(AprsReply, ReportTimes) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"1714564800", "2024-05-01 12:00:00"}, {" 1714564800 ", "2024-05-01 12:00:00"},
      {"12abc", "1970-01-01 00:00:12"},     {"abc", "abc"},
      {" 0 ", "0"},                         {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(aprsFormatEpoch(c.text, false), c.shown) << "'" << c.text << "'";
}

}  // namespace
