/*
 * Builds the table of dashboard and service reply readers that the walk-cost test runs over, and
 * makes the padded and hostile replies it measures. Each reader pairs a recorded fixture with the
 * keys its parser looks for, two caret-marked places in that fixture, and a callback that runs the
 * real parser and says whether the reply read. hostileShapes turns a reader's keys and words into
 * byte units, and grownReply repeats a unit at one place until the reply reaches a size.
 * paddedReply does the same with a letter that no key begins with, and ReplyShape::what names a
 * shape in the test's messages. Readers whose parse leaves globals behind either reset them around
 * the read or supply a forget callback that the test calls before each timed read.
 */
#include "reply_walk_readers.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "sources/dmr_user_lookup.h"
#include "sources/dvswitch_source.h"
#include "sources/heard_parse.h"
#include "sources/pistar_status.h"
#include "sources/svxlink_source.h"
#include "sources/target_lists.h"
#include "sources/watch/adsb_parse.h"
#include "sources/watch/alert_parse.h"
#include "sources/watch/aprs_parse.h"
#include "sources/watch/hamqsl_parse.h"
#include "sources/watch/weather_parse.h"
#include "state/globals.h"
#include "state/heard_model.h"
#include "state/watch_state.h"

namespace {

// The heard list's alias keys of every field, and the keys its array may stand under.
const std::vector<std::string> kHeardKeys = {
    "time_utc", "timestamp", "time", "time_local", "datetime", "mode", "module", "source_mode", "callsign",
    "callsign_long", "call", "station", "name", "display_name", "full_name", "fullname", "fname", "first_name",
    "firstname", "forename", "lname", "last_name", "lastname", "surname", "country", "country_name", "grid",
    "locator", "maidenhead", "qth_locator", "target", "talkgroup", "destination", "reflector", "dst", "dst_tg",
    "target_name", "talkgroup_name", "room_name", "reflector_name", "tg_name", "timeslot", "time_slot", "timeSlot",
    "slot", "ts", "TS", "dmr_slot", "dmrSlot", "DMRSlot", "TimeSlot", "src", "source", "source_system", "duration",
    "length", "loss", "packet_loss", "bit_error_rate", "ber", "rssi", "signal", "rxFreq", "rx_freq", "RXFrequency",
    "rx_frequency", "txFreq", "tx_freq", "TXFrequency", "tx_frequency", "last_heard", "traffic", "data", "results",
    "heard", "lastHeard"};

// Parses into a fixed array of MAX_HEARD records. A parse that succeeds but yields no record
// counts as not read, so the test's check that a padded reply still reads fails if the padding
// hides every entry.
bool heardListReads(const String& reply) {
  HeardRecord list[MAX_HEARD];
  int count = 0;
  return desktopParseHeardList(reply.str(), list, count) && count > 0;
}

// cfg.backend is a shared setting written before each parse. The parse receives only the page, so
// the backend set here is all that tells the two status readers apart.
bool statusPageReads(const String& reply, const char* backend) {
  cfg.backend = backend;
  return parseDashboardStatusHtml(reply);
}

// Clears the hotspot text, both frequencies, the mode statuses and the status marks that a status
// parse sets. The test calls forget before every timed read, so each read starts from this empty
// state rather than from what the previous reply left.
void forgetStatusPage() {
  hotspotStatusText = String();
  hotspotTxFreq = String();
  hotspotRxFreq = String();
  resetModeStatuses();
  resetDashboardStatusMarks();
}

// The list as the download is installed: a table, else text lines.
bool targetListConverts(const String& reply) {
  int entries = 0;
  return writeTargetListFileFromBrakelHtml("DMR", reply, "/lookup/dmr.txt", "/lookup/dmr.tmp", entries) ||
         writeTargetListFileFromPlainText("DMR", reply, "/lookup/dmr.txt", "/lookup/dmr.tmp", entries);
}

// Reads only when the parse succeeds and also marks the entry found. A reply the parser accepts
// without finding a user counts as not read.
bool radioIdAnswerReads(const String& reply) {
  RadioIdLookupCacheEntry entry;
  entry.callsign = "DL1ABC";
  return parseRadioIdUserResponse(reply, entry) && entry.found;
}

// Each reader is built by position: name, fixture path, the keys it seeks, whether they match in
// any case, the padding's place and its wording, the matching element's place and its wording, and
// the read callback. An optional forget callback and a list of whole words may follow. A caret
// marks where a run goes in; a place given as several strings is found in order, each one after
// the one before.
std::vector<ReplyReader> makeReaders() {
  std::vector<ReplyReader> r;
  r.push_back({"HeardList", "dashboards/wpsd/last_heard_traffic.json", kHeardKeys, false,
               {"\"name\":\"Se^an\""}, "in a heard entry's name",
               {"\"traffic\":[", "{^\"time_utc\""}, "before the members of a heard entry with a call sign",
               heardListReads});
  r.push_back({"SvxlinkDisplayJson", "dashboards/svxlink/display.json", kHeardKeys, false,
               {"\"target_name\": \"Sachsen-^Anhalt\""}, "in a heard entry's target name",
               {"\"last_heard\": [", "{^\"time_utc\""}, "before the members of a heard entry with a call sign",
               [](const String& reply) {
                 // parsingSvxlinkData is a global switch seen by the heard-list parse. It is set
                 // only for this read and cleared afterwards, so the HeardList reader, which calls
                 // the same function, parses without it.
                 parsingSvxlinkData = true;
                 const bool read = heardListReads(reply);
                 parsingSvxlinkData = false;
                 return read;
               }});
  r.push_back({"PiStarStatus", "dashboards/pistar/status_modes_radio.html",
               {"DMR", "D-Star", "YSF", "P25", "NXDN", "POCSAG", "DMR Net", "D-Star Net", "YSF Net", "P25 Net",
                "NXDN Net", "POCSAG Net", "Trx", "Tx", "Rx", "<td", "</td>", "</th>", "#606060", "#b00",
                "aria-disabled", "background-color:", "background:"},
               false, {"Listening ^DMR</td>"}, "in the radio state's cell", {"color:#030;\"^>DMR</td>"},
               "before the '>DMR</td>' of the DMR cell",
               [](const String& reply) { return statusPageReads(reply, "pistar"); }, forgetStatusPage});
  // The trailing list holds whole pills, one of them left unclosed, that hostileShapes repeats as
  // word runs alongside the keys.
  r.push_back({"WpsdStatus", "dashboards/wpsd/status_pills_radio.html",
               {"<div class='status-pill ", "</div>", "<span>", "</span>", "DMR", "D-Star", "YSF", "P25", "NXDN",
                "POCSAG", "MMDVM", "error", " paused", " inactive", "divTable", "divTableBody", "divTableRow",
                "divTableHeadCell", "divTableCell", "TX Freq.", "RX Freq.", "TX/RX Freq.", "error-state-cell"},
               false, {">Listen^ing</span>"}, "in the radio state's cell",
               {"title='DMR: enabled'>^<span>DMR</span>"}, "inside the DMR pill",
               [](const String& reply) { return statusPageReads(reply, "wpsd"); }, forgetStatusPage,
               {"<div class='status-pill error' title='DMRGateway: Stopped'><span>DMRGateway</span></div>",
                "<div class='status-pill error'><span>DMRGateway</span></div>",
                "<div class='status-pill error'><span>DMR</span></div>",
                "<div class='status-pill error'><span>MMDVMHost</span></div>",
                "<div class='status-pill error'></div>", "<div class='status-pill error'>"}});
  r.push_back({"DvswitchLastHeard", "dashboards/dvswitch/lh_8col.html",
               {"<tr", "</tr>", "<td", "</td>", "Time (", "&nbsp;", "&#160;", "&amp;", "&lt;", "&gt;", "&quot;"},
               false, {"&nbsp;TG 2^62</td>"}, "in a row's target cell", {"DMR Slot 2</td>^"},
               "between the cells of a row with a call sign",
               [](const String& reply) {
                 // The scan's own result is the answer; unlike heardListReads, the number of
                 // records is not checked.
                 HeardRecord list[MAX_HEARD];
                 int count = 0;
                 return dvswitchScanLastHeardRecords(reply, list, count);
               }});
  r.push_back({"DvswitchStatus", "dashboards/dvswitch/status_listening_dmr.html",
               {"OFFLINE", ">MASTER</TH>", ">MODE</TH>", "<TD", "</TD>", "LISTENING ", "RX ", "TX ", "NOT CONNECTED",
                "D-STAR", "SYSTEM FUSION", "YSFN", "YSFW"},
               true, {"Listening D^MR"}, "in the mode word", {"<span class=\"idle\">^Listening"},
               "before the mode words",
               [](const String& reply) {
                 // Either a selected mode or an offline mark counts as a reading. No forget is
                 // given, so nothing is cleared between reads.
                 return !dvswitchSelectedMode(reply).isEmpty() || dvswitchStatusOffline(reply);
               },
               nullptr, {">MODE</TH", ">MASTER</TH", "OFFLINE ", "LISTENING DMR", "RX D-STAR"}});
  r.push_back({"SvxlinkDashboard", "dashboards/svxlink/dashboard_node.html",
               {"SVXLink Info", "SVXReflector Activity", "Dashboard", "TG Default", "TG Monitor", "TG Active",
                "Radio Status", "Repeater Status", "Mode:", "Last Reboot", "reflector", "ReflectorLogic",
                "reflector-network", "svxreflector", "1.reflector", "EchoLink Users", "TXing", "Systeminfo",
                "not connected", "disconnected", "no status", "unknown", "online", "active", "Active Logics",
                "Modules Loaded", "MediumSeaGreen", "green", "No Modules", "LastHeard", "Callsign", "TG #", "<table",
                "</table>", "<tr", "</tr>", "<td", "</td>", "<th", "</th>", "<title>", "</title>", " Host:",
                " Lokale Zeit:", "svxlinkisnotrunning", "&nbsp;", "&amp;"},
               true, {"<td>262 2620^ 26200 91</td>"}, "in the monitored talk groups' cell", {"18:43:51</td>^<td><a href"},
               "between the cells of a heard row with a call sign",
               [](const String& reply) {
                 // A fresh scan object for each read, so no scan result carries from one read into
                 // the next.
                 auto scan = std::make_unique<SvxlinkDashboardScan>();
                 return scanSvxlinkDashboardHtml(reply, *scan);
               },
               nullptr, {"TG", "Default", "Last", "Reboot", "TG DefaultLast Reboot", ">TG Default</th>",
                         "Reflector", "not connected"}});
  r.push_back({"Aprs", "services/aprs/ok_two_entries.json",
               {"result", "code", "description", "entries", "name", "srccall", "lat", "lng", "dstcall", "symbol",
                "speed", "course", "altitude", "comment", "status", "path", "lasttime", "time"},
               false, {"\"comment\":\"Mobile in ^Berlin\""}, "in the first entry's comment",
               {"\"entries\":[{^"}, "before the members of the first entry",
               [](const String& reply) {
                 // The reply must come back as APRS_REPLY_OK, and then at least one entry must
                 // land in the nearby list around the fixed centre with range 100. Because the
                 // test asserts that the real fixture reads, at least one of its entries lies
                 // inside that area.
                 const AprsReply read = readAprsLocationReply(reply.str(), false);
                 if (read.outcome != APRS_REPLY_OK) return false;
                 auto state = std::make_unique<AprsState>();
                 AprsAreaCenter centre;
                 centre.set = true;
                 centre.lat = 52.5f;
                 centre.lon = 13.4f;
                 desktopPopulateAprsNearbyFromEntries(*state, read.entries, centre, 100, false);
                 return state->nearbyCount > 0;
               }});
  r.push_back({"Adsb", "services/adsb/aircraft_current.json",
               {"aircraft", "messages", "lat", "lon", "hex", "flight", "squawk", "alt_baro", "altitude", "alt_geom", "gs",
                "speed", "track", "seen_pos", "seen"},
               false, {"\"flight\":\"DLH4^AB  \""}, "in the first aircraft's flight", {"\"aircraft\" : [", "{^\"hex\""},
               "before the members of an aircraft with a position",
               [](const String& reply) {
                 // Only aircraft within 200 km of the set centre are kept, and at least one must
                 // be.
                 AdsbArea area;
                 area.centerSet = true;
                 area.lat = 50.05f;
                 area.lon = 8.55f;
                 area.rangeKm = 200;
                 auto state = std::make_unique<AdsbState>();
                 return desktopParseAdsbAircraftResponseRaw(reply.str(), area, *state) && state->aircraftCount > 0;
               }});
  r.push_back({"Weather", "services/weather/current.json",
               {"main", "weather", "wind", "temp", "feels_like", "temp_min", "temp_max", "pressure", "humidity", "speed",
                "deg", "visibility", "icon", "description", "name"},
               false, {"\"description\":\"broken^ clouds\""}, "in the description",
               {"\"main\":{\"temp\":21.56,^"}, "between the members of the main object",
               [](const String& reply) {
                 auto state = std::make_unique<WeatherState>();
                 return readCurrentWeather(reply, *state) == CurrentWeatherRead::kRead;
               }});
  // Both places first find the noon sample's timestamp and only then the element after it. This
  // puts the runs inside that sample rather than in the first sample that has the same key.
  r.push_back({"WeatherForecast", "services/weather/forecast.json",
               {"list", "city", "timezone", "dt_txt", "main", "temp", "temp_min", "temp_max", "pop", "weather", "icon",
                "description"},
               false, {"\"2031-05-02 09:00:00\"", "\"description\":\"few^ clouds\""}, "in the noon sample's description",
               {"\"2031-05-02 09:00:00\"", "\"main\":{^"}, "inside the noon sample's main object",
               [](const String& reply) {
                 WeatherForecastFold fold;
                 return foldWeatherForecast(reply, 0, 10, fold);
               }});
  r.push_back({"WeatherError", "services/weather/unauthorized.json", {"message"}, false,
               {"\"Invalid API^ key."}, "in the message", {"{^\"cod\":401,"}, "before the members",
               [](const String& reply) { return !weatherErrorMessage(reply).isEmpty(); }});
  r.push_back({"Hamqsl", "services/hamqsl/solar.xml",
               {"solar", "solardata", "updated", "solarflux", "aindex", "kindexnt", "kindex", "xray", "sunspots",
                "solarwind", "magneticfield", "geomagfield", "signalnoise", "aurora", "latdegree", "muf", "fof2", "band",
                "phenomenon", "name=", "time=", "location=", "<", "</", "&"},
               false, {"<updated> 01 May^ 2024"}, "in the time of the update", {"<band name=\"30m-20m\" time=\"day\">^Good"},
               "inside a band condition",
               [](const String& reply) {
                 auto state = std::make_unique<HamqslState>();
                 return parseHamqslDocument(reply, *state);
               }});
  r.push_back({"MeteoAlarmAtom", "services/alerts/meteoalarm_atom_germany.xml",
               {"entry", "identifier", "id", "headline", "event", "title", "summary", "severity", "awareness_level",
                "urgency", "certainty", "areaDesc", "description", "instruction", "effective", "onset", "expires",
                "senderName", "web", "content", "<", "</", "<![CDATA[", "]]>", "&"},
               true, {"<cap:event>Moderate^ thunderstorm"}, "in the first entry's event",
               {"<entry>^"}, "before the elements of the first entry",
               [](const String& reply) {
                 ParsedAlert alert;
                 return desktopParseMeteoAlarmAtomRaw(reply, alert);
               }});
  r.push_back({"MeteoAlarmEdr", "services/alerts/edr_two_features.json",
               {"features", "bbox", "id", "identifier", "headline", "title", "event", "awareness_type", "severity",
                "awareness_level", "urgency", "area", "areaDesc", "description", "instruction", "onset", "expires", "de",
                "de-DE", "en", "en-GB", "name", "text", "value"},
               false, {"\"de\": \"Es tritt^ leichter"}, "in the first feature's description",
               {"\"severity\": \"Minor\",^"}, "between the properties of the feature inside the area",
               [](const String& reply) {
                 MeteoAlarmAreaFilter filter;
                 // The area filter is on with a valid point. The error text is filled in by the
                 // parser but never looked at.
                 filter.enabled = filter.pointValid = true;
                 filter.lat = 53.5f;
                 filter.lon = 10.0f;
                 ParsedAlert alert;
                 String error;
                 return desktopParseMeteoAlarmEdrRaw(reply, filter, alert, error);
               }});
  // Nina and Noaa share one key list, since both read dashboard-style warnings with the same
  // member names.
  const std::vector<std::string> dashboardWarningKeys = {
      "id",     "headline",    "event",     "severity", "areaDesc", "area",       "description",
      "urgency", "instruction", "certainty", "effective", "onset",   "expires",    "senderName", "features"};
  r.push_back({"Nina", "services/alerts/nina_dashboard_dwd.json", dashboardWarningKeys, false,
               {"\"description\": \"Es treten^ Sturm"}, "in the first warning's description",
               {"\"provider\": \"DWD\",^"}, "between the members of the first warning",
               [](const String& reply) {
                 ParsedAlert alert;
                 return desktopParseNinaAlertRaw(reply, alert);
               }});
  r.push_back({"Noaa", "services/alerts/noaa_active_two.json", dashboardWarningKeys, false,
               {"\"description\": \"* WHAT...South^ winds"}, "in the first feature's description",
               {"\"category\": \"Met\",^"}, "between the properties of the first feature",
               [](const String& reply) {
                 ParsedAlert alert;
                 return desktopParseNoaaAlertRaw(reply, alert);
               }});
  r.push_back({"RadioId", "services/radioid/found_two_results.json",
               {"results", "data", "user", "name", "display_name", "full_name", "fullname", "label", "username", "fname",
                "first_name", "firstname", "forename", "lname", "last_name", "lastname", "surname", "country",
                "country_name", "city", "state", "region"},
               false, {"\"city\": \"Ber^lin\""}, "in the first result's city", {"\"results\": [", "{^\"callsign\""},
               "before the members of the first result", radioIdAnswerReads});
  // Any case is on and the line bytes are among the keys, so both cases of each key's first letter
  // and runs of line breaks join the shapes.
  r.push_back({"RadioIdText", "services/radioid/html_name.html",
               {"results", "data", "user", "null", "false", "none", "unknown", "not found", "no result", "no match", "<",
                "&", "\n", "\r"},
               true, {"<b>Hans^ &amp;"}, "in the name's text", {"<body>^<b>"}, "before the name's tag",
               radioIdAnswerReads});
  r.push_back({"TargetListTable", "services/target_lists/dmr_table.html",
               {"<tr", "</tr>", "<td", "<th", "</td>", "</th>", "&amp;", "&auml;"}, true,
               {"<td>DE</td></tr>\n^"}, "between two rows", {"<tr><td>91</td>^"}, "between the cells of a row",
               targetListConverts});
  // The keys are single separators, line bytes and one three-byte key. Because this reader has no
  // words, hostileShapes adds only their first bytes as units and builds no word runs.
  r.push_back({"TargetListText", "services/target_lists/dmr_plain.txt",
               {"|", "\t", ";", ",", " ", "#", "\n", "\r", "\xEF\xBB\xBF"}, false, {"# comment^ line"},
               "in a comment line", {"91;World^-Wide"}, "in a line's name", targetListConverts});
  return r;
}

// Renders a unit for the test's messages. Line bytes become escapes, a unit whose first byte is
// 0x80 or above prints as that single byte in hex, and a unit longer than 48 bytes is cut to 40
// bytes plus its length.
std::string quoted(const std::string& unit) {
  if (unit == "\n") return "'\\n'";
  if (unit == "\r") return "'\\r'";
  if (unit == "\t") return "'\\t'";
  // Only the first byte is shown: a unit starting with 0xC3 prints as '\xC3', whatever follows it.
  if (static_cast<unsigned char>(unit[0]) >= 0x80) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "'\\x%02X'", static_cast<unsigned char>(unit[0]));
    return hex;
  }
  // Example: a 60-byte unit prints as its first 40 bytes followed by "...' (60 bytes)".
  if (unit.size() > 48) return "'" + unit.substr(0, 40) + "...' (" + std::to_string(unit.size()) + " bytes)";
  // Single quotes for one-byte units and for units holding a double quote, so "\"\"" prints as
  // '""'; any other unit, such as <td, prints in double quotes.
  const char* mark = unit.size() == 1 || unit.find('"') != std::string::npos ? "'" : "\"";
  return mark + unit + mark;
}

}  // namespace

