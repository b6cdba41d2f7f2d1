// Where the ADS-B and APRS radars put a target: north up, east right, the
// range on the outer ring, nothing beyond it.
#include <gtest/gtest.h>

#include "ui/watch/radar_face.h"

namespace {

TEST(RadarFaceTest, TargetPointByBearingAndDistance) {
  RadarFace face;
  face.cx = 100;
  face.cy = 200;
  face.r = 100;
  const struct {
    const char* name;
    float bearing, km, rangeKm;
    bool shown;
    int x, y;
  } cases[] = {
      {"north is up", 0, 50, 50, true, 100, 100},
      {"east is right", 90, 50, 50, true, 200, 200},
      {"south at half the range", 180, 25, 50, true, 100, 250},
      {"west is left", 270, 50, 50, true, 0, 200},
      {"north-east", 45, 50, 50, true, 171, 129},
      {"at the centre", 123, 0, 50, true, 100, 200},
      {"a negative distance stays at the centre", 90, -3, 50, true, 100, 200},
      {"beyond the range is not drawn", 90, 50.01f, 50, false, 0, 0},
      {"a range below 1 km counts as 1 km", 90, 0.5f, 0, true, 150, 200},
      {"beyond that 1 km", 90, 2, 0, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int x = -1;
    int y = -1;
    ASSERT_EQ(radarTargetPoint(face, c.bearing, c.km, c.rangeKm, x, y), c.shown);
    if (c.shown) {
      EXPECT_EQ(x, c.x);
      EXPECT_EQ(y, c.y);
    }
  }
}

}  // namespace
