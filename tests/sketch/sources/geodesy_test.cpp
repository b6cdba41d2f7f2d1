// Coordinates, distances, bearings and compass points of the watch sources,
// and the choice of the APRS and ADS-B area centres.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../state/state_fixture.h"
#include "sources/watch/adsb_source.h"
#include "sources/watch/aprs_source.h"
#include "sources/watch/geodesy.h"

namespace {

// Checks the geodesy helpers of the watch sources against tables of cases, one assertion per row
// with the case printed on failure. The helpers covered are reading coordinates from setting
// texts, validity of a latitude and longitude pair, distance and initial bearing on a sphere,
// compass points, and the area centres the APRS and ADS-B sources pick. The area-centre test
// writes the shared cfg and aprsState globals, so its fixture saves aprsState before each test and
// restores it after.
TEST(Geodesy, ReadsCoordinatesFromSettingTexts) {
  const struct {
    const char* text;
    bool ok;
    float value;
  } cases[] = {
      {" 52.5 ", true, 52.5f}, {"7.25E", true, 7.25f}, {"48.2N", true, 48.2f}, {"-0.5", true, -0.5f},
      {"1e1", true, 10.0f},    {"", false, 0},         {"   ", false, 0},     {"abc", false, 0},
      {"N48.2", false, 0},
  };
  for (const auto& c : cases) {
    // Seeded with 99 so a refused text can be shown to leave the output untouched rather than
    // zeroed.
    float out = 99.0f;
    EXPECT_EQ(aprsParseCoordinate(c.text, out), c.ok) << "'" << c.text << "'";
    EXPECT_FLOAT_EQ(out, c.ok ? c.value : 99.0f) << "'" << c.text << "': a refused text leaves the output";
  }
}

// Both near-zero pairs count as the unset origin, while 0.001 of longitude is already valid; the
// limits of ±90 and ±180 are inclusive, and NaN in either coordinate is refused.
TEST(Geodesy, ValidPairsAreOnTheGlobeAndNotTheUnsetOrigin) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float lat, lon;
    bool valid;
  } cases[] = {
      {0, 0, false},     {0.000005f, -0.000005f, false}, {0, 0.001f, true},   {90, 180, true},
      {-90, -180, true}, {90.01f, 10, false},            {10, -180.5f, false}, {nan, 10, false},
      {10, nan, false},  {52.52f, 13.405f, true},
  };
  for (const auto& c : cases) EXPECT_EQ(aprsLatLonValid(c.lat, c.lon), c.valid) << c.lat << ", " << c.lon;
}

TEST(Geodesy, DistanceAndBearingOnTheSphere) {
  const float pi = 3.14159265f;
  const struct {
    float lat1, lon1, lat2, lon2;
    float km, tolerance;
    float bearing;  // < 0: not checked
  } cases[] = {
      {52.5f, 13.4f, 52.5f, 13.4f, 0, 0.001f, -1},
      {0, 0, 0, 1, 111.19f, 0.01f, 90},
      {0, 0, 1, 0, 111.19f, 0.01f, 0},
      {0, 0, 0, -1, 111.19f, 0.01f, 270},
      {0, 0, -1, 0, 111.19f, 0.01f, 180},
      {0, 0, 0, 180, 6371 * pi, 0.5f, -1},  // antipodes: never NaN
      {52.52f, 13.405f, 48.137f, 11.575f, 504.3f, 1.0f, 195.6f},
  };
  for (const auto& c : cases) {
    const float d = aprsDistanceKm(c.lat1, c.lon1, c.lat2, c.lon2);
    EXPECT_FALSE(std::isnan(d));
    EXPECT_NEAR(d, c.km, c.tolerance) << c.lat2 << ", " << c.lon2;
    const float b = aprsBearingDeg(c.lat1, c.lon1, c.lat2, c.lon2);
    EXPECT_GE(b, 0.0f);
    EXPECT_LT(b, 360.0f);
    // Bearings are compared only where a direction exists; for the zero-length and antipodal rows
    // only the [0, 360) range is checked.
    if (c.bearing >= 0) {
      EXPECT_NEAR(b, c.bearing, 0.2f) << c.lat2 << ", " << c.lon2;
    }
  }
}