// Built once on the first call; the test's parameter range and its test names both index this same
// vector, so the order of readers fixes each test's name.
const std::vector<ReplyReader>& replyReaders() {
  static const std::vector<ReplyReader> readers = makeReaders();
  return readers;
}

// Joins the run wording to the reader's own wording for that place. For example, "<" at the
// padding place of HeardList reads "a run of '<' in a heard entry's name", and an odd quote run
// gets "an odd run of" instead.
std::string ReplyShape::what(const ReplyReader& reader) const {
  const std::string run = (odd ? "an odd run of " : "a run of ") + quoted(unit);
  switch (place) {
    case RunPlace::kPad:
      return run + " " + reader.padWhere;
    case RunPlace::kMatch:
      return run + " " + reader.matchWhere;
    case RunPlace::kAlone:
      break;
  }
  return "a reply of nothing but " + quoted(unit);
}

// Units start from quote pairs, angle brackets and braces, and gain the first byte of every sought
// key. The std::set drops duplicates, so keys sharing a first byte add one unit.
std::vector<ReplyShape> hostileShapes(const ReplyReader& reader, bool fewer) {
  std::set<std::string> units = {"\"\"", "<", ">", "{", "}", "{}"};
  for (const std::string& sought : reader.seeks) {
    const char first = sought[0];
    units.insert(std::string(1, first));
    // Only for readers matching in any case, and only for letters: both the lower and the upper
    // form are added, whichever the key used.
    if (reader.anyCase && std::isalpha(static_cast<unsigned char>(first))) {
      units.insert(std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(first)))));
      units.insert(std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(first)))));
    }
  }
  std::vector<ReplyShape> shapes;
  // With fewer set, a letter unit is kept only inside the matching element, while every other unit
  // stays at all three places. Without it, each unit appears at the padding place, at the matching
  // place and alone.
  for (const RunPlace place : {RunPlace::kPad, RunPlace::kMatch, RunPlace::kAlone}) {
    for (const std::string& unit : units) {
      const bool letter = std::isalpha(static_cast<unsigned char>(unit[0]));
      if (!fewer || !letter || place == RunPlace::kMatch) shapes.push_back({unit, place});
    }
  }
  // Single quotes repeated an odd number of times, at the padding and matching places only; there
  // is no alone form of this run.
  for (const RunPlace place : {RunPlace::kPad, RunPlace::kMatch}) shapes.push_back({"\"", place, true});
  // Readers without whole words stop here, so they get no word runs, not even from their
  // multi-byte keys.
  if (reader.words.empty()) return shapes;
  // Words are the reader's own list, each key longer than one byte, and all keys joined end to end
  // into one more word.
  std::set<std::string> words(reader.words.begin(), reader.words.end());
  std::string joined;
  for (const std::string& sought : reader.seeks) {
    if (sought.size() > 1) words.insert(sought);
    joined += sought;
  }
  words.insert(joined);
  // Word shapes carry the word flag, which the test uses to set runs inside the matching element
  // beside letters in the same place.
  for (const RunPlace place : {RunPlace::kPad, RunPlace::kMatch, RunPlace::kAlone}) {
    for (const std::string& word : words) {
      if (!fewer || place == RunPlace::kMatch) shapes.push_back({word, place, false, true});
    }
  }
  return shapes;
}

