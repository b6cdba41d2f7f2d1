/*
 * Turns an ADS-B receiver's JSON reply into a list of aircraft near a set center, sorted by
 * distance. desktopParseAdsbAircraftResponseRaw finds the "aircraft" array and walks each object
 * in it without copying the array. It reads an object's position first, and reads the other fields
 * only for an aircraft that is in range and would get a place in the list.
 * adsbInsertAircraftSorted keeps state.aircraft in ascending distance and no longer than
 * ADSB_AIRCRAFT_MAX. The helpers at the end derive a display name, a key and a cleaned flight
 * token from a record.
 */
#include "adsb_parse.h"

#include <initializer_list>
#include <utility>

#include "sources/json_scanner.h"
#include "sources/watch/geodesy.h"
#include "sources/watch/watch_json.h"
#include "state/config_scanner.h"
#include "state/text_helpers.h"

namespace {

// The keys each scan of an aircraft object collects; readPosition and readAircraft ask only for
// names in this list.
const char* const kAircraftKeys[] = {"lat",      "lon",   "hex",   "flight", "squawk",   "alt_baro",
                                     "altitude", "alt_geom", "gs", "speed", "track", "seen_pos", "seen"};

// The trimmed value of the first key of the list the object has; false when it has none.
bool firstValue(const DesktopJsonKeys& keys, std::initializer_list<const char*> names, String& out) {
  // The order of names sets the priority: with both "alt_baro" and "altitude" present, "alt_baro"
  // wins.
  for (const char* name : names) {
    String value;
    if (keys.value(name, value)) {
      out = trimSafe(std::move(value));
      return true;
    }
  }
  return false;
}

// Saturates at 65535, so a huge count never wraps back to 0.
uint16_t countUp(uint16_t n) { return n < 65535 ? n + 1 : n; }

// The position of an aircraft from a walk over its object; false without a valid one.
bool readPosition(const DesktopJsonKeys& keys, float& lat, float& lon) {
  String latText;
  String lonText;
  if (!firstValue(keys, {"lat"}, latText) || !firstValue(keys, {"lon"}, lonText)) return false;
  lat = latText.toFloat();
  lon = lonText.toFloat();
  return aprsLatLonValid(lat, lon);
}

// The rest of an aircraft whose position is known good.
void readAircraft(const DesktopJsonKeys& keys, float lat, float lon, float distanceKm, AdsbAircraftRecord& rec) {
  // rec is reused across aircraft, so it is reset here; fields the object lacks keep their
  // defaults, not the last aircraft's values.
  rec = AdsbAircraftRecord();
  rec.lat = lat;
  rec.lon = lon;
  firstValue(keys, {"hex"}, rec.hex);
  firstValue(keys, {"flight"}, rec.flight);
  firstValue(keys, {"squawk"}, rec.squawk);
  String value;
  if (firstValue(keys, {"alt_baro", "altitude", "alt_geom"}, value)) {
    value.toLowerCase();
    rec.altitudeValid = true;
    // Lower-cased first, so "Ground" also gives 0 ft; any other text that is not a number also
    // gives 0 through toInt.
    rec.altitudeFt = value == "ground" ? 0 : static_cast<int>(value.toInt());
  }
  if (firstValue(keys, {"gs", "speed"}, value)) {
    rec.speedValid = true;
    rec.speedKt = value.toFloat();
  }
  if (firstValue(keys, {"track"}, value)) {
    rec.trackValid = true;
    rec.trackDeg = static_cast<int>(value.toInt());
  }
  // The age of the position is preferred over the age of any message.
  if (firstValue(keys, {"seen_pos", "seen"}, value)) rec.seenSec = value.toFloat();
  rec.distanceKm = distanceKm;
  rec.valid = true;
}

}  // namespace

bool desktopAdsbRecordFromRawObject(const std::string& obj, AdsbAircraftRecord& rec, float centerLat,
                                    float centerLon) {
  DesktopJsonKeys keys(kAircraftKeys);
  keys.scan(obj);
  float lat = 0;
  float lon = 0;
  if (!readPosition(keys, lat, lon)) {
    rec = AdsbAircraftRecord();
    return false;
  }
  readAircraft(keys, lat, lon, aprsDistanceKm(centerLat, centerLon, lat, lon), rec);
  return true;
}

