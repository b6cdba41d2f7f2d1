// The APRS location page, the area radar page and the symbol icons.
#include "aprs_pages.h"

#include "sources/watch/aprs_source.h"
#include "sources/watch/geodesy.h"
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

// Icons are drawn in a 32 x 32 box; the fallback marker is centred in the same box.
constexpr int kIconSize = 32;

// Texts run from the panels' left margin to the same margin on the right.
constexpr int kLiveTextX = 45;
// 20 + 760 is the live panel's right edge; less the 25 px margin and the 45 px start, this gives
// 710 px.
constexpr int kLiveTextW = 20 + 760 - 25 - kLiveTextX;  // the location page's panel
constexpr int kRadarTextX = 45;
// 15 + 770 less 25 and 45 gives 715 px on the radar page.
constexpr int kRadarTextW = 15 + 770 - 25 - kRadarTextX;  // the radar page's panel
// The station card and the room its name has beside the icon, or centred.
constexpr int kCardX = 40;
constexpr int kCardW = 720;
constexpr int kCardMargin = 15;
constexpr int kCardIconX = kCardX + kCardMargin;
constexpr int kCardIconToName = 57;
// 40 + 720 - 15 - (55 + 57) = 648 px for a name beside the icon; kCardNameW gives 690 px when the
// name is centred alone.
constexpr int kCardNameWithIconW = kCardX + kCardW - kCardMargin - (kCardIconX + kCardIconToName);
constexpr int kCardNameW = kCardW - 2 * kCardMargin;
// The source line goes below REFRESH, where it has the panel's whole width.
constexpr int kSourceLineY = 145;

// The label stands one pixel right of the button's centre.
void drawRefreshButton() {
  // APRS_REFRESH_BUTTON is also the box that touch reads, so moving it moves both; the datum is
  // reset to 0 after the centred label.
  const UiRect& button = APRS_REFRESH_BUTTON;
  fillSoftPanel(button.x, button.y, button.w, button.h, theme.panel2, theme.border, 7);
  tft.setTextDatum(4);
  tft.setTextFont(aprsSmallTextFont());
  tft.setTextColor(theme.text, theme.panel2);
  tft.drawString("REFRESH", button.centerX() + 1, button.centerY());
  tft.setTextDatum(0);
}

// A fitWidth of 0 draws the text uncut, and any positive width cuts it to fit in the given font;
// the datum is set to 0 on each call so the text hangs from (x, y).
void drawText(const String& text, int x, int y, uint8_t font, uint16_t fg, uint16_t bg, int fitWidth = 0) {
  tft.setTextDatum(0);
  tft.setTextFont(font);
  tft.setTextColor(fg, bg);
  tft.drawString(fitWidth > 0 ? fitTextInCurrentFont(text, fitWidth) : text, x, y);
}

// The range as a whole number of km.
String rangeText() { return String(static_cast<unsigned>(cfg.aprsRangeKm)); }

// One decimal below 10 km, none from there on.
String distanceText(float km) { return String(km, km < 10.0f ? 1 : 0); }

// Matches only while aprsState is valid and its call sign is exactly equal.
bool isPrimaryStation(const AprsNearbyRecord& s) { return aprsState.valid && s.callsign == aprsState.callsign; }

// Each field shows "-" when unknown, e.g. "42 Km/h / 180 deg / ALT: -".
String moveText() {
  const String speed = aprsState.speedValid ? String(aprsState.speedKmh, 0) + " Km/h" : String("-");
  const String course = aprsState.courseValid ? String(aprsState.courseDeg) + " deg" : String("-");
  const String altitude = aprsState.altitudeValid ? String(aprsState.altitudeM, 0) + " m" : String("-");
  return speed + " / " + course + " / ALT: " + altitude;
}

