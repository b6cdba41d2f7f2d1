// The APRS location and radar pages, the symbol icons and the station popup
// as a user sees them, read back from the headless frame; the popup against
// replies of the fixture server that reorder and empty the nearby list.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "../fetch_turns.h"
#include "dashboard_server.h"
#include "manual_clock.h"
#include "solid_png.h"
#include "sources/watch/aprs_source.h"
#include "sources/watch/geodesy.h"
#include "state/status_helpers.h"
#include "temp_dir.h"
#include "ui/redraw.h"
#include "ui/watch/aprs_pages.h"
#include "ui_fixture.h"

namespace {

// Besides the UI fixture's globals, the APRS data and its popup; a storage in
// a temporary folder for the icons.
class AprsPagesTest : public UiFrameTest {
protected:
  void SetUp() override {
    UiFrameTest::SetUp();
    saved_ = aprsState;
    resetAprsState();
    cfg.aprsEnabled = true;
    cfg.aprsApiKey = "key";
    cfg.aprsCenterLat = "52.52";
    cfg.aprsCenterLon = "13.405";
    cfg.deviceCallsign = "DB0QRL";
    cfg.apiUtcToLocalTime = false;
    currentWatchSource = WATCH_APRS;
    currentPage = PAGE_LIVE;
    clearHeard();
    liveRecord = heard("DL1QRL-9");
    footerText = "APRS footer";
    mkdir("sdcard", 0700);
    mkdir("sdcard/aprs", 0700);
  }
  void TearDown() override {
    aprsState = saved_;
    closeAprsInfoPopup();
    UiFrameTest::TearDown();
  }

  // The looked-up station with two neighbours in the list, as a good reply leaves it.
  static void withStation() {
    aprsState.valid = true;
    aprsState.callsign = "DL1QRL";
    aprsState.sourceCallsign = "DL1QRL-9";
    aprsState.symbol = "/>";
    aprsState.lat = 52.531f;
    aprsState.lng = 13.439f;
    aprsState.speedValid = true;
    aprsState.speedKmh = 12.4f;
    aprsState.courseValid = true;
    aprsState.courseDeg = 270;
    aprsState.altitudeValid = true;
    aprsState.altitudeM = 150;
    aprsState.comment = "Mobile in Berlin";
    aprsState.lastSeenText = "2024-05-01 12:05:00";
    const struct {
      const char* call;
      float lat, lng, km;
      bool speed;
      float kmh;
    } stations[] = {{"DL1QRL", 52.531f, 13.439f, 2.6f, true, 12.4f},
                    {"DM5QRL", 52.60f, 13.50f, 9.96f, true, 0.9f},
                    {"DB0QRL", 52.40f, 13.20f, 19.3f, false, 0}};
    aprsState.nearbyCount = 0;
    for (const auto& s : stations) {
      AprsNearbyRecord& r = aprsState.nearby[aprsState.nearbyCount++];
      r = AprsNearbyRecord();
      r.valid = true;
      r.callsign = s.call;
      r.lat = s.lat;
      r.lng = s.lng;
      r.distanceKm = s.km;
      r.speedValid = s.speed;
      r.speedKmh = s.kmh;
      r.comment = String("Comment of ") + s.call;
    }
    aprsState.nearbyValid = true;
  }

  static void drawLive() {
    tft.fillScreen(kUntouched);
    drawAprsLivePage();
  }
  static void drawRadar() {
    currentPage = PAGE_LAST;
    tft.fillScreen(kUntouched);
    drawAprsHeardPage();
  }

