// The radar face of the ADS-B and APRS radar pages.
#include "radar_face.h"

#include "state/theme.h"
#include "state/theme_palette.h"

// The radius is half the smaller side minus 25, which leaves room for the letters. For example, a
// 300×200 box gives r = 75. The smaller side must be at least 74 so that r exceeds the 10-px
// centre ring. The face fields are written even when the call returns false.
bool drawRadarFace(int x, int y, int w, int h, int ringSteps, uint8_t letterFont, RadarFace& face) {
  face.cx = x + w / 2;
  face.cy = y + h / 2;
  face.r = min(w, h) / 2 - 25;  // the letters stand outside the ring
  if (face.r <= 11) return false;
  const int cx = face.cx;
  const int cy = face.cy;
  const int r = face.r;
  const uint16_t grid = mix565(theme.border, theme.accent, 0.2f);
  tft.drawCircle(cx, cy, r, mix565(theme.border, theme.accent, 0.35f));
  // Inner rings are drawn from the outside in at step·r/ringSteps, each at least 4 px. For
  // example, r 100 with 4 steps gives rings of 75, 50 and 25. A ringSteps of 1 or less draws none.
  for (int step = ringSteps - 1; step >= 1; --step) tft.drawCircle(cx, cy, max(4, step * r / ringSteps), grid);
  tft.drawFastHLine(cx - r, cy, 2 * r, grid);
  tft.drawFastVLine(cx, cy - r, 2 * r, grid);

  tft.setTextDatum(4);
  tft.setTextFont(letterFont);
  tft.setTextColor(theme.accent, theme.panel2);
  tft.drawString("N", cx, cy - r - 12);
  tft.setTextColor(theme.subtext, theme.panel2);
  tft.drawString("S", cx, cy + r + 10);
  tft.drawString("W", cx - r - 18, cy);
  tft.drawString("E", cx + r + 18, cy);
  tft.setTextDatum(0);

  tft.fillCircle(cx, cy, 6, theme.warn);
  tft.drawCircle(cx, cy, 10, theme.border);
  return true;
}

bool radarTargetPoint(const RadarFace& face, float bearingDeg, float distanceKm, float rangeKm, int& px, int& py) {
  // Clamping the range to at least 1 km keeps the divisor above zero. A target beyond the range
  // returns false and leaves px and py untouched.
  const float range = max(1.0f, rangeKm);
  if (distanceKm > range) return false;
  // Multiplying by pi/180 converts degrees to radians.
  const float radians = bearingDeg * 0.017453292f;
  // A negative distance is clamped to 0 and lands on the centre. Screen y grows downward, so the
  // cosine is subtracted. For example, bearing 90, 50 km of 100 and r 100 put the point at (cx +
  // 50, cy).
  const float f = constrain(distanceKm / range, 0.0f, 1.0f);
  px = face.cx + static_cast<int>(lroundf(sinf(radians) * f * face.r));
  py = face.cy - static_cast<int>(lroundf(cosf(radians) * f * face.r));
  return true;
}