// Keys are compared by their lowercased first byte, so a key starting with 'J' rules out 'j' just
// as one starting with 'j' does.
char paddingLetter(const ReplyReader& reader) {
  std::set<char> firsts;
  for (const std::string& sought : reader.seeks) {
    firsts.insert(static_cast<char>(std::tolower(static_cast<unsigned char>(sought[0]))));
  }
  // Returns the first of these letters that no key starts with, or 'j' when all ten are taken.
  for (const char letter : std::string("jqzxkvwyuo")) {
    if (!firsts.count(letter)) return letter;
  }
  return 'j';
}

// Finds each string after the end of the previous match, with its caret removed. An empty list, or
// any string that is not found, gives npos.
size_t replyPlace(const std::string& real, const std::vector<std::string>& at) {
  size_t from = 0;
  for (size_t i = 0; i < at.size(); ++i) {
    std::string text = at[i];
    const size_t caret = text.find('^');
    if (caret != std::string::npos) text.erase(caret, 1);
    const size_t found = real.find(text, from);
    if (found == std::string::npos) return std::string::npos;
    // Only the last string's caret counts. For HeardList's matching place, after "\"traffic\":["
    // the search finds "{\"time_utc\"" and returns one past its '{'; a last string without a caret
    // returns its end.
    if (i + 1 == at.size()) return caret == std::string::npos ? found + text.size() : found + caret;
    from = found + text.size();
  }
  return std::string::npos;
}