  ScopedTempWorkingDir dir_;

private:
  AprsState saved_;
};

// An empty API key is enough to switch both pages off, even though SetUp sets aprsEnabled, so the
// live page shows the hint instead of a lookup state.
TEST_F(AprsPagesTest, SwitchedOffBothPagesSaySoBesideRefresh) {
  cfg.aprsApiKey = "";
  drawLive();
  EXPECT_TRUE(frameShowsText("APRS LOCATION", 2, 0, 45, 92, theme.accent, theme.panel));
  EXPECT_TRUE(frameShowsText("REFRESH", 2, 4, 653, 118, theme.text, theme.panel2));
  // The border colour at x 555 is the REFRESH button's outline; the checks below show the source
  // line passing under the button rather than stopping at it.
  EXPECT_TRUE(pixelIs(555, 118, theme.border)) << "the button where REFRESH is taken";
  // Below the button the line has the panel's width: whole, with the largest range too.
  EXPECT_TRUE(frameShowsText("Data source: APRS location service / 50km area", 2, 0, 45, 145, theme.subtext,
                             theme.panel));
  // Counts subtext pixels in a 195 by 5 strip starting at x 555, y 140; zero means no part of the
  // source line drew into the button's area.
  EXPECT_EQ(countColorIn(555, 140, 195, 5, theme.subtext), 0) << "clear of the button";
  EXPECT_TRUE(frameShowsText("Enable APRS in Web UI", 2, 0, 45, 192, theme.warn, theme.panel));
  EXPECT_TRUE(frameShowsText("Application > APRS", 2, 0, 45, 232, theme.subtext, theme.panel));
  EXPECT_TRUE(frameShowsText("APRS footer", 2, 0, 10, 452, theme.subtext, theme.panel2));
  // drawRadar moves to PAGE_LAST, where the same hint sits 12 px lower, at y 204 instead of 192.
  drawRadar();
  EXPECT_TRUE(frameShowsText("APRS AREA RADAR", 2, 0, 40, 92, theme.accent, theme.panel));
  EXPECT_TRUE(frameShowsText("Enable APRS in Web UI", 2, 0, 45, 204, theme.warn, theme.panel));
}

// Each case starts from a reset state with the live call and device callsign restored, because
// earlier cases overwrite them. In every case no matching station is shown, so the card names a
// call in warn colour with a warn border.
TEST_F(AprsPagesTest, LocationPageByState) {
  struct Case {
    const char* name;
    void (*arrange)();
    const char* card;  // font 4, centred
    const char* line;
    const char* error;  // "" for none
  } cases[] = {
      {"no call sign at all",
       [] {
         // With no live record and a device callsign of "/", there is no usable call, and the card
         // falls back to WAITING.
         liveRecord = HeardRecord();
         cfg.deviceCallsign = "/";
         aprsState.error = "Waiting for LIVE callsign";
       },
       "WAITING", "Waiting for next APRS poll", "Waiting for LIVE callsign"},
      {"request running", [] { aprsState.fetchInProgress = true; }, "DL1QRL-9", "Fetching APRS location service ...", ""},
      {"data for another call",
       [] {
         // The state holds a good reply, but for DM5QRL, which does not match the live DL1QRL-9,
         // so the card still names the live call and the station's details are not drawn.
         withStation();
         aprsState.callsign = aprsState.sourceCallsign = "DM5QRL";
         aprsState.error = "APRS next request in 3 min";
       },
       "DL1QRL-9", "Waiting for next APRS poll", "APRS next request in 3 min"},
      {"a twelve-character call sign is whole", [] { liveRecord = heard("DL1ABCDEFGHI"); }, "DL1ABCDEFGHI",
       "Waiting for next APRS poll", ""},
      {"only one wider than the card is cut",
       [] { liveRecord = heard("DL1ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOP"); },
       "DL1ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGH~", "Waiting for next APRS poll", ""},
  };
  // Case by case: "DL1ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGH~" is 38 cells of 18 px, or 684 px, which
  // fits the card, so only the longer call loses its tail.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetAprsState();
    liveRecord = heard("DL1QRL-9");
    cfg.deviceCallsign = "DB0QRL";
    c.arrange();
    drawLive();
    EXPECT_TRUE(frameShowsText(c.card, 4, 4, 400, 206, theme.warn, theme.panel2));
    EXPECT_TRUE(pixelIs(40, 200, theme.warn)) << "the card's border";
    EXPECT_TRUE(frameShowsText(c.line, 2, 0, 45, 280, theme.subtext, theme.panel));
    // An empty error string means the error line must hold no bad-coloured pixel at all in its 690
    // by 14 strip.
    if (*c.error) {
      EXPECT_TRUE(frameShowsText(c.error, 2, 0, 45, 328, theme.bad, theme.panel));
    } else {
      EXPECT_EQ(countColorIn(45, 328, 690, 14, theme.bad), 0);
    }
  }
}