// A theme.good card with an icon when there is data; otherwise a warn-coloured card with centred
// text. The card spans y 164 to 248.
void drawStationCard(const String& call, bool hasData) {
  const uint16_t colour = hasData ? theme.good : theme.warn;
  fillSoftPanel(kCardX, 164, kCardW, 84, theme.panel2, colour, 10);
  tft.setTextFont(4);
  tft.setTextColor(colour, theme.panel2);
  if (hasData) {
    // The icon and the name centred together.
    const String name = fitTextInCurrentFont(call, kCardNameWithIconW);
    // The pair's width is the name's width plus 57; with a name 200 px wide the icon goes at (720
    // - 257) / 2 + 40 = 271, and never left of 55 even for a long name.
    const int iconX =
        max(kCardIconX, (kCardW - (static_cast<int>(tft.textWidth(name)) + kCardIconToName)) / 2 + kCardX);
    drawAprsIcon(aprsState.symbol, iconX, 190, theme.panel2);
    // Font and colour are set again after the icon draw, so the name uses them whatever that call
    // left set; 206 is the icon's middle (190 + 32 / 2), so with datum 3 the name lines up with
    // it.
    tft.setTextFont(4);
    tft.setTextColor(colour, theme.panel2);
    tft.setTextDatum(3);
    tft.drawString(name, iconX + kCardIconToName, 206);
  } else {
    // Without data, the call (or "WAITING") is cut to 690 px and centred on the card at x 400.
    tft.setTextDatum(4);
    tft.drawString(fitTextInCurrentFont(call, kCardNameW), kCardX + kCardW / 2, 206);
  }
  tft.setTextDatum(0);
}

// Info rows sit at y 264 and 312, then the comment box at 364; the comment text falls back to the
// status, then the path, then a fixed line.
void drawStationDetails() {
  drawInfoRow(40, 264, 720, "COORD", String(aprsState.lat, 5) + ", " + String(aprsState.lng, 5), theme.panel,
              theme.panel2, theme.accent, theme.text);
  drawInfoRowSized(40, 312, 720, 125, "MOVE", moveText(), theme.panel, theme.panel2, theme.warn, theme.text);
  fillSoftPanel(40, 364, 720, 72, theme.panel2, theme.border, 8);
  drawText("COMMENT", 60, 376, aprsSmallTextFont(), theme.accent, theme.panel2);
  tft.setTextFont(2);
  tft.setTextColor(theme.text, theme.panel2);
  drawWrappedTextInCurrentFont(
      firstNonEmpty(aprsState.comment, aprsState.status, aprsState.path, "No APRS comment", "", ""), 200, 370,
      540, 2, 30);
}

}  // namespace

// Example: "/>" has code 62, so column (62 - 33) % 16 = 13 and row 29 / 16 = 1, giving
// "/aprs/131.png"; with any other table character the row becomes 7 and the path "/aprs/137.png".
String aprsIconPath(const String& symbol) {
  const String s = trimSafe(symbol);
  if (s.length() < 2) return String();
  const unsigned char code = static_cast<unsigned char>(s.charAt(1));
  // Only the printable codes 33..126 are accepted, which keeps the row within 0..5 before the
  // table offset.
  if (code < 33 || code > 126) return String();
  const int column = (code - 33) % 16;
  int row = (code - 33) / 16;
  if (s.charAt(0) != '/') row += 6;
  // Numbers only: nothing the station sent reaches the path itself.
  const String path = "/aprs/" + String(column) + String(row) + ".png";
  // Empty when the file is absent, which sends drawAprsIcon to its fallback.
  return storageExists(path) ? path : String();
}

bool drawAprsIcon(const String& symbol, int x, int y, uint16_t bg565) {
  const String path = aprsIconPath(symbol);
  if (path.length() > 0) return drawPngFromSD(path.c_str(), x, y, kIconSize, kIconSize, bg565);
  // Fallback: a filled disc of radius 10 in bg565 with a border ring and a 4 px accent dot at the
  // box centre.
  const int cx = x + kIconSize / 2;
  const int cy = y + kIconSize / 2;
  tft.fillCircle(cx, cy, 10, bg565);
  tft.drawCircle(cx, cy, 10, theme.border);
  tft.fillCircle(cx, cy, 4, theme.accent);
  return false;
}

