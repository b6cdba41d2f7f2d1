// The ADS-B aircraft popup: the logo (or the aircraft symbol) and rows of a
// label and a value for the aircraft chosen on the radar page's list.
#include "sources/watch/adsb_parse.h"
#include "sources/watch/adsb_source.h"
#include "sources/watch/geodesy.h"
#include "state/canonical_values.h"
#include "state/display_settings.h"  // pointInRect
#include "state/globals.h"
#include "state/status_helpers.h"
#include "state/text_helpers.h"
#include "ui/chrome.h"
#include "ui/rich_text.h"
#include "ui/watch/adsb_pages.h"
#include "ui/widgets.h"

namespace {

// The radar page's list, as it draws it.
constexpr int kContentH = 264;
// Mirrors drawAdsbHeardPage and drawAdsbAircraftList: radar edge 264, list at x 319 with width
// 446, first row at 164 + 50 = 214, and rows 48 pixels high every 54 pixels. A layout change there
// must be repeated here, or taps land on the wrong row.
constexpr int kRadarEdge = kContentH < 330 ? kContentH : 330;
constexpr int kListX = kRadarEdge + 55;
constexpr int kListW = 765 - kListX > 230 ? 765 - kListX : 230;
constexpr int kRowTop = 214;
constexpr int kRowH = 48;
constexpr int kRowStep = kRowH + 6;

// Examples: 7.36 gives "7.4", and 12.6 gives "13".
String oneDecimalBelowTen(float v) { return String(v, v < 10.0f ? 1 : 0); }

String distanceText(const AdsbAircraftRecord& r) {
  String text = oneDecimalBelowTen(r.distanceKm) + " km";
  float lat = 0;
  float lon = 0;
  // The compass point is added only when a centre is configured; otherwise the text is just the
  // distance.
  if (adsbConfiguredAreaCenter(lat, lon)) text += " " + aprsCompassPoint(aprsBearingDeg(lat, lon, r.lat, r.lon));
  return text;
}

String seenText(const AdsbAircraftRecord& r) { return oneDecimalBelowTen(r.seenSec) + " s ago"; }

// Values that trim to nothing add no line, so the body lists only the fields that are known.
void addLine(String& body, const char* label, const String& value) {
  const String v = trimSafe(value);
  if (v.length() == 0) return;
  body += label;
  body += ": ";
  body += v;
  body += "\n";
}

}  // namespace

bool tryOpenAdsbRadarAircraftPopup(int x, int y) {
  // Taps count only when the radar page would show its list: feature on, valid data, at least one
  // aircraft, and a centre.
  if (!adsbFeatureEnabled() || !adsbState.valid || adsbState.aircraftCount == 0) return false;
  float lat = 0;
  float lon = 0;
  if (!adsbConfiguredAreaCenter(lat, lon)) return false;
  // Same row count as drawAdsbAircraftList with h 264: 3 rows, or fewer when fewer aircraft are
  // listed.
  const int rows = min(min(max(1, (kContentH - 56) / kRowStep), 4), static_cast<int>(adsbState.aircraftCount));
  for (int i = 0; i < rows; ++i) {
    // The hit box is the row's panel, x 332 to 752 and 48 pixels high from 214 + 54 i. The 6-pixel
    // gaps between rows hit nothing.
    if (!pointInRect(x, y, kListX + 13, kRowTop + kRowStep * i, kListW - 25, kRowH)) continue;
    // Remembered by the aircraft, not its row: a poll may reorder the list.
    selectedAdsbAircraftHex = adsbAircraftKey(adsbState.aircraft[i]);
    // Scrolling starts over each time the popup opens.
    adsbInfoPopupScrollLines = 0;
    adsbInfoPopupMaxScrollLines = 0;
    adsbInfoPopupPageStepLines = 1;
    adsbInfoPopupOpen = true;
    requestRedraw();
    return true;
  }
  return false;
}