// withStation's sourceCallsign DL1QRL-9 matches the live record, so the card shows the station's
// callsign in good and the detail rows appear. A speed of 12.4 is shown rounded to 12.
TEST_F(AprsPagesTest, LocationPageWithTheStation) {
  withStation();
  drawLive();
  keepFrame("aprs_location");
  // No icon file: the plain marker sits left of the name, both centred together.
  EXPECT_TRUE(frameShowsText("DL1QRL", 4, 3, 374, 206, theme.good, theme.panel2));
  EXPECT_TRUE(pixelIs(333, 206, theme.accent)) << "the marker's dot";
  EXPECT_TRUE(pixelIs(40, 200, theme.good));
  EXPECT_TRUE(frameShowsText("COORD", 2, 3, 60, 286, theme.accent, theme.panel));
  EXPECT_TRUE(frameShowsText("52.53100, 13.43900", 2, 3, 260, 286, theme.text, theme.panel2));
  EXPECT_TRUE(frameShowsText("MOVE", 2, 3, 55, 334, theme.warn, theme.panel));
  EXPECT_TRUE(frameShowsText("12 Km/h / 270 deg / ALT: 150 m", 2, 3, 193, 334, theme.text, theme.panel2));
  EXPECT_TRUE(frameShowsText("COMMENT", 2, 0, 60, 376, theme.accent, theme.panel2));
  EXPECT_TRUE(frameShowsText("Mobile in Berlin", 2, 0, 200, 370, theme.text, theme.panel2));

  // Emptying every optional field, comment, status and path included, makes each part of the MOVE
  // line a dash and gives the comment row its fallback text.
  aprsState.speedValid = aprsState.courseValid = aprsState.altitudeValid = false;
  aprsState.comment = "";
  aprsState.status = "";
  aprsState.path = "";
  drawLive();
  EXPECT_TRUE(frameShowsText("- / - / ALT: -", 2, 3, 193, 334, theme.text, theme.panel2));
  EXPECT_TRUE(frameShowsText("No APRS comment", 2, 0, 200, 370, theme.text, theme.panel2));

  // The range measured from the centre: on its edge still inside, a little beyond outside.
  const float d = aprsDistanceKm(52.52f, 13.405f, 52.52f, 14.1f);
  aprsState.lat = 52.52f;
  aprsState.lng = 14.1f;
  cfg.aprsRangeKm = static_cast<uint16_t>(d);
  drawLive();
  EXPECT_TRUE(frameShowsText("Station outside APRS area", 2, 0, 45, 280, theme.subtext, theme.panel));
  EXPECT_TRUE(frameShowsText("Distance " + String(d, 0) + " km / limit " + String(cfg.aprsRangeKm) + " km", 2, 0,
                             45, 324, theme.subtext, theme.panel));
  EXPECT_TRUE(frameShowsText("DL1QRL-9", 4, 4, 400, 206, theme.warn, theme.panel2));
  // Clearing the centre latitude turns the range check off, so the same far station is shown again
  // with its COORD row.
  cfg.aprsCenterLat = "";
  drawLive();
  EXPECT_TRUE(frameShowsText("COORD", 2, 3, 60, 286, theme.accent, theme.panel))
      << "without a centre the station is never outside";
}

// Worked numbers: 35 cells of 18 px is 630 px, plus 57 px for the icon makes 687. iconX is (720 -
// 687) / 2 + 40 = 56, so the name starts at 113 and ends at 743, within 745.
TEST_F(AprsPagesTest, LongTextsAreCutOnlyAtTheirBoxesEdge) {
  withStation();
  // An object's name longer than the card: cut where the card ends, beside the icon.
  aprsState.callsign = "OBJECT-NAMED-AT-LENGTH-FOR-THE-CARD-EDGE";
  aprsState.sourceCallsign = "DL1QRL-9";
  drawLive();
  // The name keeps 34 characters and a trailing "~" to fill the 35 cells.
  const String cardName = "OBJECT-NAMED-AT-LENGTH-FOR-THE-CAR~";  // 35 cells of 18 px
  const int iconX = (720 - (35 * 18 + 57)) / 2 + 40;
  EXPECT_TRUE(frameShowsText(cardName, 4, 3, iconX + 57, 206, theme.good, theme.panel2));
  EXPECT_LE(iconX + 57 + 35 * 18, 745) << "inside the card's margin";
  keepFrame("aprs_pages_long_card_name");

  // A long call in the NEAREST list runs up to the detail, not over it.
  aprsState.callsign = aprsState.nearby[0].callsign = "DL1QRL-OBJECT-WITH-LONG-NAME";
  drawRadar();
  keepFrame("aprs_pages_long_call_row");
  const uint16_t even = mix565(theme.panel2, theme.accent, 0.06f);
  EXPECT_TRUE(frameShowsText("2.6km NE 12k", 2, 2, 737, 224, theme.warn, even));
  // 446 - 2 * 28 - 144 (the detail) - 12 (a gap) = 234 px: 18 cells and "~".
  EXPECT_TRUE(frameShowsText("DL1QRL-OBJECT-WITH~ ", 2, 0, 347, 226, theme.good, even));
}