// The body depends on whether APRS is enabled, whether the data belongs to the looked-up call, and
// whether that station lies within range of the area centre.
void drawAprsLivePage() {
  drawTopTabs();
  fillSoftPanel(20, 72, 760, 368, theme.panel, theme.border, 12);
  drawText("APRS LOCATION", 45, 92, 2, theme.accent, theme.panel);
  drawRefreshButton();
  String source = "Data source: APRS location service / " + rangeText() + "km area";
  // The heard count is added only when the nearby list is valid.
  if (aprsState.nearbyValid) source += " / " + String(static_cast<unsigned>(aprsState.nearbyCount)) + " heard";
  drawText(source, kLiveTextX, kSourceLineY, aprsSmallTextFont(), theme.subtext, theme.panel, kLiveTextW);

  // When disabled, the tabs, panel, REFRESH and source line are still drawn, followed only by the
  // hint and the footer.
  if (!aprsFeatureEnabled()) {
    drawText("Enable APRS in Web UI", 45, 192, 2, theme.warn, theme.panel);
    drawText("Application > APRS", 45, 232, aprsSmallTextFont(), theme.subtext, theme.panel);
    drawFooter();
    return;
  }

  const String call = aprsLookupCallsign();
  // Data counts only when a call sign is stored and aprsDataIsForCall accepts the looked-up call,
  // so data left from another call shows as waiting.
  bool hasData = aprsState.callsign.length() > 0 && aprsDataIsForCall(call);
  bool outside = false;
  float distance = 0;
  float lat = 0;
  float lon = 0;
  // The range check needs a configured centre; without one, data is shown whatever its distance. A
  // station beyond cfg.aprsRangeKm gets the outside message instead, e.g. "Distance 83 km / limit
  // 50 km".
  if (hasData && aprsConfiguredAreaCenter(lat, lon)) {
    distance = aprsDistanceKm(lat, lon, aprsState.lat, aprsState.lng);
    if (distance > static_cast<float>(cfg.aprsRangeKm)) {
      outside = true;
      hasData = false;
    }
  }
  // With data the card shows the stored call; otherwise it shows the looked-up call, or "WAITING"
  // when that is empty.
  const String shownCall = call.length() > 0 ? call : String("WAITING");
  drawStationCard(hasData ? aprsState.callsign : shownCall, hasData);

  if (hasData) {
    drawStationDetails();
  } else if (outside) {
    drawText("Station outside APRS area", 45, 280, 2, theme.subtext, theme.panel);
    drawText("Distance " + String(distance, 0) + " km / limit " + rangeText() + " km", kLiveTextX, 324,
             aprsSmallTextFont(), theme.subtext, theme.panel, kLiveTextW);
  } else {
    // The status line depends on the fetch state, with the last error below it in the failure
    // colour when there is one.
    drawText(aprsState.fetchInProgress ? "Fetching APRS location service ..." : "Waiting for next APRS poll", 45,
             280, 2, theme.subtext, theme.panel);
    if (aprsState.error.length() > 0)
      drawText(aprsState.error, kLiveTextX, 328, aprsSmallTextFont(), watchFailureColor(), theme.panel, kLiveTextW);
  }
  drawFooter();
}

// The branches are tried in order: disabled, fetching, no list or an empty one, no area centre,
// and only then the radar and list.
void drawAprsHeardPage() {
  drawTopTabs();
  fillSoftPanel(15, 72, 770, 368, theme.panel, theme.border, 12);
  drawText("APRS AREA RADAR", 40, 92, 2, theme.accent, theme.panel);
  drawText("Radius " + rangeText() + " km / center " + aprsAreaCenterLabel(), 40, 128, aprsSmallTextFont(),
           theme.subtext, theme.panel, 715);

  float lat = 0;
  float lon = 0;
  if (!aprsFeatureEnabled()) {
    drawText("Enable APRS in Web UI", 45, 204, 2, theme.warn, theme.panel);
  } else if (aprsState.fetchInProgress) {
    drawText("Fetching APRS area data...", 45, 204, 2, theme.subtext, theme.panel);
  } else if (!aprsState.nearbyValid || aprsState.nearbyCount == 0) {
    // The nearby list's own error when it has one, else a default line.
    drawText(aprsState.nearbyError.length() > 0 ? aprsState.nearbyError : String("No APRS stations in range yet"),
             kRadarTextX, 196, 2, theme.warn, theme.panel, kRadarTextW);
    drawText("Open APRS LIVE or tap refresh after heard calls appear", kRadarTextX, 244, aprsSmallTextFont(),
             theme.subtext, theme.panel, kRadarTextW);
    // Why no list comes, when a lookup failed or waits.
    if (aprsState.error.length() > 0)
      drawText(aprsState.error, kRadarTextX, 284, aprsSmallTextFont(), watchFailureColor(), theme.panel, kRadarTextW);
  } else if (!aprsConfiguredAreaCenter(lat, lon)) {
    drawText("APRS area center not set", 45, 196, 2, theme.warn, theme.panel);
    drawText("Set APRS center or weather lat/lon in Web UI", kRadarTextX, 244, aprsSmallTextFont(), theme.subtext,
             theme.panel, kRadarTextW);
  } else {
    // The radar is a 264 px square at (35, 164); the list starts 20 px to its right at x 319 and
    // is 446 px wide (765 - 319, at least 230), the geometry the station popup's row boxes copy.
    fillSoftPanel(35, 164, 264, 264, theme.panel2, mix565(theme.border, theme.accent, 0.32f), 10);
    drawAprsRadarCompass(35, 164, 264, 264, lat, lon);
    const int listX = 35 + 264 + 20;
    drawAprsRadarList(listX, 164, max(230, 765 - listX), 264, lat, lon);
  }
  drawFooter();
}

