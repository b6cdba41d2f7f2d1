// The ADS-B tracker page, the radar page and the airline logos.
#include "adsb_pages.h"

#include "sources/watch/adsb_parse.h"
#include "sources/watch/adsb_source.h"
#include "sources/watch/airline_codes.h"
#include "sources/watch/geodesy.h"
#include "sources/watch/watch_age.h"
#include "state/canonical_values.h"
#include "state/globals.h"
#include "state/text_helpers.h"
#include "state/theme_palette.h"
#include "ui/chrome.h"
#include "ui/flags.h"
#include "ui/watch/radar_face.h"
#include "ui/watch/weather_pages.h"
#include "ui/widgets.h"

namespace {

// Sets datum, font and colours on the shared tft, draws the text (fitted to fitWidth only when
// that is positive), then puts the datum back to 0 so later drawing starts from the top-left
// again. Datum 2 anchors the text's right end at x, and datum 4 centres it on x and y.
void drawText(const String& text, int x, int y, uint8_t font, uint16_t fg, uint16_t bg, int fitWidth = 0,
              uint8_t datum = 0) {
  tft.setTextDatum(datum);
  tft.setTextFont(font);
  tft.setTextColor(fg, bg);
  tft.drawString(fitWidth > 0 ? fitTextInCurrentFont(text, fitWidth) : text, x, y);
  tft.setTextDatum(0);
}

// The label stands one pixel right of the button's centre.
void drawRefreshButton() {
  const UiRect& button = ADSB_REFRESH_BUTTON;
  fillSoftPanel(button.x, button.y, button.w, button.h, theme.panel2, theme.border, 7);
  drawText("REFRESH", button.centerX() + 1, button.centerY(), adsbSmallTextFont(), theme.text, theme.panel2, 0, 4);
}

// The configured range as a whole number; the unsigned cast drops any fraction.
String rangeText() { return String(static_cast<unsigned>(cfg.adsbRangeKm)); }

// "7.4" + unit + "NE": one decimal below 10 km, none from there on.
String distanceText(const AdsbAircraftRecord& r, float centerLat, float centerLon, const char* unit) {
  return String(r.distanceKm, r.distanceKm < 10.0f ? 1 : 0) + unit +
         aprsCompassPoint(aprsBearingDeg(centerLat, centerLon, r.lat, r.lon));
}

// Fills the tracker page's lower card from aircraft[0], the first entry of the source's list. With
// the 64-pixel logo edge, the text starts at x 149 and is fitted to max(175, 341) = 341 pixels, or
// 416 for the distance line. Altitude and speed are right-aligned at x 740.
void drawNearestAircraft(float centerLat, float centerLon) {
  const AdsbAircraftRecord& rec = adsbState.aircraft[0];
  fillSoftPanel(40, 272, 720, 156, theme.panel2, theme.border, 10);
  const int logo = min(responsiveAdsbLogoSize(), 132);
  // Without a stored logo that fits, the aircraft symbol is drawn in the middle of the logo box
  // instead, pointing up when no track is known.
  if (!drawAdsbAirlineLogo(rec, 60, 318, logo, logo, theme.panel2))
    drawAdsbAircraftGlyph(60 + logo / 2, 318 + logo / 2, 14, rec.trackValid ? rec.trackDeg : 0, theme.good,
                          theme.panel2);
  const int textX = 60 + logo + 25;
  const int textW = max(175, 490 - textX);
  drawText(adsbRecordName(rec), textX, 292, 4, theme.good, theme.panel2, textW);
  drawText(distanceText(rec, centerLat, centerLon, " km "), textX, 372, 2, theme.text, theme.panel2, textW + 75);
  drawText(adsbAltitudeText(rec), 740, 296, adsbSmallTextFont(), theme.warn, theme.panel2, 235, 2);
  const String track = rec.trackValid ? String(rec.trackDeg) + "deg" : String("trk -");
  drawText(adsbSpeedText(rec) + " " + track, 740, 348, adsbSmallTextFont(), theme.subtext, theme.panel2, 290, 2);
}

}  // namespace

uint8_t adsbSmallTextFont() { return watchUiHintFont(); }

namespace {

// The last poll ended without aircraft data: no answer, an error status or
// an unreadable reply (an empty sky is no failure).
bool adsbPollFailed() {
  // A failure needs a finished attempt, so nothing may be running and lastAttemptMillis must be
  // set. That attempt must then have a status other than 200 or a reply not marked valid. Before
  // the first poll, and while a poll runs, this is never true.
  return !adsbState.fetchInProgress && adsbState.lastAttemptMillis != 0 &&
         (adsbState.lastHttpCode != 200 || !adsbState.valid);
}

// The colour of the error line: the failure colour for a failure.
uint16_t adsbErrorColor() { return adsbPollFailed() ? watchFailureColor() : theme.warn; }

}  // namespace