// Each state replaces the radar with a message. No panel2 pixel may appear in the 264 px square
// from (35, 164), which covers the disc of radius 107 around (167, 296).
TEST_F(AprsPagesTest, RadarPageByState) {
  struct Case {
    const char* name;
    void (*arrange)();
    const char* text;
    int y;
    uint16_t colour;
  } cases[] = {
      {"fetching", [] { aprsState.fetchInProgress = true; }, "Fetching APRS area data...", 204, theme.subtext},
      {"nothing yet", [] {}, "No APRS stations in range yet", 196, theme.warn},
      {"the list's own error",
       [] {
         aprsState.nearbyValid = true;
         aprsState.nearbyError = "No APRS last-heard stations in range";
       },
       "No APRS last-heard stations in range", 196, theme.warn},
      {"centre gone since",
       [] {
         // Station data is present, but valid is false and the centre is cleared, so the page
         // reports the missing centre instead of drawing the list.
         withStation();
         aprsState.valid = false;
         cfg.aprsCenterLat = "";
       },
       "APRS area center not set", 196, theme.warn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetAprsState();
    cfg.aprsCenterLat = "52.52";
    c.arrange();
    drawRadar();
    EXPECT_TRUE(frameShowsText(c.text, 2, 0, 45, c.y, c.colour, theme.panel));
    EXPECT_EQ(countColorIn(35, 164, 264, 264, theme.panel2), 0) << "no radar";
  }
}

// With no range set, the page uses 50 km, as the heading and the 3/50km count show. Rows are 50 px
// apart (226, 276, 326) and alternate between the even and odd tints.
TEST_F(AprsPagesTest, RadarAndNearestList) {
  withStation();
  drawRadar();
  keepFrame("aprs_radar");
  EXPECT_TRUE(frameShowsText("Radius 50 km / center configured", 2, 0, 40, 128, theme.subtext, theme.panel));
  // The N label sits 12 px above the outer ring, at y 296 - 107 - 12 = 177. E sits 18 px right of
  // it, at x 292.
  EXPECT_TRUE(frameShowsText("N", 2, 4, 167, 296 - 107 - 12, theme.accent, theme.panel2));
  EXPECT_TRUE(frameShowsText("E", 2, 4, 167 + 107 + 18, 296, theme.subtext, theme.panel2));
  EXPECT_TRUE(pixelIs(167 + 107, 296, mix565(theme.border, theme.accent, 0.35f))) << "the outer ring";
  EXPECT_TRUE(frameShowsText("NEAREST", 2, 0, 339, 178, theme.accent, theme.panel2));
  EXPECT_TRUE(frameShowsText("3/50km", 2, 2, 745, 178, theme.subtext, theme.panel2));
  const uint16_t even = mix565(theme.panel2, theme.accent, 0.06f);
  const uint16_t odd = mix565(theme.panel2, theme.bg, 0.18f);
  EXPECT_TRUE(frameShowsText("DL1QRL", 2, 0, 347, 226, theme.good, even)) << "the looked-up station";
  EXPECT_TRUE(frameShowsText("2.6km NE 12k", 2, 2, 737, 224, theme.warn, even));
  EXPECT_TRUE(frameShowsText("DM5QRL", 2, 0, 347, 276, theme.accent, odd));
  // 9.96 km is below 10, so it keeps one decimal and rounds to 10.0. 19.3 km is shown whole as 19.
  // DM5QRL's 0.9 km/h adds no speed, and DB0QRL's speed is not valid.
  EXPECT_TRUE(frameShowsText("10.0km NE", 2, 2, 737, 274, theme.warn, odd))
      << "below 10 km, one decimal; 0.9 km/h is no speed";
  EXPECT_TRUE(frameShowsText("19km SW", 2, 2, 737, 324, theme.warn, even));
  // The nearest dot (radius 8) is ringed in good as the looked-up station.
  const float b = aprsBearingDeg(52.52f, 13.405f, 52.531f, 13.439f) * 0.017453292f;
  const int px = 167 + static_cast<int>(lroundf(sinf(b) * (2.6f / 50) * 107));
  const int py = 296 - static_cast<int>(lroundf(cosf(b) * (2.6f / 50) * 107));
  EXPECT_TRUE(pixelIs(px, py, theme.good));
  EXPECT_TRUE(pixelIs(px + 12, py, theme.good)) << "the ring";
}

// The PNGs are written for every expected path first, so each lookup below finds its file. Leading
// and trailing text around the two symbol characters is ignored (" /> x" resolves like "/>").
// Empty, one-character, space and 0x7f symbols give no path.
TEST_F(AprsPagesTest, IconFilesAndTheMarker) {
  const struct {
    const char* symbol;
    const char* path;
  } cases[] = {
      {"/>", "/aprs/131.png"}, {"\\>", "/aprs/137.png"}, {"/-", "/aprs/120.png"}, {"/!", "/aprs/00.png"},
      {"\\~", "/aprs/1311.png"}, {"D&", "/aprs/56.png"}, {" /> x", "/aprs/131.png"},
      {"/,", "/aprs/110.png"}, {"\\b", "/aprs/110.png"},  // two symbols share one name
      {"", ""}, {"/", ""}, {"/ ", ""}, {"/\x7f", ""},
  };
  for (const auto& c : cases) {
    // Each PNG is solid red, 24 px square. Two cases share one path, so that file is written
    // twice.
    if (*c.path) writeHostFile(std::string("sdcard") + c.path, makeSolidPng(24, 24, 255, 0, 0));
  }
  for (const auto& c : cases) EXPECT_EQ(aprsIconPath(c.symbol), c.path) << "'" << c.symbol << "'";
  EXPECT_EQ(aprsIconPath("/#"), "") << "no such file";

  tft.fillScreen(kUntouched);
  // A found icon is drawn and reported as true. 0xF800 is pure red in RGB565, matching the solid
  // PNG.
  EXPECT_TRUE(drawAprsIcon("/>", 100, 100, theme.panel2));
  EXPECT_TRUE(pixelIs(110, 110, 0xF800));
  // Without a file, the call returns false but still draws the fallback marker: accent at its
  // centre and border 10 px to the left.
  EXPECT_FALSE(drawAprsIcon("/#", 200, 100, theme.panel2));
  EXPECT_TRUE(pixelIs(216, 116, theme.accent));
  EXPECT_TRUE(pixelIs(206, 116, theme.border));
  writeHostFile("sdcard/aprs/21.png", makeSolidPng(48, 48, 255, 0, 0));  // "/3": too large
  // A 48 px icon is refused outright: the call returns false and draws no marker either, so the
  // whole 48 by 48 box keeps kUntouched.
  EXPECT_FALSE(drawAprsIcon("/3", 300, 100, theme.panel2));
  EXPECT_EQ(countColorIn(300, 100, 48, 48, kUntouched), 48 * 48) << "neither the icon nor a marker";
}

// The body is one "Label: value" line per known field, in a fixed order. The distance comes from
// the record's distanceKm plus a compass direction. Altitude 35.4 is shown rounded to 35 m, and a
// status equal to the comment appears only once, as Message.
TEST_F(AprsPagesTest, PopupBodyLines) {
  withStation();
  AprsNearbyRecord r = aprsState.nearby[0];
  r.lastSeenText = "2024-05-01 12:05:00";
  r.courseValid = true;
  r.courseDeg = 270;
  r.altitudeValid = true;
  r.altitudeM = 35.4f;
  r.speedKmh = 45;
  r.status = "Comment of DL1QRL";
  r.path = "WIDE1-1";
  EXPECT_EQ(aprsInfoPopupBodyText(r),
            "Callsign: DL1QRL\nLast heard: 2024-05-01 12:05:00\nDistance: 2.6 km NE\n"
            "Position: 52.53100, 13.43900\nSpeed: 45 km/h\nCourse: 270 deg\nAltitude: 35 m\n"
            "Message: Comment of DL1QRL\nPath: WIDE1-1")
      << "a status equal to the comment shows once";
  // A status that differs from the comment gets its own Status line. Latitude and longitude both 0
  // drop the Position line. 4.25 km/h keeps one decimal.
  r.status = "On the road";
  r.lat = 0;
  r.lng = 0;
  r.speedKmh = 4.25f;
  EXPECT_NE(aprsInfoPopupBodyText(r).indexOf("Status: On the road"), -1);
  EXPECT_EQ(aprsInfoPopupBodyText(r).indexOf("Position"), -1) << "0, 0 is no position";
  EXPECT_NE(aprsInfoPopupBodyText(r).indexOf("Speed: 4.2 km/h"), -1);
  cfg.aprsCenterLat = "";
  // With no centre, the empty record has no line at all and gets the fallback sentence.
  aprsState.valid = false;  // no centre at all, so no distance either
  EXPECT_EQ(aprsInfoPopupBodyText(AprsNearbyRecord()), "No detailed APRS text was provided.");
}

// Taps at x 331 and in the gap at y 262 between rows 226 and 276 open nothing. The tap at (752,
// 264) lands on the second row and selects DM5QRL by call.
TEST_F(AprsPagesTest, PopupPagesThroughItsLines) {
  withStation();
  currentPage = PAGE_LAST;
  EXPECT_FALSE(tryOpenAprsRadarStationPopup(331, 230)) << "left of the rows";
  EXPECT_FALSE(tryOpenAprsRadarStationPopup(400, 262)) << "between two rows";
  ASSERT_TRUE(tryOpenAprsRadarStationPopup(752, 264));
  EXPECT_EQ(selectedAprsNearbyCall, "DM5QRL");
  // These fields are set after opening. They still show because each draw looks the record up
  // again through selectedAprsNearbyCall.
  aprsState.nearby[1].path = "WIDE1-1,WIDE2-1";
  aprsState.nearby[1].lastSeenText = "2024-05-01 11:59:00";

  struct Step {
    int tapX, tapY;  // < 0: no tap, just the first draw
    int scroll;
    const char* indicator;
  } steps[] = {
      {-1, -1, 0, "1/3"}, {637, 390, 3, "2/3"}, {637, 390, 4, "2/3"}, {637, 390, 4, "2/3"},
      {400, 200, 1, "1/3"},  // upper half of the text: a page back
      {400, 300, 4, "2/3"},  // lower half: a page on
      {161, 390, 1, "1/3"},
  };
  // The page is redrawn under the popup on each step, because the popup is an overlay. The
  // indicator readings fit scroll / 3 + 1 out of ceil(7 / 3) = 3 pages. NEXT clamps at the maximum
  // of 4, and PREV from 4 goes back to 1.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.scroll);
    if (s.tapX >= 0) {
      EXPECT_TRUE(handleAprsCommentPopupTap(s.tapX, s.tapY));
    }
    tft.fillScreen(kUntouched);
    drawAprsHeardPage();
    drawAprsCommentPopup();
    EXPECT_EQ(aprsInfoPopupScrollLines, s.scroll);
    EXPECT_EQ(aprsInfoPopupMaxScrollLines, 4) << "seven lines, three to a page";
    EXPECT_TRUE(frameShowsText(s.indicator, 2, 0, 70, 322, theme.accent, theme.panel));
  }
  keepFrame("aprs_popup");
  EXPECT_TRUE(frameShowsText("APRS INFO", 2, 0, 50, 66, theme.accent, theme.panel2));
  EXPECT_TRUE(frameShowsText("DM5QRL", 2, 0, 50, 106, theme.warn, theme.panel2)) << "no symbol, no icon";
  EXPECT_TRUE(frameShowsText("APRS radar station / 2024-05-01 11:59:00", 2, 0, 50, 140, theme.subtext,
                             theme.panel2));
  EXPECT_TRUE(frameShowsText("CLOSE", 2, 4, 399, 391, theme.text, theme.panel));

  // A tap outside the popup is still consumed and returned as true, so it cannot reach the page
  // beneath, which stays covered.
  EXPECT_TRUE(handleAprsCommentPopupTap(10, 10)) << "outside the popup: taken, nothing happens";
  EXPECT_TRUE(aprsCommentPopupOpen);
  // CLOSE shuts the popup and clears the selection. After that, taps are no longer consumed.
  EXPECT_TRUE(handleAprsCommentPopupTap(399, 390));
  EXPECT_FALSE(aprsCommentPopupOpen);
  EXPECT_EQ(selectedAprsNearbyCall, "");
  EXPECT_FALSE(handleAprsCommentPopupTap(399, 390)) << "closed, the tap goes elsewhere";
}

