// The APRS station popup: everything known about one station as scrollable
// "Label: value" lines, with PREV, CLOSE and NEXT.
#include "sources/svxlink_source.h"
#include "sources/watch/alert_parse.h"  // joinAlertField
#include "sources/watch/aprs_source.h"
#include "sources/watch/geodesy.h"
#include "state/canonical_values.h"
#include "state/display_settings.h"  // pointInRect
#include "state/globals.h"
#include "state/status_helpers.h"
#include "state/theme_palette.h"
#include "ui/chrome.h"
#include "ui/rich_text.h"
#include "ui/watch/aprs_pages.h"
#include "ui/widgets.h"

namespace {

// The popup is 750 x 380, centred on the panel.
constexpr int kPopupX = 25;
constexpr int kPopupY = 50;
constexpr int kPopupW = 750;
constexpr int kPopupH = 380;
constexpr int kMargin = 25;
constexpr int kButtonGap = 15;
constexpr int kButtonH = 46;
constexpr int kButtonW = 223;  // max(135, (750 - 2 * 25 - 2 * 15) / 3)
constexpr int kContentX = kPopupX + kMargin;
// The content box starts 116 px below the popup top, under the title, call and subtitle; its text
// is inset 18 px across and 12 px down, leaving kTextW = 665 px.
constexpr int kContentY = kPopupY + 116;
constexpr int kContentW = kPopupW - 2 * kMargin;
constexpr int kContentH = 182;  // max(108, 380 - 116 - 46 - 36)
constexpr int kTextX = kContentX + 18;
constexpr int kTextY = kContentY + 12;
constexpr int kTextW = kContentW - 35;

// Same rule as the pages' distance text: one decimal below 10 (e.g. 3.4), then none (e.g. 12).
String oneDecimalBelowTen(float v) { return String(v, v < 10.0f ? 1 : 0); }

// Does nothing, not even a redraw, when the body fits; otherwise it moves by the page step the
// last draw stored, at least 1 line.
void scrollByPage(int direction) {
  if (aprsInfoPopupMaxScrollLines <= 0) return;
  changeAprsInfoPopupScroll(direction * max(1, aprsInfoPopupPageStepLines));
}

// The three rows of the radar page's NEAREST list, as it draws them.
constexpr int kRowX = 319 + 13;
constexpr int kRowW = 446 - 25;
constexpr int kRowTop = 164 + 50;
constexpr int kRowStep = 50;
constexpr int kRowH = 44;

}  // namespace

// The buttons sit at x 50, 288 and 526, each 223 wide, with their tops at 50 + 380 - 16 - 46 =
// 368.
void aprsInfoPopupButtonRect(int index, int& x, int& y, int& w, int& h) {
  x = kPopupX + kMargin + index * (kButtonGap + kButtonW);
  y = kPopupY + kPopupH - 16 - kButtonH;
  w = kButtonW;
  h = kButtonH;
}

void aprsInfoPopupPrevButtonRect(int& x, int& y, int& w, int& h) { aprsInfoPopupButtonRect(0, x, y, w, h); }
void aprsInfoPopupCloseButtonRect(int& x, int& y, int& w, int& h) { aprsInfoPopupButtonRect(1, x, y, w, h); }
void aprsInfoPopupNextButtonRect(int& x, int& y, int& w, int& h) { aprsInfoPopupButtonRect(2, x, y, w, h); }

void aprsInfoPopupContentBoxRect(int& x, int& y, int& w, int& h) {
  x = kContentX;
  y = kContentY;
  w = kContentW;
  h = kContentH;
}

// A chosen station is looked up by call, not by index; with none chosen, the record is built from
// aprsState.
bool aprsPopupGetRecord(AprsNearbyRecord& record) {
  if (selectedAprsNearbyCall.length() > 0) {
    // Found by its call wherever a poll moved it; gone from the list, it is
    // not replaced by another station.
    const int i = aprsNearbyIndexOf(selectedAprsNearbyCall);
    // The chosen call has left the list, so this returns false and drawAprsCommentPopup then calls
    // clearSvxlinkAprsCommentAlert.
    if (i < 0) return false;
    record = aprsState.nearby[i];
    return true;
  }
  if (!aprsState.valid) return false;
  // Starts from a default record so fields that aprsState does not supply keep their defaults.
  record = AprsNearbyRecord();
  record.valid = true;
  // The call falls back to the source call sign; when both are empty the function returns false.
  record.callsign = firstNonEmpty(aprsState.callsign, aprsState.sourceCallsign, "", "", "", "");
  record.symbol = aprsState.symbol;
  record.lat = aprsState.lat;
  record.lng = aprsState.lng;
  record.speedValid = aprsState.speedValid;
  record.speedKmh = aprsState.speedKmh;
  record.courseValid = aprsState.courseValid;
  record.courseDeg = aprsState.courseDeg;
  record.altitudeValid = aprsState.altitudeValid;
  record.altitudeM = aprsState.altitudeM;
  record.comment = aprsState.comment;
  record.status = aprsState.status;
  record.path = aprsState.path;
  record.lastSeenText = aprsState.lastSeenText;
  float lat = 0;
  float lon = 0;
  // Distance from the area centre, or 0 when no centre is set.
  record.distanceKm = aprsConfiguredAreaCenter(lat, lon) ? aprsDistanceKm(lat, lon, record.lat, record.lng) : 0;
  return record.callsign.length() > 0;
}

