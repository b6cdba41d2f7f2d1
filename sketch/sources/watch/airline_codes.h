#pragma once
// Airline codes of ADS-B call signs and the logo files named by them: a
// built-in table from three-letter ICAO airline codes to two-character IATA
// codes, the optional table file "/adsb/airlines.dat" (comma-separated, IATA
// code in field 3 and ICAO code in field 4, as the public OpenFlights airline
// file has them) behind a 16-entry cache of its answers, and the logos
// "/adsb/<code>_64.png" (large) and "/adsb/<code>.png" (small).

#include <Arduino.h>

#include "state/watch_state.h"

constexpr char ADSB_LOGO_DIR[] = "/adsb";
constexpr char ADSB_AIRLINES_DAT_PATH[] = "/adsb/airlines.dat";

// Field wantedIndex (counted from 0) of one CSV line into out: double quotes
// enclose a value (two of them inside stand for one), CR and LF are dropped.
// False when the line has no such field.
bool adsbCsvFieldAt(const String& line, uint8_t wantedIndex, String& out);
// The cache: a hit gives its IATA code ("" for a remembered miss) and true.
bool adsbAirlinesDatLookupCached(const String& icao, String& iata);
// Overwrites the entry of the same code, else the oldest one.
void adsbAirlinesDatRememberLookup(const String& icao, const String& iata);
// The IATA code the table file gives a three-letter code; "" when none. Each
// code reads the file at most once while its cache entry lives.
String adsbIataFromAirlinesDat(const String& rawIcao);
// The built-in table first (exact, case-sensitive), then the table file.
String adsbIataFromIcaoPrefix(const String& icao);
// The first logo file that exists for the code (2 to 4 letters and digits
// after cleaning); "" when none.
String adsbExistingLogoPathForCode(const String& code, bool preferLarge);
// The logo of an aircraft's airline, by its flight's call sign; "" when none.
String adsbAirlineLogoPath(const AdsbAircraftRecord& rec, bool preferLarge);
// Letters and digits only, 1 to 8 of them: the only codes a storage path is built from.
bool adsbSafeFileCode(const String& code);