// An empty selection makes the popup show the looked-up station from aprsState. A station with a
// symbol starts its name at x 100 rather than 50.
TEST_F(AprsPagesTest, ShortPopupHasNoPagesAndTheLookedUpStation) {
  withStation();
  aprsCommentPopupOpen = true;
  selectedAprsNearbyCall = "";
  aprsState.comment = "";
  tft.fillScreen(kUntouched);
  drawAprsCommentPopup();
  EXPECT_TRUE(frameShowsText("DL1QRL", 2, 0, 100, 106, theme.warn, theme.panel2)) << "beside its icon";
  EXPECT_TRUE(frameShowsText("Current station APRS data / 2024-05-01 12:05:00", 2, 0, 50, 140, theme.subtext,
                             theme.panel2));
  EXPECT_GT(aprsInfoPopupMaxScrollLines, 0);

  // With speed, course, altitude, last-heard and centre gone, the body fits one page. The
  // indicator disappears, PREV and NEXT are drawn in the inactive tint, and NEXT is consumed but
  // leaves the scroll at 0.
  aprsState.speedValid = aprsState.courseValid = aprsState.altitudeValid = false;
  aprsState.lastSeenText = "";
  cfg.aprsCenterLat = "";
  tft.fillScreen(kUntouched);
  drawAprsCommentPopup();
  EXPECT_EQ(aprsInfoPopupMaxScrollLines, 0) << "call, distance and position fit one page";
  EXPECT_EQ(countColorIn(70, 322, 145, 28, theme.accent), 0) << "no page indicator";
  const uint16_t inactive = mix565(theme.panel, theme.subtext, 0.08f);
  EXPECT_TRUE(frameShowsText("PREV", 2, 4, 161, 391, theme.subtext, inactive));
  EXPECT_TRUE(frameShowsText("NEXT", 2, 4, 637, 391, theme.subtext, inactive));
  EXPECT_TRUE(handleAprsCommentPopupTap(637, 390));
  EXPECT_EQ(aprsInfoPopupScrollLines, 0);

  // Drawing with no valid station closes the popup instead of drawing it.
  aprsState.valid = false;
  drawAprsCommentPopup();
  EXPECT_FALSE(aprsCommentPopupOpen) << "no station left to show";
}