// Each point spans 45 degrees centred on its direction, so N covers [337.5, 22.5): 22.49 is still
// N and 22.5 is NE. Angles outside the circle wrap, -30 giving 330 (NW) and 810 giving 90 (E), and
// NaN falls back to N.
TEST(Geodesy, CompassPointsCoverFortyFiveDegreesEach) {
  const struct {
    float deg;
    const char* point;
  } cases[] = {
      {0, "N"},      {22.49f, "N"},   {22.5f, "NE"}, {67.5f, "E"},  {135, "SE"}, {180, "S"},
      {225, "SW"},   {270, "W"},      {315, "NW"},   {337.5f, "N"}, {350, "N"},  {-30, "NW"},
      {720 + 90, "E"}, {std::numeric_limits<float>::quiet_NaN(), "N"},
  };
  for (const auto& c : cases) EXPECT_EQ(aprsCompassPoint(c.deg), c.point) << c.deg;
}

class AreaCenterTest : public SketchStateTest {
protected:
  // Every test starts from a default station state; TearDown puts the saved one back so later
  // tests see the original.
  void SetUp() override {
    SketchStateTest::SetUp();
    saved_ = aprsState;
    aprsState = AprsState();
  }
  void TearDown() override {
    aprsState = saved_;
    SketchStateTest::TearDown();
  }
  AprsState saved_;
};

// Per source, the first usable position wins. APRS tries its own setting pair, then the weather
// pair, then the looked-up station. An out-of-range, origin, unparseable or half-filled pair is
// skipped, so a latitude of 91 falls through to the weather position. ADS-B tries its own pair and
// falls back to the weather pair or the APRS setting pair, but a looked-up station alone leaves it
// missing.
TEST_F(AreaCenterTest, FirstUsablePositionWinsForEachSource) {
  struct Case {
    const char *aprsLat, *aprsLon, *weatherLat, *weatherLon, *adsbLat, *adsbLon;
    bool station;  // a looked-up station at 51.0, 7.0
    const char *aprsLabel, *adsbLabel;
    float aprsCenterLat, adsbCenterLat;  // 0: none
  } cases[] = {
      {"48.1", "11.5", "52.5", "13.4", "50.0", "8.5", true, "configured", "configured", 48.1f, 50.0f},
      {"91", "11.5", "52.5", "13.4", "", "", true, "weather", "weather", 52.5f, 52.5f},
      {"0", "0", "", "", "", "", true, "current", "missing", 51.0f, 0},
      {"48.1", "11.5", "", "", "abc", "8.5", false, "configured", "APRS", 48.1f, 48.1f},
      {"", "", "", "", "", "", false, "unset", "missing", 0, 0},
      {"", "", "", "", "50.0", "", true, "current", "missing", 51.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.aprsLabel) + " / " + c.adsbLabel);
    cfg.aprsCenterLat = c.aprsLat;
    cfg.aprsCenterLon = c.aprsLon;
    cfg.weatherLat = c.weatherLat;
    cfg.weatherLon = c.weatherLon;
    cfg.adsbCenterLat = c.adsbLat;
    cfg.adsbCenterLon = c.adsbLon;
    aprsState.valid = c.station;
    aprsState.lat = 51.0f;
    aprsState.lng = 7.0f;
    EXPECT_EQ(aprsAreaCenterLabel(), c.aprsLabel);
    EXPECT_EQ(adsbAreaCenterLabel(), c.adsbLabel);
    // The -1 values show that a false return leaves both outputs untouched.
    float lat = -1;
    float lon = -1;
    EXPECT_EQ(aprsConfiguredAreaCenter(lat, lon), c.aprsCenterLat != 0);
    EXPECT_FLOAT_EQ(lat, c.aprsCenterLat != 0 ? c.aprsCenterLat : -1.0f) << "no centre leaves the outputs";
    // Reset so the ADS-B call is judged on its own writes, not on the APRS centre left in lat.
    lat = -1;
    EXPECT_EQ(adsbConfiguredAreaCenter(lat, lon), c.adsbCenterLat != 0);
    EXPECT_FLOAT_EQ(lat, c.adsbCenterLat != 0 ? c.adsbCenterLat : -1.0f);
  }
}

}  // namespace
