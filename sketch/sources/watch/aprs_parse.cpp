#include "aprs_parse.h"

#include <cstdlib>
#include <ctime>

#include "sources/json_scanner.h"
#include "sources/watch/geodesy.h"
#include "state/heard_model.h"  // firstNonEmpty
#include "state/text_helpers.h"
#include "state/time_texts.h"

namespace {

// The trimmed value of the key, or "" when the object has none.
String textOf(const std::string& obj, const char* key) {
  String value;
  if (!desktopDataJsonGetValue(obj, key, value)) return String();
  return trimSafe(value);
}

// A value the scanner found counts as present, so a bare null reads as a known 0.
bool presentValue(const std::string& obj, const char* key, String& out) {
  String value;
  if (!desktopDataJsonGetValue(obj, key, value)) return false;
  out = trimSafe(value);
  return true;
}

// The station's name as the reply gives it, on one line.
String stationName(const std::string& obj) {
  const String name = normalizeSingleLineText(textOf(obj, "name"));
  return name.length() > 0 ? name : normalizeSingleLineText(textOf(obj, "srccall"));
}

// What the station reports beyond its position; the same for the looked-up
// station and the nearby ones.
void readStationDetails(const std::string& obj, AprsNearbyRecord& rec, bool localTime) {
  rec.symbol = textOf(obj, "symbol");
  String v;
  rec.speedValid = presentValue(obj, "speed", v);
  rec.speedKmh = rec.speedValid ? v.toFloat() : 0;
  rec.courseValid = presentValue(obj, "course", v);
  rec.courseDeg = rec.courseValid ? static_cast<int>(v.toInt()) : 0;
  rec.altitudeValid = presentValue(obj, "altitude", v);
  rec.altitudeM = rec.altitudeValid ? v.toFloat() : 0;
  rec.comment = textOf(obj, "comment");
  rec.status = textOf(obj, "status");
  rec.path = textOf(obj, "path");
  rec.lastSeenText = aprsFormatEpoch(firstNonEmpty(textOf(obj, "lasttime"), textOf(obj, "time"), "", "", "", ""),
                                     localTime);
}

}  // namespace

AprsReply readAprsLocationReply(const std::string& payload, bool localTime, const String& wanted) {
  AprsReply reply;
  reply.result = textOf(payload, "result");
  String code;
  if (desktopDataJsonGetValue(payload, "code", code)) {
    reply.hasCode = true;
    reply.code = trimSafe(code);
  }
  reply.description = textOf(payload, "description");
  if (!reply.result.equalsIgnoreCase("ok")) {
    reply.outcome = APRS_REPLY_NOT_OK;
    return reply;
  }
  if (!desktopDataJsonGetArray(payload, "entries", reply.entries)) {
    reply.outcome = APRS_REPLY_NO_ENTRIES;
    return reply;
  }
  size_t pos = 0;
  std::string first;
  if (!desktopDataJsonNextObject(reply.entries, pos, first)) {
    reply.outcome = APRS_REPLY_EMPTY_ENTRIES;
    return reply;
  }
  if (wanted.length() > 0 && !stationName(first).equalsIgnoreCase(wanted)) {
    std::string entry;
    while (desktopDataJsonNextObject(reply.entries, pos, entry)) {
      if (!stationName(entry).equalsIgnoreCase(wanted)) continue;
      first = entry;
      break;
    }
  }
  const String latText = textOf(first, "lat");
  const String lngText = textOf(first, "lng");
  if (latText.length() == 0 || lngText.length() == 0) {
    reply.outcome = APRS_REPLY_NO_COORDINATES;
    return reply;
  }
  reply.outcome = APRS_REPLY_OK;
  AprsNearbyRecord& station = reply.station;
  station.valid = true;
  // The looked-up station is shown wherever it is: no range check here.
  station.lat = latText.toFloat();
  station.lng = lngText.toFloat();
  station.callsign = stationName(first);
  reply.dstCallsign = normalizeHamCallsign(textOf(first, "dstcall"));
  readStationDetails(first, station, localTime);
  return reply;
}

bool desktopAprsRecordFromRawObject(const std::string& objectText, AprsNearbyRecord& record, bool localTime) {
  record = AprsNearbyRecord();
  const String latText = textOf(objectText, "lat");
  const String lngText = textOf(objectText, "lng");
  float lat = 0;
  float lng = 0;
  if (latText.length() == 0 || lngText.length() == 0 || !aprsParseCoordinate(latText, lat) ||
      !aprsParseCoordinate(lngText, lng) || !aprsLatLonValid(lat, lng))
    return false;
  record.valid = true;
  record.lat = lat;
  record.lng = lng;
  record.callsign = stationName(objectText);
  readStationDetails(objectText, record, localTime);
  return record.callsign.length() > 0;
}

void aprsClearNearby(AprsState& state) {
  for (AprsNearbyRecord& r : state.nearby) r = AprsNearbyRecord();
  state.nearbyCount = 0;
  state.nearbyValid = false;
  state.nearbyError = "";
}

void aprsInsertNearbySorted(AprsState& state, const AprsNearbyRecord& record) {
  if (!record.valid) return;
  int p = 0;
  if (state.nearbyCount < APRS_NEARBY_MAX) {
    p = state.nearbyCount;
    ++state.nearbyCount;
  } else {
    if (record.distanceKm >= state.nearby[APRS_NEARBY_MAX - 1].distanceKm) return;
    p = APRS_NEARBY_MAX - 1;
  }
  while (p > 0 && state.nearby[p - 1].distanceKm > record.distanceKm) {
    state.nearby[p] = state.nearby[p - 1];
    --p;
  }
  state.nearby[p] = record;
}

void desktopPopulateAprsNearbyFromEntries(AprsState& state, const std::string& entriesText,
                                          const AprsAreaCenter& centre, float rangeKm, bool localTime) {
  aprsClearNearby(state);
  if (!centre.set) {
    state.nearbyError = "APRS area center not set";
    return;
  }
  size_t pos = 0;
  std::string obj;
  AprsNearbyRecord rec;
  while (desktopDataJsonNextObject(entriesText, pos, obj)) {
    if (!desktopAprsRecordFromRawObject(obj, rec, localTime)) continue;
    rec.distanceKm = aprsDistanceKm(centre.lat, centre.lon, rec.lat, rec.lng);
    if (rangeKm >= rec.distanceKm) aprsInsertNearbySorted(state, rec);
  }
  state.nearbyValid = true;
  if (state.nearbyCount == 0) state.nearbyError = "No APRS last-heard stations in range";
}

String aprsFormatEpoch(const String& text, bool localTime) {
  const String t = trimSafe(text);
  if (t.length() == 0) return String();
  const uint32_t seconds = static_cast<uint32_t>(strtoul(t.c_str(), nullptr, 10));
  if (seconds == 0) return t;
  const time_t stamp = static_cast<time_t>(seconds);
  struct tm parts = {};
  const struct tm* done = localTime ? desktop_localtime_r(&stamp, &parts) : desktop_gmtime_r(&stamp, &parts);
  return done ? formatApiDateTime(parts) : t;
}
