#pragma once
// An ADS-B receiver's aircraft document (the aircraft.json of dump1090,
// dump1090-fa and readsb, in its current and older forms) read into the
// receiver's counters and the nearest aircraft in range; and the small text
// functions that name an aircraft and clean its call sign. Text in, records
// out: the source applies the result and posts the footer.

#include <Arduino.h>

#include <string>

#include "state/watch_state.h"

// The area the list is measured in.
struct AdsbArea {
  bool centerSet = false;
  float lat = 0;
  float lon = 0;
  float rangeKm = 0;
};

// Reads the document into `state`: its counters, error and list (nearest
// first, at most ADSB_AIRCRAFT_MAX within the range) and `valid`. False, with
// the error set, without an "aircraft" array or a centre; the list of the
// last success then stays. Each aircraft object is copied once, the array
// never; lastSuccessMillis is left to the caller.
bool desktopParseAdsbAircraftResponseRaw(const std::string& payload, const AdsbArea& area, AdsbState& state);
// One aircraft object: false without a valid position. The distance is
// measured from the centre.
bool desktopAdsbRecordFromRawObject(const std::string& obj, AdsbAircraftRecord& rec, float centerLat,
                                    float centerLon);
// Keeps the list sorted; a tie goes behind what is listed, and a full list
// drops a newcomer that is not strictly nearer than its last entry.
void adsbInsertAircraftSorted(AdsbState& state, const AdsbAircraftRecord& rec);

// The trimmed flight, else the trimmed hex, else "------".
String adsbRecordName(const AdsbAircraftRecord& rec);
// What a popup remembers an aircraft by: its trimmed hex, else its name.
String adsbAircraftKey(const AdsbAircraftRecord& rec);
// The first run of letters and digits of the trimmed, upper-cased text.
String adsbCleanFlightToken(const String& value);
bool adsbTokenHasDigitAt(const String& token, uint8_t index);
// The cleaned token, with "N", "NA" and "NULL" (so the null marker \N) as "".
String adsbNormalizeAirlineCode(const String& value);