String aprsInfoPopupBodyText(const AprsNearbyRecord& record) {
  // Lines come in a fixed order: call, last heard, distance with compass point, position, speed,
  // course, altitude, message, status, path.
  String body = joinAlertField("", "Callsign", record.callsign);
  body = joinAlertField(body, "Last heard", record.lastSeenText);
  float lat = 0;
  float lon = 0;
  if (aprsConfiguredAreaCenter(lat, lon)) {
    // A stored distance of 0 counts as unknown and is computed again from the centre.
    const float d = record.distanceKm > 0 ? record.distanceKm : aprsDistanceKm(lat, lon, record.lat, record.lng);
    const String point = aprsCompassPoint(aprsBearingDeg(lat, lon, record.lat, record.lng));
    body = joinAlertField(body, "Distance", oneDecimalBelowTen(d) + " km " + point);
  }
  if (aprsLatLonValid(record.lat, record.lng))
    body = joinAlertField(body, "Position", String(record.lat, 5) + ", " + String(record.lng, 5));
  if (record.speedValid) body = joinAlertField(body, "Speed", oneDecimalBelowTen(record.speedKmh) + " km/h");
  if (record.courseValid) body = joinAlertField(body, "Course", String(record.courseDeg) + " deg");
  if (record.altitudeValid) body = joinAlertField(body, "Altitude", String(record.altitudeM, 0) + " m");
  // Message is the comment, or the status when the comment is empty; Status is added only when it
  // differs from what Message already shows.
  const String message = firstNonEmpty(record.comment, record.status, "", "", "", "");
  body = joinAlertField(body, "Message", message);
  if (record.status.length() > 0 && record.status != message) body = joinAlertField(body, "Status", record.status);
  body = joinAlertField(body, "Path", record.path);
  // Fallback text when no line was added.
  return body.length() > 0 ? body : String("No detailed APRS text was provided.");
}

// Clamped to 0 up to the maximum the last draw measured; max(0, ...) keeps the range valid at
// zero.
void changeAprsInfoPopupScroll(int deltaLines) {
  aprsInfoPopupScrollLines =
      constrain(aprsInfoPopupScrollLines + deltaLines, 0, max(0, aprsInfoPopupMaxScrollLines));
  requestRedraw();
}

// CLOSE is tested before PREV and NEXT; the scroll buttons still take the tap when there is
// nothing to scroll.
bool handleAprsCommentPopupTap(int x, int y) {
  if (!aprsCommentPopupOpen) return false;
  int bx, by, bw, bh;
  aprsInfoPopupCloseButtonRect(bx, by, bw, bh);
  if (pointInRect(x, y, bx, by, bw, bh)) {
    clearSvxlinkAprsCommentAlert();
    requestRedraw();
    return true;
  }
  aprsInfoPopupPrevButtonRect(bx, by, bw, bh);
  if (pointInRect(x, y, bx, by, bw, bh)) {
    scrollByPage(-1);
    return true;
  }
  aprsInfoPopupNextButtonRect(bx, by, bw, bh);
  if (pointInRect(x, y, bx, by, bw, bh)) {
    scrollByPage(1);
    return true;
  }
  // Inside the content box a tap pages too, when there is more than one page: the lower half goes
  // forward, the upper half back.
  if (aprsInfoPopupMaxScrollLines >= 1 && pointInRect(x, y, kContentX, kContentY, kContentW, kContentH))
    scrollByPage(y >= kContentY + kContentH / 2 ? 1 : -1);
  // Open, the popup takes every tap: nothing reaches the page beneath.
  return true;
}

// Opens only on the APRS watch at PAGE_LAST, with a valid, non-empty nearby list and a set area
// centre.
bool tryOpenAprsRadarStationPopup(int x, int y) {
  float lat = 0;
  float lon = 0;
  if (!isCurrentWatchAprs() || currentPage != PAGE_LAST || !aprsState.nearbyValid || aprsState.nearbyCount == 0 ||
      !aprsConfiguredAreaCenter(lat, lon))
    return false;
  // The row count matches drawAprsRadarList's for h 264: min(4, 208 / 50 = 4, stations heard).
  const int rows = min(min(4, (264 - 56) / 50), static_cast<int>(aprsState.nearbyCount));
  for (int i = 0; i < rows; ++i) {
    if (!pointInRect(x, y, kRowX, kRowTop + kRowStep * i, kRowW, kRowH)) continue;
    // Selected by call, so the popup keeps showing this station after a poll reorders the list.
    selectedAprsNearbyCall = aprsState.nearby[i].callsign;
    // Scroll state is reset, with a page step of 1 until the first draw measures the real one.
    aprsInfoPopupScrollLines = 0;
    aprsInfoPopupMaxScrollLines = 0;
    aprsInfoPopupPageStepLines = 1;
    aprsCommentPopupOpen = true;
    requestRedraw();
    noteScreenActivity(false);
    return true;
  }
  return false;
}