String adsbLastUpdatedText() {
  return watchLastUpdatedText(adsbState.fetchInProgress, adsbState.lastSuccessMillis, adsbState.lastAttemptMillis,
                              adsbState.lastHttpCode);
}

String adsbAltitudeText(const AdsbAircraftRecord& r) {
  if (!r.altitudeValid) return "ALT -";
  return r.altitudeFt > 0 ? String(r.altitudeFt) + "ft" : String("GROUND");
}

String adsbSpeedText(const AdsbAircraftRecord& r) {
  return r.speedValid ? String(r.speedKt, 0) + "kt" : String("SPD -");
}

void drawAdsbAircraftGlyph(int cx, int cy, int size, int headingDeg, uint16_t color, uint16_t bg) {
  // The size has a floor of 4 so the parts stay visible. The heading is turned into radians for
  // sinf and cosf.
  const int s = max(4, size);
  const float a = static_cast<float>(headingDeg) * 0.017453292f;
  const float sa = sinf(a);
  const float ca = cosf(a);
  auto near = [](float v) { return static_cast<int>(lroundf(v)); };
  // Screen y grows downward, hence the minus on the nose's y. Example: heading 90 gives sa 1 and
  // ca 0, so the nose lies s pixels right of the centre and the tail 0.65 s to the left.
  const int noseX = cx + near(sa * s);
  const int noseY = cy - near(ca * s);
  const int tailX = cx - near(s * sa * 0.65f);
  const int tailY = cy + near(s * ca * 0.65f);
  // The wing half-vector is the nose direction turned by 90 degrees, scaled like the tail. At
  // heading 90 it is vertical.
  const int wingX = near(s * ca * 0.65f);
  const int wingY = near(s * sa * 0.65f);
  // The background disc first blanks what lies under the symbol, such as radar rings, so the lines
  // stand out.
  tft.fillCircle(cx, cy, max(2, s / 2), bg);
  tft.drawLine(tailX, tailY, noseX, noseY, color);
  tft.drawLine(cx + wingX, cy + wingY, cx - wingX, cy - wingY, color);
  tft.fillCircle(noseX, noseY, max(1, s / 4), color);
}

void drawAdsbMetricCard(int x, int y, int w, int h, const String& label, const String& value, uint16_t valueColor) {
  fillSoftPanel(x, y, w, h, theme.panel2, theme.border, 9);
  drawText(label, x + w / 2, y + 24, adsbSmallTextFont(), theme.subtext, theme.panel2, w - 25, 4);
  drawText(value, x + w / 2, y + h - 30, 2, valueColor, theme.panel2, w - 25, 4);
}

void drawAdsbRadarCompass(int x, int y, int w, int h, float centerLat, float centerLon) {
  RadarFace face;
  // Nothing is plotted when drawRadarFace reports failure; otherwise face holds the geometry that
  // radarTargetPoint maps into.
  if (!drawRadarFace(x, y, w, h, 3, adsbSmallTextFont(), face)) return;
  // aircraftCount is clamped to the array size before indexing.
  const int count = min(ADSB_AIRCRAFT_MAX, static_cast<int>(adsbState.aircraftCount));
  for (int i = 0; i < count; ++i) {
    const AdsbAircraftRecord& a = adsbState.aircraft[i];
    if (!a.valid) continue;
    const float bearing = aprsBearingDeg(centerLat, centerLon, a.lat, a.lon);
    int px = 0;
    int py = 0;
    // Aircraft that radarTargetPoint gives no point for are left off.
    if (!radarTargetPoint(face, bearing, a.distanceKm, cfg.adsbRangeKm, px, py)) continue;
    // Index 0 gets the good colour, as in the list's first row, and indices 1 to 3 the accent
    // colour. The rest are drawn in warn.
    const uint16_t colour = i == 0 ? theme.good : i < 4 ? theme.accent : theme.warn;
    // Without a track the symbol points away from the centre.
    const int heading = a.trackValid ? a.trackDeg : static_cast<int>(bearing);
    drawAdsbAircraftGlyph(px, py, i == 0 ? 12 : 10, heading, colour, theme.panel2);
  }
}