// Inserts a run of the shape's unit at its place so the reply grows to about size. A place that is
// not found, or a size no larger than the real reply, gives an empty string.
std::string grownReply(const std::string& real, const ReplyReader& reader, const ReplyShape& shape, size_t size) {
  const size_t place = shape.place == RunPlace::kAlone ? real.size()
                       : replyPlace(real, shape.place == RunPlace::kMatch ? reader.matchAt : reader.padAt);
  if (place == std::string::npos || size <= real.size()) return "";
  std::string reply;
  reply.reserve(size);
  // The run fills what the real reply leaves: from a 5000-byte reply and 1 MiB it takes 1043576
  // bytes, or the whole size when the run stands alone.
  size_t runBytes = shape.place == RunPlace::kAlone ? size : size - real.size();
  runBytes -= runBytes % shape.unit.size();
  // Rounded down to whole units: with a three-byte unit, 1043576 becomes 1043574, so that reply
  // ends two bytes short of 1 MiB. An odd quote run drops one more byte, to 1043575.
  if (shape.odd && runBytes % 2 == 0) --runBytes;
  if (shape.place != RunPlace::kAlone) reply.append(real, 0, place);
  const size_t runStart = reply.size();
  // The first unit is clipped to runBytes, so a run rounded down to zero appends nothing and the
  // loop below does not run.
  reply.append(shape.unit, 0, std::min(shape.unit.size(), runBytes));
  // Doubled until whole: the unit repeats without a byte-by-byte loop.
  while (reply.size() - runStart < runBytes) {
    // Each pass appends the run so far, clipped to what is left. A three-byte unit with runBytes 9
    // grows 3, 6, 9. The reserve above holds the final length, so no pass reallocates.
    reply.append(reply, runStart, std::min(reply.size() - runStart, runBytes - (reply.size() - runStart)));
  }
  // The rest of the real reply follows the run, so the run is inserted at the place and nothing of
  // the reply is replaced.
  if (shape.place != RunPlace::kAlone) reply.append(real, place, std::string::npos);
  return reply;
}

// The reference reply for each reader: its chosen letter repeated at the padding place until the
// reply reaches size.
std::string paddedReply(const std::string& real, const ReplyReader& reader, size_t size) {
  return grownReply(real, reader, {std::string(1, paddingLetter(reader)), RunPlace::kPad}, size);
}

std::string readReplyFixture(const std::string& fixturesRoot, const std::string& relative) {
  // Opened in binary so the fixture's bytes come through untranslated. A file that cannot be
  // opened gives an empty string, which the test rejects before any measuring.
  std::ifstream in(fixturesRoot + "/" + relative, std::ios::binary);
  if (!in) return "";
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}