// Runs the same page checks against a fixture server, which answers the APRS lookups with canned
// JSON files.
class AprsPopupPollTest : public DashboardServerTest<AprsPagesTest> {
protected:
  void SetUp() override {
    // The previous environment value is kept, with an empty string when unset, so TearDown can put
    // it back.
    savedBase_ = getenv("QUORREL_DESKTOP_APRS_API_BASE") ? getenv("QUORREL_DESKTOP_APRS_API_BASE") : "";
    DashboardServerTest::SetUp();
    // If the server fixture failed, server_ is not usable, so the environment and centre are left
    // untouched.
    if (HasFatalFailure()) return;
    setenv("QUORREL_DESKTOP_APRS_API_BASE", ("http://" + server_->host()).c_str(), 1);
    cfg.aprsCenterLat = "52.0";
    cfg.aprsCenterLon = "13.0";
  }
  void TearDown() override {
    setenv("QUORREL_DESKTOP_APRS_API_BASE", savedBase_.c_str(), 1);
    AprsPagesTest::TearDown();
  }
  // Serves the named reply for /api/get, clears the last-attempt time, and runs a forced lookup to
  // completion, returning whether it succeeded.
  static bool lookUp(const char* file) {
    EXPECT_TRUE(server_->serve("/api/get", std::string("services/aprs/") + file));
    aprsState.lastAttemptMillis = 0;
    return quiet([] { return lookupAprsUntilDone(true); });
  }
  std::string savedBase_;
};

