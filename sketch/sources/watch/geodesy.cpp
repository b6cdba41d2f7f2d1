/*
 * Implements the position helpers over plain floats with no shared state: text is parsed with
 * strtof, then checked against the globe's ranges, and the haversine and forward-azimuth formulas
 * give distance and bearing for the compass naming.
 */
#include "geodesy.h"

#include <cmath>
#include <cstdlib>

#include "state/text_helpers.h"

namespace {

constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.29578f;
constexpr float kEarthRadiusKm = 6371.0f;

}  // namespace

bool aprsParseCoordinate(const String& text, float& out) {
  const String t = trimSafe(text);
  if (t.length() == 0) return false;
  const char* start = t.c_str();
  char* end = nullptr;
  const float value = strtof(start, &end);
  // strtof leaves end at start when no number begins the text, so out stays untouched.
  if (end == start) return false;
  out = value;
  return true;
}

bool aprsLatLonValid(float lat, float lon) {
  // Each test is negated so that a NaN fails it and the pair is rejected.
  if (!(lat >= -90.0f) || !(lat <= 90.0f) || !(lon >= -180.0f) || !(lon <= 180.0f)) return false;
  return !(fabsf(lat) < 0.00001f && fabsf(lon) < 0.00001f);
}

float aprsDistanceKm(float lat1, float lon1, float lat2, float lon2) {
  const float dLat = kDegToRad * (lat2 - lat1);
  const float dLon = kDegToRad * (lon2 - lon1);
  const float phi1 = kDegToRad * lat1;
  const float phi2 = kDegToRad * lat2;
  const float sLat = sinf(dLat * 0.5f);
  const float sLon = sinf(dLon * 0.5f);
  const float a = sLat * sLat + cosf(phi1) * cosf(phi2) * sLon * sLon;
  // Rounding can lift a just above 1 for antipodes: 1 - a must not go below 0.
  float b = 1.0f - a;
  if (b < 0.0f) b = 0.0f;
  // The central angle in radians: a = 1 gives pi, about 20015 km at this radius.
  const float c = 2.0f * atan2f(sqrtf(a), sqrtf(b));
  return kEarthRadiusKm * c;
}

float aprsBearingDeg(float lat1, float lon1, float lat2, float lon2) {
  const float phi1 = kDegToRad * lat1;
  const float phi2 = kDegToRad * lat2;
  const float dLon = kDegToRad * (lon2 - lon1);
  const float y = sinf(dLon) * cosf(phi2);
  const float x = cosf(phi1) * sinf(phi2) - sinf(phi1) * cosf(phi2) * cosf(dLon);
  // atan2f gives (-180, 180]; due west reads -90 and wraps to 270.
  float theta = atan2f(y, x) * kRadToDeg;
  while (theta < 0.0f) theta += 360.0f;
  while (theta >= 360.0f) theta -= 360.0f;
  return theta;
}

String aprsCompassPoint(float deg) {
  static const char* const points[8] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
  // A whole turn is eight sectors, so wrapping first changes no sector; it
  // keeps a huge or undefined angle from overflowing the integer conversion.
  if (!std::isfinite(deg)) deg = 0.0f;
  deg = fmodf(deg, 360.0f);
  // Sectors are offset by half a point: 350 gives floor(8.28) = 8, masked to 0 ("N"); -30 gives
  // floor(-0.17) = -1, masked to 7 ("NW").
  const int32_t index = static_cast<int32_t>(floorf((deg + 22.5f) / 45.0f));
  return points[index & 7];
}

bool aprsCoordinatePair(const String& latText, const String& lonText, float& lat, float& lon) {
  float a = 0;
  float b = 0;
  // Temporaries keep lat and lon unwritten unless both parse and the pair is valid.
  if (!aprsParseCoordinate(latText, a) || !aprsParseCoordinate(lonText, b) || !aprsLatLonValid(a, b))
    return false;
  lat = a;
  lon = b;
  return true;
}
