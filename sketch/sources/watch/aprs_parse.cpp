/*
 * Reads the APRS location service's JSON reply into records with a key scanner rather than a full
 * parser. readAprsLocationReply scans the top-level keys, settles the outcome, keeps the raw
 * "entries" text and picks the looked-up station: the entry whose name matches `wanted`, else the
 * first. desktopPopulateAprsNearbyFromEntries walks the same text object by object, drops entries
 * without a position, out of range or too far to make the list, and passes the rest to
 * aprsInsertNearbySorted. That function keeps the fixed-size nearby array ordered nearest first.
 */
#include "aprs_parse.h"

#include <cstdlib>
#include <ctime>
#include <utility>

#include "sources/json_scanner.h"
#include "sources/watch/geodesy.h"
#include "sources/watch/watch_json.h"
#include "state/heard_model.h"  // firstNonEmpty
#include "state/text_helpers.h"
#include "state/time_texts.h"

namespace {

// One scanner built from these keys is rescanned for each entry, so every per-entry reader can ask
// only for keys listed here.
const char* const kEntryKeys[] = {"lat",  "lng",    "name", "srccall", "dstcall", "symbol",   "speed", "course",
                                  "altitude", "comment", "status", "path", "lasttime", "time"};

// The trimmed value of the key, or "" when the entry has none.
String textOf(const DesktopJsonKeys& keys, const char* key) {
  String value;
  if (!keys.value(key, value)) return String();
  return trimSafe(std::move(value));
}

// A value the scanner found counts as present, so a bare null reads as a known 0.
bool presentValue(const DesktopJsonKeys& keys, const char* key, String& out) {
  String value;
  if (!keys.value(key, value)) return false;
  out = trimSafe(std::move(value));
  return true;
}

// The station's name as the reply gives it, on one line.
String stationName(const DesktopJsonKeys& keys) {
  // A blank "name" falls back to "srccall"; when both are blank the result is "", and callers
  // treat that as having no call sign.
  const String name = normalizeSingleLineText(textOf(keys, "name"));
  return name.length() > 0 ? name : normalizeSingleLineText(textOf(keys, "srccall"));
}

// What the station reports beyond its position; the same for the looked-up
// station and the nearby ones.
void readStationDetails(const DesktopJsonKeys& keys, AprsNearbyRecord& rec, bool localTime) {
  rec.symbol = textOf(keys, "symbol");
  String v;
  rec.speedValid = presentValue(keys, "speed", v);
  rec.speedKmh = rec.speedValid ? v.toFloat() : 0;
  rec.courseValid = presentValue(keys, "course", v);
  rec.courseDeg = rec.courseValid ? static_cast<int>(v.toInt()) : 0;
  rec.altitudeValid = presentValue(keys, "altitude", v);
  rec.altitudeM = rec.altitudeValid ? v.toFloat() : 0;
  rec.comment = textOf(keys, "comment");
  rec.status = textOf(keys, "status");
  rec.path = textOf(keys, "path");
  // "lasttime" wins over "time" when both are set; with neither, aprsFormatEpoch gets "" and the
  // time stays blank.
  rec.lastSeenText = aprsFormatEpoch(firstNonEmpty(textOf(keys, "lasttime"), textOf(keys, "time"), "", "", "", ""),
                                     localTime);
}

// A nearby station's position: false unless both coordinates read and make a valid pair.
bool readPosition(const DesktopJsonKeys& keys, float& lat, float& lng) {
  // The && chain stops at the first failure, so no coordinate is parsed unless both texts are
  // present.
  const String latText = textOf(keys, "lat");
  const String lngText = textOf(keys, "lng");
  return latText.length() > 0 && lngText.length() > 0 && aprsParseCoordinate(latText, lat) &&
         aprsParseCoordinate(lngText, lng) && aprsLatLonValid(lat, lng);
}

}  // namespace

AprsReply readAprsLocationReply(const std::string& payload, bool localTime, const String& wanted) {
  // The default outcome is NOT_OK, so every early return below reports a failure unless it sets
  // its own outcome.
  AprsReply reply;
  DesktopJsonKeys top({"result", "code", "description", "entries"});
  top.scan(payload);
  reply.result = textOf(top, "result");
  String code;
  // hasCode is true whenever the key was found, even if its trimmed value is "", so the caller may
  // then overwrite its failCode with "".
  if (top.value("code", code)) {
    reply.hasCode = true;
    reply.code = trimSafe(std::move(code));
  }
  reply.description = textOf(top, "description");
  // A missing "result" reads as "" and lands here as well, as does "OK" in another letter case.
  if (!reply.result.equalsIgnoreCase("ok")) {
    reply.outcome = APRS_REPLY_NOT_OK;
    return reply;
  }
  if (!top.array("entries", reply.entries)) {
    reply.outcome = APRS_REPLY_NO_ENTRIES;
    return reply;
  }
  // pos is a shared cursor: after the first object it points past it, so the search below starts
  // at the second entry.
  size_t pos = 0;
  JsonObjectSpan span;
  if (!nextJsonObjectSpan(reply.entries, reply.entries.size(), pos, span)) {
    reply.outcome = APRS_REPLY_EMPTY_ENTRIES;
    return reply;
  }
  // span.close is inclusive, hence the +1: open 3 and close 10 copy 8 characters, both braces
  // included.
  std::string first(reply.entries, span.open, span.close - span.open + 1);
  DesktopJsonKeys keys(kEntryKeys);
  keys.scan(first);
  // With a blank `wanted`, or a first entry that already matches, the search is skipped.
  if (wanted.length() > 0 && !stationName(keys).equalsIgnoreCase(wanted)) {
    // A batch answers in an order of its own: the entry named as asked, when one is.
    std::string entry;
    while (nextJsonObjectSpan(reply.entries, reply.entries.size(), pos, span)) {
      if (!span.quoted) continue;  // no key, so no name
      entry.assign(reply.entries, span.open, span.close - span.open + 1);
      keys.scan(entry);
      if (!stationName(keys).equalsIgnoreCase(wanted)) continue;
      first.swap(entry);
      break;
    }
    // The loop leaves the scanner holding whichever entry it read last; rescanning `first`
    // restores either the matching entry, swapped in, or the original first one.
    keys.scan(first);
  }
  const String latText = textOf(keys, "lat");
  const String lngText = textOf(keys, "lng");
  // Only the presence of the texts is checked; unlike the nearby list, no parse or range check
  // follows.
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
  station.callsign = stationName(keys);
  reply.dstCallsign = normalizeHamCallsign(textOf(keys, "dstcall"));
  readStationDetails(keys, station, localTime);
  return reply;
}