// With no record, makes the same call as CLOSE and draws nothing.
void drawAprsCommentPopup() {
  AprsNearbyRecord record;
  if (!aprsPopupGetRecord(record)) {
    clearSvxlinkAprsCommentAlert();
    return;
  }
  fillSoftPanel(kPopupX, kPopupY, kPopupW, kPopupH, theme.panel2, theme.accent, 14);
  tft.setTextDatum(0);
  tft.setTextFont(watchUiTitleFont());
  tft.setTextColor(theme.accent, theme.panel2);
  tft.drawString("APRS INFO", kContentX, kPopupY + 16);

  // Head line: the symbol, then the call sign beside it.
  const int headY = kPopupY + 56;
  int callX = kContentX;
  // The icon is drawn only for a known symbol; the call then starts 50 px further right (the 32 px
  // icon plus an 18 px gap).
  if (record.symbol.length() > 0 && kContentW > 32 + 135) {
    drawAprsIcon(record.symbol, kContentX, headY, theme.panel2);
    callX = kContentX + 32 + 18;
  }
  tft.setTextDatum(0);
  tft.setTextFont(popupTextFont());
  tft.setTextColor(theme.warn, theme.panel2);
  // Cut to the content width left after the icon, at least 150 px.
  tft.drawString(fitTextInCurrentFont(record.callsign, max(150, kContentW - (callX - kContentX))), callX, headY);

  // The subtitle tells a chosen radar station apart from the current station, followed by the
  // last-heard text when known.
  String subtitle = selectedAprsNearbyCall.length() == 0 ? "Current station APRS data" : "APRS radar station";
  if (record.lastSeenText.length() > 0) subtitle += " / " + record.lastSeenText;
  tft.setTextColor(theme.subtext, theme.panel2);
  tft.drawString(fitTextInCurrentFont(subtitle, kContentW), kContentX, kPopupY + 90);

  fillSoftPanel(kContentX, kContentY, kContentW, kContentH, theme.panel, mix565(theme.border, theme.accent, 0.28f),
                8);
  const int lineHeight = max(24, alertPopupRichLineHeight());
  // visible is (182 - 36) / line height, which is 6 lines at 24 px. The page step, maximum scroll
  // and clamped scroll are stored for the tap handler before drawing.
  const int visible = max(1, (kContentH - 36) / lineHeight);
  aprsInfoPopupPageStepLines = visible;
  const String body = aprsInfoPopupBodyText(record);
  const int total = countAlertPopupRichLines(body, kTextW);
  aprsInfoPopupMaxScrollLines = max(0, total - visible);
  aprsInfoPopupScrollLines = constrain(aprsInfoPopupScrollLines, 0, aprsInfoPopupMaxScrollLines);
  const int scroll = aprsInfoPopupScrollLines;
  drawAlertPopupRichTextWindow(body, kTextX, kTextY, kTextW, scroll, visible, lineHeight, theme.text, theme.subtext,
                               theme.panel);

  if (aprsInfoPopupMaxScrollLines > 0) {
    // Example: 14 lines with 6 visible make 3 pages, and scroll 6 names page 2.
    const int page = scroll / max(1, visible) + 1;
    const int pages = max(1, (total + visible - 1) / max(1, visible));
    tft.setTextDatum(0);
    tft.setTextFont(popupTextFont());
    tft.setTextColor(theme.accent, theme.panel);
    // Drawn at (70, 322), near the content box's lower left.
    tft.drawString(fitTextInCurrentFont(String(page) + "/" + String(pages), 145), 70, 322);
  }

  const bool canPrev = scroll > 0;
  const bool canNext = scroll < aprsInfoPopupMaxScrollLines;
  const uint16_t active = mix565(theme.panel2, theme.accent, 0.16f);
  const uint16_t inactive = mix565(theme.panel, theme.subtext, 0.08f);
  // Each button's label, fill and text colour; PREV and NEXT are dimmed when the scroll cannot
  // move that way.
  struct Button {
    const char* label;
    uint16_t fill;
    uint16_t ink;
  } buttons[3] = {{"PREV", canPrev ? active : inactive, canPrev ? theme.text : theme.subtext},
                  {"CLOSE", theme.panel, theme.text},
                  {"NEXT", canNext ? active : inactive, canNext ? theme.text : theme.subtext}};
  tft.setTextFont(popupTextFont());
  tft.setTextDatum(4);
  for (int i = 0; i < 3; ++i) {
    int bx, by, bw, bh;
    // The same rectangles the tap handler tests, so the drawn and touched boxes agree.
    aprsInfoPopupButtonRect(i, bx, by, bw, bh);
    fillSoftPanel(bx, by, bw, bh, buttons[i].fill, theme.accent, 7);
    tft.setTextColor(buttons[i].ink, buttons[i].fill);
    tft.drawString(buttons[i].label, bx + bw / 2, by + bh / 2);
  }
  // The datum is reset after the centred labels.
  tft.setTextDatum(0);
}
