#pragma once
// The face the ADS-B and APRS radars share, and where a target lands on it.

#include <Arduino.h>

// The centre of the radar and its outer ring, which stands for the range.
struct RadarFace {
  int cx = 0;
  int cy = 0;
  int r = 0;
};

// Draws the face in the box: the outer ring, `ringSteps` - 1 inner rings at
// equal steps, the cross, N/S/W/E in the font and the centre. False, and
// nothing drawn, when the box is too small for a radar.
bool drawRadarFace(int x, int y, int w, int h, int ringSteps, uint8_t letterFont, RadarFace& face);

// Where a target at the bearing (degrees clockwise from north) and distance
// lands, north up; the range (at least 1 km) is the outer ring. False for a
// target beyond the range: it is not drawn.
bool radarTargetPoint(const RadarFace& face, float bearingDeg, float distanceKm, float rangeKm, int& px, int& py);
