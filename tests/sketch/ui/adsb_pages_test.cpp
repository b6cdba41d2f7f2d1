// The ADS-B tracker and radar pages, the airline logos and the aircraft popup
// as a user sees them, filled from the receiver's fixture documents and read
// back from the headless frame.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "../fetch_turns.h"
#include "dashboard_server.h"
#include "manual_clock.h"
#include "solid_png.h"
#include "sources/watch/adsb_parse.h"
#include "sources/watch/adsb_source.h"
#include "state/status_helpers.h"
#include "temp_dir.h"
#include "ui/redraw.h"
#include "ui/watch/adsb_pages.h"
#include "ui/watch/weather_pages.h"
#include "ui_fixture.h"

namespace {

// The test logos are solid (255, 0, 255), which is 0xF81F in RGB565, so every pixel of this colour
// comes from a logo.
constexpr uint16_t kMagenta = 0xF81F;  // a colour no page uses

// Draws the ADS-B pages into the headless frame. The parsed ADS-B state is saved and restored
// around each test, so loads and edits do not leak between tests.
class AdsbPagesTest : public UiFrameTest {
protected:
  void SetUp() override {
    UiFrameTest::SetUp();
    saved_ = adsbState;
    clearAdsbData();
    cfg.adsbEnabled = true;
    cfg.adsbHost = "receiver.local:8080";
    cfg.adsbPath = "/data/aircraft.json";
    cfg.adsbCenterLat = "50.0";
    cfg.adsbCenterLon = "8.5";
    currentWatchSource = WATCH_ADSB;
    currentPage = PAGE_LIVE;
    footerText = "ADSB footer";
    // The clock reads 500000 ms, so a last success at 458000 shows as "42s ago".
    testClockSet(500000);
    // These relative paths are where the logo tests write their PNGs (sdcard/adsb/<name>.png).
    mkdir("sdcard", 0700);
    mkdir("sdcard/adsb", 0700);
  }
  void TearDown() override {
    adsbState = saved_;
    // Closes the popup so a selection made in one test is not drawn by the next.
    closeAdsbInfoPopup();
    UiFrameTest::TearDown();
  }
  static void load(const char* file) {
    // An ASSERT in a helper returns only from the helper, but the failure still fails the calling
    // test.
    ASSERT_TRUE(parseAdsbAircraftResponse(String(serviceFixture(std::string("adsb/") + file))));
  }
  static void drawTracker() {
    tft.fillScreen(kUntouched);
    drawAdsbLivePage();
  }
  static void drawRadar() {
    // The radar is the page drawn on PAGE_LAST, and the popup taps below also need that page to be
    // current.
    currentPage = PAGE_LAST;
    tft.fillScreen(kUntouched);
    drawAdsbHeardPage();
  }