// Each failing reply leaves the card waiting and the error naming the retry delay. One minute and
// 1 ms later, a lookup that is not forced still fails, and the delay counts down by one minute.
TEST_F(AprsPopupPollTest, BothPagesSayWhyTheLookupBacksOff) {
  const struct {
    const char* file;
    const char* first;  // right after the reply
    const char* later;  // a minute on, still backing off
  } cases[] = {
      {"fail_wrong_key.json", "APRS: authentication failed: wrong API key; retry in 5 min",
       "APRS: authentication failed: wrong API key; retry in 4 min"},
      {"empty_entries.json", "APRS: DL1QRL-9 not found; retry in 5 min", "APRS: DL1QRL-9 not found; retry in 4 min"},
      {"ratelimit.json", "APRS rate limited; retry in 60 min", "APRS rate limited; retry in 59 min"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    resetAprsState();
    EXPECT_FALSE(lookUp(c.file));
    drawLive();
    EXPECT_TRUE(frameShowsText("Waiting for next APRS poll", 2, 0, 45, 280, theme.subtext, theme.panel));
    EXPECT_TRUE(frameShowsText(c.first, 2, 0, 45, 328, theme.bad, theme.panel));

    testClockAdvance(60001);
    EXPECT_FALSE(quiet([] { return lookupAprsUntilDone(false); }));
    drawLive();
    keepFrame("aprs_pages_backoff_live");
    EXPECT_TRUE(frameShowsText(c.later, 2, 0, 45, 328, theme.bad, theme.panel));
    drawRadar();
    keepFrame("aprs_pages_backoff_radar");
    EXPECT_TRUE(frameShowsText("No APRS stations in range yet", 2, 0, 45, 196, theme.warn, theme.panel));
    EXPECT_TRUE(frameShowsText(c.later, 2, 0, 45, 284, theme.bad, theme.panel));
    // drawRadar left the page at PAGE_LAST, and drawLive does not change currentPage, so the next
    // case needs it set back.
    currentPage = PAGE_LIVE;
  }
}

// The centre is moved next to the reply's stations. Worked numbers: 8 cells of 18 px plus 57 px
// for the icon is 201 px, so iconX is (720 - 201) / 2 + 40 = 299, and the name starts at 356.
TEST_F(AprsPopupPollTest, AMobileAndItsHomeStationAreTwoRows) {
  cfg.aprsCenterLat = "62.89";
  cfg.aprsCenterLon = "27.66";
  liveRecord = heard("OH7ABC-9");
  ASSERT_TRUE(lookUp("ssid_mobile_and_home.json"));
  drawLive();
  keepFrame("aprs_pages_ssid_live");
  const int iconX = (720 - (8 * 18 + 57)) / 2 + 40;
  EXPECT_TRUE(frameShowsText("OH7ABC-9", 4, 3, iconX + 57, 206, theme.good, theme.panel2))
      << "the looked-up call's station, under its own name";
  EXPECT_TRUE(frameShowsText("Data source: APRS location service / 50km area / 2 heard", 2, 0, 45, 145,
                             theme.subtext, theme.panel));

  drawRadar();
  keepFrame("aprs_pages_ssid_radar");
  const uint16_t even = mix565(theme.panel2, theme.accent, 0.06f);
  const uint16_t odd = mix565(theme.panel2, theme.bg, 0.18f);
  EXPECT_TRUE(frameShowsText("OH7ABC-9", 2, 0, 347, 226, theme.good, even)) << "the looked-up station";
  EXPECT_TRUE(frameShowsText("OH7ABC ", 2, 0, 347, 276, theme.accent, odd)) << "its home station, apart";

  // y 270 falls in the second row, the home station without the -9 suffix, so the popup holds a
  // different record from the mobile's.
  ASSERT_TRUE(tryOpenAprsRadarStationPopup(400, 270));
  EXPECT_EQ(selectedAprsNearbyCall, "OH7ABC");
  drawAprsCommentPopup();
  keepFrame("aprs_pages_ssid_popup");
  EXPECT_TRUE(frameShowsText("OH7ABC ", 2, 0, 100, 106, theme.warn, theme.panel2));
  AprsNearbyRecord shown;
  ASSERT_TRUE(aprsPopupGetRecord(shown));
  EXPECT_EQ(shown.comment, "Home station");
}

// The popup is tied to a call, not a row. After a reply moves DL2NB from the second row to the
// first, redrawCurrentPage still shows DL2NB with the new reply's last-heard time.
TEST_F(AprsPopupPollTest, PopupKeepsItsStationWhenAPollReordersTheList) {
  ASSERT_TRUE(lookUp("thirteen_in_range.json"));
  currentPage = PAGE_LAST;
  ASSERT_TRUE(tryOpenAprsRadarStationPopup(400, 270));  // the second row
  EXPECT_EQ(selectedAprsNearbyCall, "DL2NB");

  // The next reply puts the station first; the popup still shows it.
  ASSERT_TRUE(lookUp("area_moved.json"));
  ASSERT_EQ(aprsState.nearby[0].callsign, "DL2NB");
  EXPECT_TRUE(aprsCommentPopupOpen);
  tft.fillScreen(kUntouched);
  redrawCurrentPage(true);
  EXPECT_TRUE(frameShowsText("DL2NB", 2, 0, 100, 106, theme.warn, theme.panel2));
  EXPECT_TRUE(frameShowsText("APRS radar station / 2024-05-01 12:13:22", 2, 0, 50, 140, theme.subtext,
                             theme.panel2));

  // A reply without it closes the popup and says why.
  ASSERT_TRUE(lookUp("ok_two_entries.json"));
  EXPECT_FALSE(aprsCommentPopupOpen);
  EXPECT_EQ(selectedAprsNearbyCall, "");
  EXPECT_EQ(footerText, "APRS station DL2NB left the area list");
}

}  // namespace