void drawAdsbAircraftList(int x, int y, int w, int h, float centerLat, float centerLon) {
  fillSoftPanel(x, y, w, h, theme.panel2, theme.border, 9);
  drawText("NEAREST", x + 20, y + 14, adsbSmallTextFont(), theme.accent, theme.panel2);
  drawText(String(static_cast<unsigned>(adsbState.aircraftCount)) + "/" + rangeText() + "km", x + w - 20, y + 14,
           adsbSmallTextFont(), theme.subtext, theme.panel2, 0, 2);
  constexpr int kRowH = 48;
  constexpr int kRowStep = kRowH + 6;
  // Counts the rows that fit below the 50-pixel header at 54 pixels each: at least 1, at most 4,
  // and no more than the listed aircraft. The radar page passes h 264, giving (264 - 56) / 54 = 3
  // rows. adsb_popup.cpp repeats this formula and these row positions for hit-testing, so both
  // files must change together.
  const int rows = min(min(max(1, (h - 56) / kRowStep), 4), static_cast<int>(adsbState.aircraftCount));
  for (int i = 0; i < rows; ++i) {
    const AdsbAircraftRecord& rec = adsbState.aircraft[i];
    const int top = y + 50 + kRowStep * i;
    // Alternating row tints, even rows toward the accent colour and odd rows toward the
    // background.
    const uint16_t fill =
        i % 2 == 0 ? mix565(theme.panel2, theme.accent, 0.06f) : mix565(theme.panel2, theme.bg, 0.18f);
    fillSoftPanel(x + 13, top, w - 25, kRowH, fill, theme.border, 6);
    int nameX = x + 28;
    int nameW = max(30, w - 195);
    // Logos are tried only in lists wider than 324 pixels. The radar page's 446-pixel list
    // qualifies, and its box is min(40, 64) = 40, so drawAdsbAirlineLogo gets false for its size
    // flag.
    if (w > 324) {
      const int box = min(kRowH - 8, responsiveAdsbLogoSize());
      if (drawAdsbAirlineLogo(rec, x + 25, top + 4, box, box, fill)) {
        // Only a logo that was actually drawn moves the name right and narrows it by 98 pixels.
        nameX = x + 25 + box + 18;
        nameW = max(30, w - 293);
      }
    }
    drawText(adsbRecordName(rec), nameX, top + 11, 2, i == 0 ? theme.good : theme.accent, fill, nameW);
    drawText(distanceText(rec, centerLat, centerLon, "km "), x + w - 28, top + 8, adsbSmallTextFont(), theme.warn,
             fill, 165, 2);
    drawText(adsbAltitudeText(rec) + " " + adsbSpeedText(rec), x + w - 28, top + 28, adsbSmallTextFont(),
             theme.subtext, fill, 230, 2);
  }
  tft.setTextDatum(0);
}

void drawAdsbLivePage() {
  drawTopTabs();
  fillSoftPanel(20, 72, 760, 368, theme.panel, theme.border, 12);
  drawText("ADSB TRACKER", 45, 92, 2, theme.accent, theme.panel);
  drawRefreshButton();
  // A blank host shows as "not set".
  const String host = trimSafe(cfg.adsbHost);
  drawText("dump1090 / " + (host.length() > 0 ? host : String("not set")) + " / " + rangeText() + "km", 45, 130,
           adsbSmallTextFont(), theme.subtext, theme.panel, 490);

  float lat = 0;
  float lon = 0;
  // The states exclude each other: the feature is off, there is no centre
  // (adsbConfiguredAreaCenter fills lat and lon only on success), or the live cards are shown.
  if (!adsbFeatureEnabled()) {
    drawText("Enable ADSB in Web UI", 45, 192, 2, theme.warn, theme.panel);
    drawText("Application > ADSB", 45, 232, adsbSmallTextFont(), theme.subtext, theme.panel);
  } else if (!adsbConfiguredAreaCenter(lat, lon)) {
    drawText("ADSB center not set", 45, 192, 2, theme.warn, theme.panel);
    drawText("Set ADSB center lat/lon or Weather/APRS location", 45, 236, adsbSmallTextFont(), theme.subtext,
             theme.panel, 690);
  } else {
    drawAdsbMetricCard(40, 164, 170, 88, "AIR", String(static_cast<unsigned>(adsbState.totalAircraft)), theme.text);
    drawAdsbMetricCard(225, 164, 170, 88, "POS", String(static_cast<unsigned>(adsbState.positionAircraft)),
                       theme.text);
    drawAdsbMetricCard(410, 164, 170, 88, "NEAR", String(static_cast<unsigned>(adsbState.aircraftCount)), theme.good);
    // The UPD value uses the failure colour only when polls fail and none has ever succeeded.
    // After an earlier success it stays in warn.
    drawAdsbMetricCard(595, 164, 165, 88, "UPD", adsbLastUpdatedText(),
                       adsbPollFailed() && adsbState.lastSuccessMillis == 0 ? watchFailureColor() : theme.warn);
    // The fetch message shows only while no aircraft are held. During a refresh with valid
    // aircraft already listed, the previous nearest aircraft stays on screen.
    if (adsbState.fetchInProgress && adsbState.aircraftCount == 0) {
      drawText("Fetching ADSB aircraft...", 45, 296, 2, theme.subtext, theme.panel);
    } else if (!adsbState.valid || adsbState.aircraftCount == 0) {
      // A stored error text takes priority and is coloured by adsbErrorColor. Otherwise the
      // empty-sky placeholder is drawn in warn. The polled URL goes underneath.
      drawText(adsbState.error.length() > 0 ? adsbState.error : String("No aircraft in range yet"), 45, 292, 2,
               adsbState.error.length() > 0 ? adsbErrorColor() : theme.warn, theme.panel, 690);
      drawText("URL: " + adsbAircraftUrl(), 45, 336, adsbSmallTextFont(), theme.subtext, theme.panel, 690);
    } else {
      drawNearestAircraft(lat, lon);
    }
  }
  drawFooter();
}