void drawAdsbInfoPopup() {
  // The aircraft is looked up by key on every draw. When a poll has dropped it, index is negative
  // and nothing is drawn.
  const int index = adsbAircraftIndexOf(selectedAdsbAircraftHex);
  if (index < 0) return;
  const AdsbAircraftRecord& rec = adsbState.aircraft[index];
  fillPanel(30, 64, 740, 364, theme.panel2, theme.border);
  tft.setTextDatum(0);
  tft.setTextFont(popupTextFont());
  tft.setTextColor(theme.good, theme.panel2);
  tft.drawString("AIRCRAFT DETAILS", 55, 84);

  constexpr int kLogoBox = 105;
  constexpr int kLogoX = 745 - kLogoBox;
  constexpr int kInset = 8;
  fillPanel(kLogoX, 84, kLogoBox, kLogoBox, theme.panel2, theme.border);
  // The inner box is 105 - 16 = 89 pixels, so the large logo is requested. Failing that, a size-11
  // symbol sits in the box centre.
  if (!drawAdsbAirlineLogo(rec, kLogoX + kInset, 84 + kInset, kLogoBox - 2 * kInset, kLogoBox - 2 * kInset,
                           theme.panel2))
    drawAdsbAircraftGlyph(kLogoX + kLogoBox / 2, 84 + kLogoBox / 2, 11, rec.trackValid ? rec.trackDeg : 0,
                          theme.good, theme.panel2);

  const String course = rec.trackValid ? String(rec.trackDeg) + " deg" : String("-");
  const String seen = rec.seenSec >= 0 ? seenText(rec) : String("-");
  const String position = String(rec.lat, 4) + ", " + String(rec.lon, 4);
  struct Row {
    const char* label;
    String value;
    uint16_t colour;
    bool always;
  } rows[] = {
      {"Flight:", rec.flight, theme.text, true},
      {"Name:", adsbRecordName(rec), theme.text, true},
      {"Hex:", rec.hex, theme.text, true},
      {"Dist:", distanceText(rec), theme.good, true},
      {"Alt:", adsbAltitudeText(rec), theme.text, true},
      {"Speed:", adsbSpeedText(rec), theme.text, true},
      {"Course:", course, theme.subtext, false},
      {"Squawk:", rec.squawk, theme.subtext, false},
      {"Seen:", seen, theme.subtext, false},
      {"Pos:", position, theme.subtext, false},
  };
  const int step = max(28, alertPopupLineHeightForFont(2));
  int y = 144;
  for (const Row& row : rows) {
    // A row that does not fit above the bottom edge ends the list.
    if (!row.always && y + step > 411) break;
    // A value ends one glyph cell before the logo while its row lies beside it.
    const int right = y < 84 + kLogoBox ? kLogoX - 12 : 745;
    drawLabelValueFitted(55, y, row.label, row.value, theme.warn, row.colour, theme.panel2, right);
    y += step;
  }
  tft.setTextDatum(0);
}

String adsbAircraftPopupTitle(const AdsbAircraftRecord& r) { return adsbRecordName(r); }

// Course and Last Seen appear only when known, and the position gets five decimals instead of the
// popup's four.
String adsbAircraftPopupBody(const AdsbAircraftRecord& r) {
  String body;
  addLine(body, "Aircraft", adsbRecordName(r));
  addLine(body, "Flight", r.flight);
  addLine(body, "Hex", r.hex);
  addLine(body, "Squawk", r.squawk);
  addLine(body, "Distance", distanceText(r));
  addLine(body, "Position", String(r.lat, 5) + ", " + String(r.lon, 5));
  addLine(body, "Altitude", adsbAltitudeText(r));
  addLine(body, "Speed", adsbSpeedText(r));
  if (r.trackValid) addLine(body, "Course", String(r.trackDeg) + " deg");
  if (r.seenSec >= 0) addLine(body, "Last Seen", seenText(r));
  addLine(body, "Source", "dump1090 / ADS-B");
  return body.length() > 0 ? body : String("No aircraft details available.");
}
