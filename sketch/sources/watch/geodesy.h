#pragma once
// Positions of the APRS and ADS-B watch sources: coordinates read from a
// settings or reply text, the validity of a pair, great-circle distance and
// initial bearing on a sphere, and the eight-point compass name of a bearing.
// Single precision throughout: decimal degrees, north and east positive,
// kilometres, degrees clockwise from true north. Callers pass the centre (or
// their own position) as point 1 and the station or aircraft as point 2.

#include <Arduino.h>

// The number at the start of the trimmed text (what follows it is ignored, so
// "48.2N" reads 48.2); no range check. False, out untouched, without a number.
bool aprsParseCoordinate(const String& text, float& out);
// Within the globe and not (0, 0) give or take 0.00001 degrees, which stands
// for a position nobody set. NaN is invalid.
bool aprsLatLonValid(float lat, float lon);
// Haversine on a sphere of 6371 km; never NaN for valid points.
float aprsDistanceKm(float lat1, float lon1, float lat2, float lon2);
// In [0, 360).
float aprsBearingDeg(float lat1, float lon1, float lat2, float lon2);
// "N", "NE", ... "NW"; each point covers 45 degrees centred on it, and any
// angle wraps ("N" for -10 and for 350).
String aprsCompassPoint(float deg);
// Both texts read as coordinates and the pair valid; outputs written only then.
bool aprsCoordinatePair(const String& latText, const String& lonText, float& lat, float& lon);