void drawAdsbHeardPage() {
  drawTopTabs();
  fillSoftPanel(15, 72, 770, 368, theme.panel, theme.border, 12);
  drawText("ADSB RADAR", 40, 92, 2, theme.accent, theme.panel);
  drawRefreshButton();
  drawText("Radius " + rangeText() + " km / center " + adsbAreaCenterLabel(), 40, 128, adsbSmallTextFont(),
           theme.subtext, theme.panel, 490);

  float lat = 0;
  float lon = 0;
  if (!adsbFeatureEnabled()) {
    drawText("Enable ADSB in Web UI", 45, 204, 2, theme.warn, theme.panel);
  } else if (!adsbConfiguredAreaCenter(lat, lon)) {
    drawText("ADSB area center not set", 45, 196, 2, theme.warn, theme.panel);
    drawText("Set ADSB center or Weather/APRS lat/lon in Web UI", 45, 244, adsbSmallTextFont(), theme.subtext,
             theme.panel, 690);
  } else if (adsbState.fetchInProgress && adsbState.aircraftCount == 0) {
    drawText("Fetching ADSB aircraft...", 45, 204, 2, theme.subtext, theme.panel);
  } else if (!adsbState.valid || adsbState.aircraftCount == 0) {
    drawText(adsbState.error.length() > 0 ? adsbState.error : String("No aircraft in range yet"), 45, 196, 2,
             adsbState.error.length() > 0 ? adsbErrorColor() : theme.warn, theme.panel, 690);
    drawText("Updated " + adsbLastUpdatedText(), 45, 244, adsbSmallTextFont(), theme.subtext, theme.panel, 690);
  } else {
    // edge comes to 264, the content height, so boxY is 164 and the square radar fills the left of
    // the band from y 164 to 428.
    const int edge = min(264, 330);
    const int boxY = 164 + max(0, (264 - edge) / 2);
    fillSoftPanel(35, boxY, edge, edge, theme.panel2, mix565(theme.border, theme.accent, 0.32f), 10);
    drawAdsbRadarCompass(35, boxY, edge, edge, lat, lon);
    // listX is 319 and the list width is max(230, 446) = 446. kListX and kListW in adsb_popup.cpp
    // mirror these values.
    const int listX = edge + 55;
    drawAdsbAircraftList(listX, 164, max(230, 765 - listX), 264, lat, lon);
  }
  drawFooter();
}

// Evaluates to 64.
int responsiveAdsbLogoSize() { return constrain(64, 24, 64); }

bool drawAdsbAirlineLogo(const AdsbAircraftRecord& rec, int x, int y, int w, int h, uint16_t bg565) {
  if (w < 1 || h < 1) return false;
  // The size flag is true when the box's shorter side is at least 48 pixels. An empty path means
  // no logo is known.
  const String path = adsbAirlineLogoPath(rec, min(w, h) > 47);
  if (path.length() == 0) return false;
  int16_t pw = 0;
  int16_t ph = 0;
  // The PNG's size is read from the SD card first. The logo is refused when that read fails or
  // either side is zero.
  if (!flagPngDimensionsFromSD(path.c_str(), pw, ph) || pw < 1 || ph < 1) return false;
  // Logos are never scaled, so an image larger than the box on either side is refused.
  if (pw > w || ph > h) return false;
  // The image is centred by halving the spare room. Example: an 89-pixel box and a 64-pixel image
  // give offsets of 12.
  return drawPngFromSD(path.c_str(), x + (w - pw) / 2, y + (h - ph) / 2, pw, ph, bg565);
}