  ScopedTempWorkingDir dir_;

private:
  AdsbState saved_;
};

TEST_F(AdsbPagesTest, ShortTexts) {
  AdsbAircraftRecord r;
  EXPECT_EQ(adsbAltitudeText(r), "ALT -");
  EXPECT_EQ(adsbSpeedText(r), "SPD -");
  // A valid altitude of 0 reads as "GROUND". The speed is rounded, so 99.6 shows as "100kt".
  r.altitudeValid = r.speedValid = true;
  EXPECT_EQ(adsbAltitudeText(r), "GROUND");
  r.altitudeFt = 35000;
  r.speedKt = 99.6f;
  EXPECT_EQ(adsbAltitudeText(r), "35000ft");
  EXPECT_EQ(adsbSpeedText(r), "100kt");

  // fetchInProgress is checked first: the first case has a success too, yet shows "Fetching...".
  // Without any success, the HTTP code picks the wording: positive gives "HTTP n", 0 gives
  // "Failed", negative gives "No answer". With no attempt at all, the text is "Waiting".
  struct Case {
    bool running;
    uint32_t success, attempt;
    int code;
    const char* text;
  } cases[] = {
      {true, 1, 1, 200, "Fetching..."}, {false, 500000 - 42000, 1, 200, "42s ago"},
      {false, 0, 7, 404, "HTTP 404"},   {false, 0, 7, 0, "Failed"},
      {false, 0, 7, -2, "No answer"},   {false, 0, 0, 0, "Waiting"},
  };
  for (const Case& c : cases) {
    adsbState.fetchInProgress = c.running;
    adsbState.lastSuccessMillis = c.success;
    adsbState.lastAttemptMillis = c.attempt;
    adsbState.lastHttpCode = c.code;
    EXPECT_EQ(adsbLastUpdatedText(), c.text);
  }
}

// Each case resets the data and config, then arranges one state. The title, REFRESH and source
// lines are drawn in every state. The message's row and colour depend on the state, and the count
// cards (checked by their AIR label) appear only once polling has been started.
TEST_F(AdsbPagesTest, TrackerPageByState) {
  struct Case {
    const char* name;
    void (*arrange)();
    const char* text;
    int y;
    uint16_t colour;
    const char* second;  // the small line below, "" for none
    int secondY;
    bool cards;
  } cases[] = {
      {"switched off", [] { cfg.adsbEnabled = false; }, "Enable ADSB in Web UI", 192, theme.warn, "Application > ADSB",
       232, false},
      {"no centre anywhere", [] { cfg.adsbCenterLat = ""; }, "ADSB center not set", 192, theme.warn,
       "Set ADSB center lat/lon or Weather/APRS location", 236, false},
      {"first poll running", [] { adsbState.fetchInProgress = true; }, "Fetching ADSB aircraft...", 296, theme.subtext,
       "", 0, true},
      {"first poll failed",
       [] {
         adsbState.lastAttemptMillis = 1;
         adsbState.lastHttpCode = 404;
         adsbState.error = "ADSB: HTTP 404";
       },
       "ADSB: HTTP 404", 292, watchFailureColor(), "URL: http://receiver.local:8080/data/aircraft.json", 336, true},
      {"none in range", [] { ASSERT_TRUE(parseAdsbAircraftResponse(R"({"aircraft":[]})")); },
       "No ADSB aircraft in range", 292, theme.warn, "URL: http://receiver.local:8080/data/aircraft.json", 336, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearAdsbData();
    cfg.adsbEnabled = true;
    cfg.adsbCenterLat = "50.0";
    c.arrange();
    drawTracker();
    EXPECT_TRUE(frameShowsText("ADSB TRACKER", 2, 0, 45, 92, theme.accent, theme.panel));
    EXPECT_TRUE(frameShowsText("REFRESH", 2, 4, 653, 118, theme.text, theme.panel2));
    EXPECT_TRUE(frameShowsText("dump1090 / receiver.local:8080 / 150km", 2, 0, 45, 130, theme.subtext, theme.panel));
    EXPECT_TRUE(frameShowsText(c.text, 2, 0, 45, c.y, c.colour, theme.panel));
    if (*c.second) {
      EXPECT_TRUE(frameShowsText(c.second, 2, 0, 45, c.secondY, theme.subtext, theme.panel));
    }
    // The cast lets an AssertionResult be compared with the case's expected bool.
    EXPECT_EQ(static_cast<bool>(frameShowsText("AIR", 2, 4, 125, 188, theme.subtext, theme.panel2)), c.cards);
  }
  // The state is still the empty successful parse from the last case: zero nearby aircraft,
  // updated "Just now".
  drawTracker();
  EXPECT_TRUE(frameShowsText("NEAR", 2, 4, 495, 188, theme.subtext, theme.panel2));
  EXPECT_TRUE(frameShowsText("0", 2, 4, 495, 222, theme.good, theme.panel2));
  EXPECT_TRUE(frameShowsText("Just now", 2, 4, 677, 222, theme.warn, theme.panel2));

  // No answer from the receiver: the UPD card says so in words, in the failure colour.
  clearAdsbData();
  adsbState.lastAttemptMillis = 1;
  adsbState.lastHttpCode = -2;
  adsbState.error = "ADSB: No answer";
  drawTracker();
  keepFrame("adsb_tracker_no_answer");
  EXPECT_TRUE(frameShowsText("No answer", 2, 4, 677, 222, watchFailureColor(), theme.panel2));
}

// The fixture gives three different counts, 8, 7 and 6, so a card showing the wrong figure would
// be caught. The nearest aircraft is EZY12AB at 6.2 km, on the ground.
TEST_F(AdsbPagesTest, TrackerPageWithTheNearestAircraft) {
  load("aircraft_current.json");
  drawTracker();
  keepFrame("adsb_tracker");
  EXPECT_TRUE(frameShowsText("8", 2, 4, 125, 222, theme.text, theme.panel2));
  EXPECT_TRUE(frameShowsText("7", 2, 4, 310, 222, theme.text, theme.panel2));
  EXPECT_TRUE(frameShowsText("6", 2, 4, 495, 222, theme.good, theme.panel2));
  EXPECT_TRUE(frameShowsText("EZY12AB", 4, 0, 149, 292, theme.good, theme.panel2));
  EXPECT_TRUE(frameShowsText("6.2 km NE", 2, 0, 149, 372, theme.text, theme.panel2));
  EXPECT_TRUE(frameShowsText("GROUND", 2, 2, 740, 296, theme.warn, theme.panel2));
  EXPECT_TRUE(frameShowsText("12kt 90deg", 2, 2, 740, 348, theme.subtext, theme.panel2));
  // No logo file exists for it, so the glyph is drawn with its nose 14 pixels right of x 92 for a
  // track of 90 degrees.
  EXPECT_TRUE(pixelIs(92 + 14, 350, theme.good)) << "no logo: the symbol, its nose along the track (90 deg)";
}

TEST_F(AdsbPagesTest, LogosAndTheSymbolInTheirPlace) {
  load("aircraft_current.json");
  writeHostFile("sdcard/adsb/U2_64.png", makeSolidPng(64, 64, 255, 0, 255));
  drawTracker();
  // The 64x64 image spans x 60..123 and y 318..381, so these two pixels are its opposite corners.
  EXPECT_TRUE(pixelIs(60, 318, kMagenta)) << "the large logo fills its 64-pixel box";
  EXPECT_TRUE(pixelIs(123, 381, kMagenta));
  EXPECT_TRUE(frameShowsText("EZY12AB", 4, 0, 149, 292, theme.good, theme.panel2)) << "the text column stays";

  // The list's 40-pixel box asks for the small logo first; a 64-pixel one never fits it.
  drawRadar();
  // The list's box is 40 pixels, so the 64-pixel file cannot be drawn and no magenta appears in
  // the row.
  EXPECT_EQ(countColorIn(319, 214, 446, 48, kMagenta), 0);
  EXPECT_TRUE(frameShowsText("EZY12AB", 2, 0, 347, 225, theme.good, mix565(theme.panel2, theme.accent, 0.06f)));
  writeHostFile("sdcard/adsb/U2.png", makeSolidPng(32, 20, 255, 0, 255));
  drawRadar();
  // A 32x20 logo in the 40x40 box starts (40-32)/2 = 4 pixels right and (40-20)/2 = 10 pixels
  // down.
  EXPECT_TRUE(pixelIs(344 + 4, 218 + 10, kMagenta)) << "centred in the box";
  EXPECT_TRUE(frameShowsText("EZY12AB", 2, 0, 402, 225, theme.good, mix565(theme.panel2, theme.accent, 0.06f)))
      << "the name moves right of the logo";

  AdsbAircraftRecord r = adsbState.aircraft[0];
  tft.fillScreen(kUntouched);
  // The arguments are the record, x, y, box width, box height and background. A zero-wide box and
  // a 31-wide box both refuse the 32-wide file; an exact 32x20 box draws it.
  EXPECT_FALSE(drawAdsbAirlineLogo(r, 0, 0, 0, 40, theme.panel2));
  EXPECT_FALSE(drawAdsbAirlineLogo(r, 0, 0, 31, 40, theme.panel2)) << "a logo is never scaled";
  EXPECT_TRUE(drawAdsbAirlineLogo(r, 0, 0, 32, 20, theme.panel2));
}

// The nose lies `size` pixels from the centre along the heading, measured clockwise from north: 0
// points up (y 80), 90 points right (x 120).
TEST_F(AdsbPagesTest, AircraftSymbolPointsAlongItsHeading) {
  const struct {
    int heading;
    int noseX, noseY;
  } cases[] = {{0, 100, 80}, {90, 120, 100}, {180, 100, 120}, {270, 80, 100}};
  for (const auto& c : cases) {
    tft.fillScreen(kUntouched);
    drawAdsbAircraftGlyph(100, 100, 20, c.heading, theme.good, theme.panel2);
    EXPECT_TRUE(pixelIs(c.noseX, c.noseY, theme.good)) << c.heading;
    EXPECT_TRUE(pixelIs(100, 100, theme.good)) << "the body line crosses the centre";
  }
  tft.fillScreen(kUntouched);
  drawAdsbAircraftGlyph(100, 100, 1, 0, theme.good, theme.panel2);
  // A size of 1 is raised to 4, so the nose for heading 0 is at y 96.
  EXPECT_TRUE(pixelIs(100, 96, theme.good)) << "never smaller than 4";
}

// The hint line is the "Updated" text from adsbLastUpdatedText. A latitude of "95" is out of
// range, so it counts as no centre.
TEST_F(AdsbPagesTest, RadarPageByState) {
  struct Case {
    const char* name;
    void (*arrange)();
    const char* text;
    int y;
    uint16_t colour;
    const char* hint;
  } cases[] = {
      {"switched off", [] { cfg.adsbEnabled = false; }, "Enable ADSB in Web UI", 204, theme.warn, ""},
      {"no centre", [] { cfg.adsbCenterLat = "95"; }, "ADSB area center not set", 196, theme.warn,
       "Set ADSB center or Weather/APRS lat/lon in Web UI"},
      {"first poll running", [] { adsbState.fetchInProgress = true; }, "Fetching ADSB aircraft...", 204, theme.subtext,
       ""},
      {"first poll failed",
       [] {
         adsbState.lastAttemptMillis = 1;
         adsbState.lastHttpCode = 404;
         adsbState.error = "ADSB: HTTP 404";
       },
       "ADSB: HTTP 404", 196, watchFailureColor(), "Updated HTTP 404"},
      {"no answer",
       [] {
         adsbState.lastAttemptMillis = 1;
         adsbState.lastHttpCode = -2;
         adsbState.error = "ADSB: No answer";
       },
       "ADSB: No answer", 196, watchFailureColor(), "Updated No answer"},
      {"nothing yet", [] {}, "No aircraft in range yet", 196, theme.warn, "Updated Waiting"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearAdsbData();
    cfg.adsbEnabled = true;
    cfg.adsbCenterLat = "50.0";
    c.arrange();
    drawRadar();
    EXPECT_TRUE(frameShowsText("ADSB RADAR", 2, 0, 40, 92, theme.accent, theme.panel));
    EXPECT_TRUE(frameShowsText("REFRESH", 2, 4, 653, 118, theme.text, theme.panel2));
    EXPECT_TRUE(frameShowsText(c.text, 2, 0, 45, c.y, c.colour, theme.panel));
    if (*c.hint) {
      EXPECT_TRUE(frameShowsText(c.hint, 2, 0, 45, 244, theme.subtext, theme.panel));
    }
  }
}

TEST_F(AdsbPagesTest, RadarAndThreeNearestRows) {
  load("aircraft_current.json");
  drawRadar();
  keepFrame("adsb_radar");
  EXPECT_TRUE(frameShowsText("Radius 150 km / center configured", 2, 0, 40, 128, theme.subtext, theme.panel));
  // The radar is centred at (167, 296) with a ring radius of 107. N sits 12 pixels above the ring,
  // and W sits 18 pixels left of it.
  EXPECT_TRUE(frameShowsText("N", 2, 4, 167, 296 - 107 - 12, theme.accent, theme.panel2));
  EXPECT_TRUE(frameShowsText("W", 2, 4, 167 - 107 - 18, 296, theme.subtext, theme.panel2));
  const uint16_t ring = mix565(theme.border, theme.accent, 0.35f);
  EXPECT_TRUE(pixelIs(167 + 107, 296, ring)) << "the outer ring is the range";
  EXPECT_TRUE(frameShowsText("NEAREST", 2, 0, 339, 178, theme.accent, theme.panel2));
  EXPECT_TRUE(frameShowsText("6/150km", 2, 2, 745, 178, theme.subtext, theme.panel2));
  // Row fills alternate even/odd. The nearest aircraft's name is drawn in theme.good and the
  // others in theme.accent.
  const uint16_t even = mix565(theme.panel2, theme.accent, 0.06f);
  const uint16_t odd = mix565(theme.panel2, theme.bg, 0.18f);
  const struct {
    const char* name;
    uint16_t colour, fill;
    const char* distance;
    String detail;
  } rows[] = {
      {"EZY12AB", theme.good, even, "6.2km NE", "GROUND 12kt"},
      {"DLH4AB", theme.accent, odd, "6.6km NE", "35000ft " + String(420.5f, 0) + "kt"},
      {"CFG123", theme.accent, even, "22km S", "9000ft 250kt"},
  };
  for (int i = 0; i < 3; ++i) {
    const int top = 214 + 54 * i;
    EXPECT_TRUE(frameShowsText(rows[i].name, 2, 0, 347, top + 11, rows[i].colour, rows[i].fill)) << i;
    EXPECT_TRUE(frameShowsText(rows[i].distance, 2, 2, 737, top + 8, theme.warn, rows[i].fill)) << i;
    EXPECT_TRUE(frameShowsText(rows[i].detail, 2, 2, 737, top + 28, theme.subtext, rows[i].fill)) << i;
  }
  // A fourth row would start at 214 + 54 * 3 = 376.
  EXPECT_EQ(countColorIn(332, 376, 421, 48, odd), 0) << "no fourth row";
}

TEST_F(AdsbPagesTest, PopupRowsAndTheirLimits) {
  load("aircraft_current.json");
  currentPage = PAGE_LAST;
  // Row 0 spans y 214..261 and row 1 starts at 268, so y 265 falls between them. Rows run over x
  // 332..752, so x 753 is outside.
  EXPECT_FALSE(tryOpenAdsbRadarAircraftPopup(400, 265)) << "the gap between two rows";
  EXPECT_FALSE(tryOpenAdsbRadarAircraftPopup(753, 280));
  // This is row 1's top-right corner, which holds DLH4AB with hex 3c6444.
  ASSERT_TRUE(tryOpenAdsbRadarAircraftPopup(752, 268));
  EXPECT_EQ(selectedAdsbAircraftHex, "3c6444");
  drawRadar();
  drawAdsbInfoPopup();
  keepFrame("adsb_popup");
  EXPECT_TRUE(frameShowsText("AIRCRAFT DETAILS", 2, 0, 55, 84, theme.good, theme.panel2));
  EXPECT_TRUE(pixelIs(692 - 11, 136, theme.good)) << "no logo: the symbol, its nose along the track (271 deg)";
  const struct {
    const char* label;
    String value;
    uint16_t colour;
  } rows[] = {
      {"Flight:", "DLH4AB", theme.text}, {"Name:", "DLH4AB", theme.text},     {"Hex:", "3c6444", theme.text},
      {"Dist:", "6.6 km NE", theme.good}, {"Alt:", "35000ft", theme.text},
      {"Speed:", String(420.5f, 0) + "kt", theme.text},
      {"Course:", "271 deg", theme.subtext},
  };
  for (int i = 0; i < 7; ++i) {
    // The labels run down from y 144 in 36-pixel steps; an eighth row would start at 396.
    EXPECT_TRUE(frameShowsText(rows[i].label, 2, 0, 55, 144 + 36 * i, theme.warn, theme.panel2)) << i;
    EXPECT_TRUE(frameShowsText(rows[i].value, 2, 0, 250, 144 + 36 * i, rows[i].colour, theme.panel2)) << i;
  }
  EXPECT_FALSE(frameShowsText("Squawk:", 2, 0, 55, 396, theme.warn, theme.panel2)) << "no room below Course";

  // Without flight and hex.
  adsbState.aircraft[1].flight = "";
  adsbState.aircraft[1].hex = "";
  // The key is recomputed after each edit so that the popup can still find the changed record.
  selectedAdsbAircraftHex = adsbAircraftKey(adsbState.aircraft[1]);
  drawAdsbInfoPopup();
  EXPECT_TRUE(frameShowsText("-", 2, 0, 250, 144, theme.text, theme.panel2));
  EXPECT_TRUE(frameShowsText("------", 2, 0, 250, 180, theme.text, theme.panel2));
  EXPECT_TRUE(frameShowsText("-", 2, 0, 250, 216, theme.text, theme.panel2));

  // A long value is cut where its box is full: beside the logo box (x 640)
  // one glyph cell before it, 31 cells from x 250.
  adsbState.aircraft[1].flight = String(std::string(60, 'F').c_str());
  selectedAdsbAircraftHex = adsbAircraftKey(adsbState.aircraft[1]);
  drawAdsbInfoPopup();
  EXPECT_TRUE(frameShowsText(String((std::string(30, 'F') + "~").c_str()), 2, 0, 250, 144, theme.text, theme.panel2));

  // Clearing the data also closes the open popup.
  clearAdsbData();
  EXPECT_FALSE(adsbInfoPopupOpen) << "the data went, and the popup with it";
  EXPECT_FALSE(tryOpenAdsbRadarAircraftPopup(400, 230)) << "no data, no popup";
}

TEST_F(AdsbPagesTest, PopupLinesForOtherPopups) {
  load("aircraft_current.json");
  const AdsbAircraftRecord& dlh = adsbState.aircraft[1];
  EXPECT_EQ(adsbAircraftPopupTitle(dlh), "DLH4AB");
  EXPECT_EQ(adsbAircraftPopupBody(dlh),
            "Aircraft: DLH4AB\nFlight: DLH4AB\nHex: 3c6444\nSquawk: 1000\nDistance: 6.6 km NE\n"
            "Position: 50.05000, 8.55000\nAltitude: 35000ft\nSpeed: " + String(420.5f, 0) +
                "kt\nCourse: 271 deg\nLast Seen: 0.8 s ago\nSource: dump1090 / ADS-B\n");
  // Lines whose fields are missing are left out: no flight, hex or squawk, and no "Last Seen" for
  // seenSec -1. Distance and position still print as zeros with the centre blank.
  AdsbAircraftRecord bare;
  bare.seenSec = -1;
  cfg.adsbCenterLat = "";
  EXPECT_EQ(adsbAircraftPopupBody(bare),
            "Aircraft: ------\nDistance: 0.0 km\nPosition: 0.00000, 0.00000\nAltitude: ALT -\nSpeed: SPD -\n"
            "Source: dump1090 / ADS-B\n");
}

// Adds the dashboard server fixture. Polls go to its host, and poll serves one fixture at the
// configured path before running a quiet poll to completion.
class AdsbPopupPollTest : public DashboardServerTest<AdsbPagesTest> {
protected:
  void SetUp() override {
    DashboardServerTest::SetUp();
    // If the server fixture failed, the test stops before server_ is used.
    if (HasFatalFailure()) return;
    cfg.adsbHost = server_->host().c_str();
  }
  static bool poll(const char* file) {
    EXPECT_TRUE(server_->serve("/data/aircraft.json", std::string("services/adsb/") + file));
    return quiet([] { return pollAdsbUntilDone(true); });
  }
};

TEST_F(AdsbPopupPollTest, PopupKeepsItsAircraftWhenAPollReordersTheList) {
  ASSERT_TRUE(poll("aircraft_current.json"));
  EXPECT_EQ(footerText, "ADSB: 6 aircraft in range");
  currentPage = PAGE_LAST;
  // y 280 lies in row 1 (268..315).
  ASSERT_TRUE(tryOpenAdsbRadarAircraftPopup(400, 280));  // DLH4AB, the second row
  ASSERT_TRUE(poll("aircraft_moved.json"));
  ASSERT_EQ(adsbRecordName(adsbState.aircraft[0]), "DLH4AB") << "it moved to the first row";
  EXPECT_TRUE(adsbInfoPopupOpen);
  tft.fillScreen(kUntouched);
  redrawCurrentPage(true);
  // The popup follows its aircraft by hex, not by row: after the reorder it shows DLH4AB's new
  // distance, 1.3 km.
  EXPECT_TRUE(frameShowsText("DLH4AB", 2, 0, 250, 180, theme.text, theme.panel2));
  EXPECT_TRUE(frameShowsText("1.3 km NE", 2, 0, 250, 252, theme.good, theme.panel2));

  ASSERT_TRUE(poll("aircraft_twenty.json"));
  EXPECT_FALSE(adsbInfoPopupOpen) << "gone from the list: no other aircraft takes its place";
  EXPECT_EQ(selectedAdsbAircraftHex, "");
  EXPECT_EQ(footerText, "ADSB: 3c6444 left the radar list");
}

}  // namespace