// Callers must rely on the return value rather than record.valid: a record with a position but no
// call sign returns false with valid already set.
bool desktopAprsRecordFromRawObject(const std::string& objectText, AprsNearbyRecord& record, bool localTime) {
  record = AprsNearbyRecord();
  DesktopJsonKeys keys(kEntryKeys);
  keys.scan(objectText);
  float lat = 0;
  float lng = 0;
  if (!readPosition(keys, lat, lng)) return false;
  record.valid = true;
  record.lat = lat;
  record.lng = lng;
  record.callsign = stationName(keys);
  readStationDetails(keys, record, localTime);
  return record.callsign.length() > 0;
}

void aprsClearNearby(AprsState& state) {
  // Each slot is reset rather than only the count, so no text from an earlier list stays behind.
  for (AprsNearbyRecord& r : state.nearby) r = AprsNearbyRecord();
  state.nearbyCount = 0;
  state.nearbyValid = false;
  state.nearbyError = "";
}

// Insertion sort from the end. Inserting 3 into [1, 3, 5]: p starts at 3, 5 moves up, then 3 > 3
// is false, giving [1, 3, 3(new), 5]. On a full list the old last entry is overwritten by the
// shift.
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
    state.nearby[p] = std::move(state.nearby[p - 1]);
    --p;
  }
  state.nearby[p] = record;
}

void desktopPopulateAprsNearbyFromEntries(AprsState& state, const std::string& entriesText,
                                          const AprsAreaCenter& centre, float rangeKm, bool localTime) {
  // Clearing comes first, so a missing centre or an entries text with no usable object leaves an
  // empty list.
  aprsClearNearby(state);
  if (!centre.set) {
    state.nearbyError = "APRS area center not set";
    return;
  }
  DesktopJsonKeys keys(kEntryKeys);
  std::string obj;
  AprsNearbyRecord rec;
  size_t pos = 0;
  JsonObjectSpan span;
  while (nextJsonObjectSpan(entriesText, entriesText.size(), pos, span)) {
    if (!span.quoted) continue;  // without a key an entry has no position
    obj.assign(entriesText, span.open, span.close - span.open + 1);
    keys.scan(obj);
    float lat = 0;
    float lng = 0;
    if (!readPosition(keys, lat, lng)) continue;
    // The rest is read only for a station the list takes.
    const float distanceKm = aprsDistanceKm(centre.lat, centre.lon, lat, lng);
    // Written as a negated >= so that a NaN distance or range rejects the entry; a station exactly
    // at rangeKm is kept.
    if (!(rangeKm >= distanceKm)) continue;
    // The same test aprsInsertNearbySorted applies, made here so details are not read for a
    // station it would drop.
    if (state.nearbyCount >= APRS_NEARBY_MAX && distanceKm >= state.nearby[APRS_NEARBY_MAX - 1].distanceKm) continue;
    const String callsign = stationName(keys);
    if (callsign.length() == 0) continue;
    // rec is reused across entries, so it is reset before each fill.
    rec = AprsNearbyRecord();
    rec.valid = true;
    rec.lat = lat;
    rec.lng = lng;
    rec.callsign = callsign;
    readStationDetails(keys, rec, localTime);
    rec.distanceKm = distanceKm;
    aprsInsertNearbySorted(state, rec);
  }
  // The list counts as valid even when empty; the error text then explains why.
  state.nearbyValid = true;
  if (state.nearbyCount == 0) state.nearbyError = "No APRS last-heard stations in range";
}

String aprsFormatEpoch(const String& text, bool localTime) {
  const String t = trimSafe(text);
  if (t.length() == 0) return String();
  // strtoul reads leading digits only, so "12abc" is read as 12 seconds; a text with no leading
  // digits gives 0.
  const uint32_t seconds = static_cast<uint32_t>(strtoul(t.c_str(), nullptr, 10));
  // Zero is treated as "no time", so "0" and non-numeric texts come back unchanged.
  if (seconds == 0) return t;
  const time_t stamp = static_cast<time_t>(seconds);
  struct tm parts = {};
  const struct tm* done = localTime ? desktop_localtime_r(&stamp, &parts) : desktop_gmtime_r(&stamp, &parts);
  // A failed conversion returns the trimmed original text instead of a blank.
  return done ? formatApiDateTime(parts) : t;
}
