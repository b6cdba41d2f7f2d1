#include "adsb_parse.h"

#include <initializer_list>

#include "sources/json_scanner.h"
#include "sources/watch/geodesy.h"
#include "state/config_scanner.h"
#include "state/text_helpers.h"

namespace {

// The trimmed value of the first key of the list the object has; false when it has none.
bool firstValue(const std::string& obj, std::initializer_list<const char*> keys, String& out) {
  for (const char* key : keys) {
    String value;
    if (desktopDataJsonGetValue(obj, key, value)) {
      out = trimSafe(value);
      return true;
    }
  }
  return false;
}

uint16_t countUp(uint16_t n) { return n < 65535 ? n + 1 : n; }

}  // namespace

bool desktopAdsbRecordFromRawObject(const std::string& obj, AdsbAircraftRecord& rec, float centerLat,
                                    float centerLon) {
  rec = AdsbAircraftRecord();
  String latText;
  String lonText;
  if (!firstValue(obj, {"lat"}, latText) || !firstValue(obj, {"lon"}, lonText)) return false;
  const float lat = latText.toFloat();
  const float lon = lonText.toFloat();
  if (!aprsLatLonValid(lat, lon)) return false;
  rec.lat = lat;
  rec.lon = lon;
  firstValue(obj, {"hex"}, rec.hex);
  firstValue(obj, {"flight"}, rec.flight);
  firstValue(obj, {"squawk"}, rec.squawk);
  String value;
  if (firstValue(obj, {"alt_baro", "altitude", "alt_geom"}, value)) {
    value.toLowerCase();
    rec.altitudeValid = true;
    rec.altitudeFt = value == "ground" ? 0 : static_cast<int>(value.toInt());
  }
  if (firstValue(obj, {"gs", "speed"}, value)) {
    rec.speedValid = true;
    rec.speedKt = value.toFloat();
  }
  if (firstValue(obj, {"track"}, value)) {
    rec.trackValid = true;
    rec.trackDeg = static_cast<int>(value.toInt());
  }
  if (firstValue(obj, {"seen_pos", "seen"}, value)) rec.seenSec = value.toFloat();
  rec.distanceKm = aprsDistanceKm(centerLat, centerLon, lat, lon);
  rec.valid = true;
  return true;
}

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
    state.aircraft[p] = state.aircraft[p - 1];
    --p;
  }
  state.aircraft[p] = rec;
}

bool desktopParseAdsbAircraftResponseRaw(const std::string& payload, const AdsbArea& area, AdsbState& state) {
  // The objects are read in place: a copy of the whole array would double the
  // memory a busy receiver's document takes.
  const size_t open = desktopDataJsonFindContainerValue(payload, "aircraft", '[');
  const size_t close = desktopJsonMatchingClose(payload, open, ']');
  if (close == JSON_NO_POS) {
    state.error = "ADSB JSON: aircraft missing";
    return false;
  }
  String messages;
  if (desktopDataJsonGetValue(payload, "messages", messages))
    state.messages = static_cast<uint32_t>(trimSafe(messages).toInt());
  if (!area.centerSet) {
    state.error = "ADSB center not set";
    return false;
  }
  for (AdsbAircraftRecord& r : state.aircraft) r = AdsbAircraftRecord();
  state.aircraftCount = 0;
  state.totalAircraft = 0;
  state.positionAircraft = 0;
  std::string obj;
  AdsbAircraftRecord rec;
  size_t pos = open + 1;
  while (pos < close) {
    const size_t next = payload.find('{', pos);
    if (next == std::string::npos || next > close) break;
    size_t at = next;
    if (!desktopDataJsonNextObject(payload, at, obj)) break;
    pos = at;
    state.totalAircraft = countUp(state.totalAircraft);
    if (!desktopAdsbRecordFromRawObject(obj, rec, area.lat, area.lon)) continue;
    state.positionAircraft = countUp(state.positionAircraft);
    if (area.rangeKm >= rec.distanceKm) adsbInsertAircraftSorted(state, rec);
  }
  state.valid = true;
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
  return hex.length() > 0 ? hex : adsbRecordName(rec);
}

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
  if (token == "N" || token == "NA" || token == "NULL") return String();
  return token;
}