// An insertion step. When the list is full, a record no closer than the last entry is dropped.
// Otherwise the last slot is taken, and farther entries shift down one. Example: full, last at 40
// km, new at 12 km: every entry over 12 km moves down, the 40 km one falls off. The strict ">"
// puts a new record after existing ones at the same distance.
void adsbInsertAircraftSorted(AdsbState& state, const AdsbAircraftRecord& rec) {
  if (!rec.valid) return;
  int p = 0;
  if (state.aircraftCount < ADSB_AIRCRAFT_MAX) {
    p = state.aircraftCount;
    ++state.aircraftCount;
  } else {
    if (rec.distanceKm >= state.aircraft[ADSB_AIRCRAFT_MAX - 1].distanceKm) return;
    p = ADSB_AIRCRAFT_MAX - 1;
  }
  while (p > 0 && state.aircraft[p - 1].distanceKm > rec.distanceKm) {
    state.aircraft[p] = std::move(state.aircraft[p - 1]);
    --p;
  }
  state.aircraft[p] = rec;
}

bool desktopParseAdsbAircraftResponseRaw(const std::string& payload, const AdsbArea& area, AdsbState& state) {
  // The objects are read in place: a copy of the whole array would double the
  // memory a busy receiver's document takes.
  DesktopJsonKeys document({"aircraft", "messages"});
  document.scan(payload);
  const size_t open = document.containerAt("aircraft", '[');
  const size_t close = desktopJsonMatchingClose(payload, open, ']');
  // A missing "aircraft" key and an unclosed array both end here.
  if (close == JSON_NO_POS) {
    state.error = "ADSB JSON: aircraft missing";
    return false;
  }
  String messages;
  // Taken before the center check, so the count updates even when the center is unset.
  if (document.value("messages", messages)) state.messages = static_cast<uint32_t>(trimSafe(messages).toInt());
  if (!area.centerSet) {
    state.error = "ADSB center not set";
    return false;
  }
  // The list is rebuilt from nothing for every reply.
  for (AdsbAircraftRecord& r : state.aircraft) r = AdsbAircraftRecord();
  state.aircraftCount = 0;
  state.totalAircraft = 0;
  state.positionAircraft = 0;
  DesktopJsonKeys keys(kAircraftKeys);
  std::string obj;
  AdsbAircraftRecord rec;
  JsonObjectSpan span;
  // An object that opens inside the array is an aircraft wherever it closes.
  for (size_t pos = open + 1; pos < close && nextJsonObjectSpan(payload, payload.size(), pos, span);) {
    // An object that opens after the array's "]" belongs to the rest of the document.
    if (span.open > close) break;
    state.totalAircraft = countUp(state.totalAircraft);
    // Without a quote an object has no position.
    if (!span.quoted) continue;
    obj.assign(payload, span.open, span.close - span.open + 1);
    keys.scan(obj);
    float lat = 0;
    float lon = 0;
    if (!readPosition(keys, lat, lon)) continue;
    state.positionAircraft = countUp(state.positionAircraft);
    // The rest is read only for an aircraft the list takes.
    const float distanceKm = aprsDistanceKm(area.lat, area.lon, lat, lon);
    // Written negated, so a NaN distance or range also skips the aircraft.
    if (!(area.rangeKm >= distanceKm)) continue;
    // The same drop test adsbInsertAircraftSorted makes, done first to save reading the other
    // fields.
    if (state.aircraftCount >= ADSB_AIRCRAFT_MAX && distanceKm >= state.aircraft[ADSB_AIRCRAFT_MAX - 1].distanceKm)
      continue;
    readAircraft(keys, lat, lon, distanceKm, rec);
    adsbInsertAircraftSorted(state, rec);
  }
  state.valid = true;
  // The reply still counts as valid with no aircraft in range; only the message says so.
  state.error = state.aircraftCount > 0 ? "" : "No ADSB aircraft in range";
  return true;
}

String adsbRecordName(const AdsbAircraftRecord& rec) {
  const String flight = trimSafe(rec.flight);
  if (flight.length() > 0) return flight;
  const String hex = trimSafe(rec.hex);
  if (hex.length() > 0) return hex;
  return "------";
}

String adsbAircraftKey(const AdsbAircraftRecord& rec) {
  const String hex = trimSafe(rec.hex);
  // Prefers hex, so a record with a flight but no hex is keyed by its flight.
  return hex.length() > 0 ? hex : adsbRecordName(rec);
}

// Keeps the first run of letters and digits after upper-casing: " dlh 4ab" gives "DLH", and "-ab1"
// gives "AB1".
String adsbCleanFlightToken(const String& value) {
  String text = trimSafe(value);
  text.toUpperCase();
  String token;
  for (char c : text.str()) {
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alnum) {
      token += c;
    } else if (token.length() > 0) {
      break;
    }
  }
  return token;
}

bool adsbTokenHasDigitAt(const String& token, uint8_t index) {
  if (index >= token.length()) return false;
  const char c = token.charAt(index);
  return c >= '0' && c <= '9';
}

String adsbNormalizeAirlineCode(const String& value) {
  const String token = adsbCleanFlightToken(value);
  // Runs after upper-casing, so "null" and "na" also give "".
  if (token == "N" || token == "NA" || token == "NULL") return String();
  return token;
}