void drawAprsRadarCompass(int x, int y, int w, int h, float centerLat, float centerLon) {
  RadarFace face;
  // Nothing is plotted when the face cannot be drawn.
  if (!drawRadarFace(x, y, w, h, 2, aprsSmallTextFont(), face)) return;
  // Never reads past APRS_NEARBY_MAX, whatever nearbyCount says.
  const int count = min(APRS_NEARBY_MAX, static_cast<int>(aprsState.nearbyCount));
  for (int i = 0; i < count; ++i) {
    const AprsNearbyRecord& s = aprsState.nearby[i];
    if (!s.valid) continue;
    const float bearing = aprsBearingDeg(centerLat, centerLon, s.lat, s.lng);
    int px = 0;
    int py = 0;
    // Records for which radarTargetPoint gives no point are skipped.
    if (!radarTargetPoint(face, bearing, s.distanceKm, cfg.aprsRangeKm, px, py)) continue;
    // The first record gets an 8 px dot and the others 6 px. The primary station is theme.good
    // with an outer ring, the rest of the first three are accent, and the others warn; a bg disc
    // one pixel larger outlines each dot.
    const int dot = i == 0 ? 8 : 6;
    const bool primary = isPrimaryStation(s);
    const uint16_t colour = primary ? theme.good : i < 3 ? theme.accent : theme.warn;
    tft.fillCircle(px, py, dot + 1, theme.bg);
    tft.fillCircle(px, py, dot, colour);
    if (primary) tft.drawCircle(px, py, dot + 4, theme.good);
  }
}

void drawAprsRadarList(int x, int y, int w, int h, float centerLat, float centerLon) {
  fillSoftPanel(x, y, w, h, theme.panel2, theme.border, 9);
  drawText("NEAREST", x + 20, y + 14, aprsSmallTextFont(), theme.accent, theme.panel2);
  tft.setTextDatum(2);
  tft.setTextColor(theme.subtext, theme.panel2);
  // Datum 2 with x + w - 20 places the heard count and range at the box's right margin.
  tft.drawString(String(static_cast<unsigned>(aprsState.nearbyCount)) + "/" + rangeText() + "km", x + w - 20,
                 y + 14);

  // The row count is (h - 56) / 50, at least 1, at most 4, and never more than the stations heard;
  // with h 264 that is 208 / 50 = 4, giving rows at y + 50, + 100, + 150 and + 200, each 44 high.
  const int rows = min(min(max(1, (h - 56) / 50), 4), static_cast<int>(aprsState.nearbyCount));
  for (int i = 0; i < rows; ++i) {
    const AprsNearbyRecord& s = aprsState.nearby[i];
    const int rowY = y + 50 + 50 * i;
    const uint16_t fill =
        i % 2 == 0 ? mix565(theme.panel2, theme.accent, 0.06f) : mix565(theme.panel2, theme.bg, 0.18f);
    fillSoftPanel(x + 13, rowY, w - 25, 44, fill, theme.border, 6);
    // Example detail: "3.4km NE 25k", where the speed appears only when valid and at least 1 km/h;
    // it is cut to 165 px and drawn 28 px from the box's right edge.
    String detail = distanceText(s.distanceKm) + "km " +
                    aprsCompassPoint(aprsBearingDeg(centerLat, centerLon, s.lat, s.lng));
    if (s.speedValid && s.speedKmh >= 1.0f) detail += " " + String(s.speedKmh, 0) + "k";
    tft.setTextFont(aprsSmallTextFont());
    detail = fitTextInCurrentFont(detail, 165);
    const int detailW = tft.textWidth(detail);
    tft.setTextDatum(2);
    tft.setTextColor(theme.warn, fill);
    tft.drawString(detail, x + w - 28, rowY + 10);
    // The call takes the row up to a gap before the detail.
    tft.setTextFont(2);
    // The call gets the rest of the row: the width less both 28 px insets, the detail and one
    // space, and at least 30 px.
    const int callW = max(30, w - 2 * 28 - detailW - tft.textWidth(" "));
    drawText(s.callsign, x + 28, rowY + 12, 2, isPrimaryStation(s) ? theme.good : theme.accent, fill, callW);
  }
  // The datum is reset after the right-aligned texts.
  tft.setTextDatum(0);
}
