#pragma once
// The APRS location service's reply read into records: its outcome, the first
// entry as the station looked up, and the entries near an area centre as the
// nearest-first nearby list. Text in, records out; applying them to the
// running APRS state (and its traces and footers) is the source's step.

#include <Arduino.h>

#include <string>

#include "state/watch_state.h"

// What a reply gave. Anything but APRS_REPLY_OK leaves the station data alone.
enum AprsReplyOutcome {
  APRS_REPLY_OK,
  APRS_REPLY_NOT_OK,          // "result" is not "ok" (or missing: an HTML page, say)
  APRS_REPLY_NO_ENTRIES,      // no "entries" array
  APRS_REPLY_EMPTY_ENTRIES,   // an array without an object
  APRS_REPLY_NO_COORDINATES,  // the first entry lacks "lat" or "lng"
};

struct AprsReply {
  AprsReplyOutcome outcome = APRS_REPLY_NOT_OK;
  String result;         // trimmed "result", "" when missing
  bool hasCode = false;  // a "code" came
  String code;           // trimmed "code"
  String description;    // trimmed "description", "" when missing
  // With APRS_REPLY_OK, the first entry: the station looked up, named as the
  // reply names it (see desktopAprsRecordFromRawObject); "" when it has no name.
  String dstCallsign;
  AprsNearbyRecord station;
  std::string entries;  // the "entries" array, for the nearby list
};

// The centre the nearby list is measured from.
struct AprsAreaCenter {
  bool set = false;
  float lat = 0;
  float lon = 0;
};

// The whole reply. localTime: report times shown in local time, else in UTC.
// The looked-up station is the entry named `wanted` (any letter case) when
// the reply holds one, else its first entry: the service answers a batch of
// names in an order of its own.
AprsReply readAprsLocationReply(const std::string& payload, bool localTime, const String& wanted = String());

// One entry as a nearby station: false without a valid position or without
// any call sign. The call is "name", else "srccall", as the reply gives it
// (SSID and all): a mobile and its home station are two stations. The record
// is reset first.
bool desktopAprsRecordFromRawObject(const std::string& objectText, AprsNearbyRecord& record, bool localTime);
// The nearby list of `state` rebuilt from the entries array: every entry with a
// call sign and a position within rangeKm of the centre, nearest first, at
// most APRS_NEARBY_MAX. Without a centre the list stays empty and says so.
void desktopPopulateAprsNearbyFromEntries(AprsState& state, const std::string& entriesText,
                                          const AprsAreaCenter& centre, float rangeKm, bool localTime);
void aprsClearNearby(AprsState& state);
// Keeps the list sorted; a tie goes behind what is listed, and a full list
// drops a newcomer that is not strictly nearer than its last entry.
void aprsInsertNearbySorted(AprsState& state, const AprsNearbyRecord& record);
// An API time (seconds since 1970) as "YYYY-MM-DD hh:mm:ss"; a text that is no
// such number as it came (trimmed).
String aprsFormatEpoch(const String& text, bool localTime);
