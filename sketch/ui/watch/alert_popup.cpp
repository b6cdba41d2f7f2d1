// The alert toast. While it is open it takes every tap, and only CLOSE hides
// it; the scroll limits are measured by each draw, so a body that got shorter
// pulls the scroll position back.
#include "alert_popup.h"

#include "sources/watch/alert_parse.h"  // alertKeepBytes
#include "state/display_settings.h"
#include "state/globals.h"
#include "state/status_helpers.h"
#include "state/text_helpers.h"
#include "state/theme_palette.h"
#include "ui/chrome.h"
#include "ui/rich_text.h"
#include "ui/widgets.h"

namespace {

constexpr int kSideMargin = 30;
constexpr int kButtonH = 56;
constexpr int kButtonGap = 20;
constexpr int kIndicatorW = 145;

// The popup is at most 750 by 396 and keeps 20 px each side and 16 px above and below on smaller
// screens; popupX and popupY centre it, so on a screen 800 wide popupW is 750 and popupX is 25.
constexpr int popupW() { return min(750, SCREEN_W - 40); }
constexpr int popupH() { return min(396, SCREEN_H - 32); }
constexpr int popupX() { return (SCREEN_W - popupW()) / 2; }
constexpr int popupY() { return (SCREEN_H - popupH()) / 2; }
constexpr int kTitleMaxLines = 2;
// kTitleW is the text width inside the side margins; kBodyW is 40 px narrower, leaving 20 px on
// each side inside the content box, and never drops below 100.
constexpr int kTitleW = popupW() - 2 * kSideMargin;
constexpr int kBodyW = max(100, popupW() - 2 * kSideMargin - 40);

// The readers keep no more of a warning than these lines can show, drawn in
// popupTextFont(), ALERT_POPUP_GLYPH_W a glyph.
static_assert(ALERT_TITLE_KEEP_BYTES >= alertKeepBytes(kTitleMaxLines, kTitleW) &&
                  ALERT_BODY_KEEP_BYTES >= alertKeepBytes(RICH_TEXT_MAX_LINES, kBodyW),
              "a warning's kept texts cover what the popup can show");

// The body's page geometry as measured by each draw; visible and total default to 1 so the page
// arithmetic never divides by zero.
struct BodyMetrics {
  int lineHeight = 0;
  int visible = 1;
  int total = 1;
};

// Takes its box from alertPopupButtonRect, so what is drawn is exactly what handleAlertPopupTap
// tests; datum 4 at the box centre puts the label in the middle, and the datum is left at 4 for
// the caller to reset.
void drawButton(int index, const char* label, uint16_t fill, uint16_t border, uint16_t textColor) {
  int x, y, w, h;
  alertPopupButtonRect(index, x, y, w, h);
  fillSoftPanel(x, y, w, h, fill, border, 7);
  tft.setTextDatum(4);
  tft.setTextFont(popupTextFont());
  tft.setTextColor(textColor, fill);
  tft.drawString(label, x + w / 2, y + h / 2);
}

// The page the indicator names; at the end of the body it is the last one,
// even when the final step was shorter than a page.
String pageIndicatorText(const BodyMetrics& m) {
  // Example: total 11 and visible 4 give 3 pages and a maximum scroll of 7; scroll 4 names page 2,
  // and scroll 7 names page 3 although 7 / 4 + 1 is 2. It reads the scroll globals, so it must run
  // after the draw has updated them.
  const int step = max(1, m.visible);
  const int pages = max(1, (m.total + m.visible - 1) / step);
  const int page = alertPopupScrollLines >= alertPopupMaxScrollLines ? pages : alertPopupScrollLines / step + 1;
  return String(page) + "/" + String(pages);
}

}  // namespace

// Width is a third of the popup less 100, at least 135; with popupW 750 that is 216, so the
// buttons start at popupX + 30, + 266 and + 502, each 20 px above the popup's foot.
void alertPopupButtonRect(int index, int& x, int& y, int& w, int& h) {
  w = max(135, (popupW() - 100) / 3);
  h = kButtonH;
  y = popupY() + popupH() - kButtonH - 20;
  x = popupX() + kSideMargin + index * (w + kButtonGap);
}

void alertPopupPrevButtonRect(int& x, int& y, int& w, int& h) { alertPopupButtonRect(0, x, y, w, h); }
void alertPopupCloseButtonRect(int& x, int& y, int& w, int& h) { alertPopupButtonRect(1, x, y, w, h); }
void alertPopupNextButtonRect(int& x, int& y, int& w, int& h) { alertPopupButtonRect(2, x, y, w, h); }

// Starts 136 px below the popup top, under the source and title; height is popupH - 240 but at
// least 104, so 156 for a popup 396 high.
void alertPopupContentBoxRect(int& x, int& y, int& w, int& h) {
  x = popupX() + kSideMargin;
  y = popupY() + 136;
  w = popupW() - 2 * kSideMargin;
  h = max(104, popupH() - 240);
}

// The body is never empty, so the line count and page arithmetic always have text to work on.
String alertPopupBodyText() {
  String body;
  const String severity = trimSafe(alertToastState.severity);
  if (severity.length() > 0) body += "Severity: " + severity + ".\n";
  const String detail = trimSafe(alertToastState.detail);
  if (detail.length() > 0) body += detail;
  if (body.length() == 0) body = "No detailed alert text was provided by this source.";
  return body;
}

// The upper bound is the maximum the last draw measured; max(0, ...) keeps the range valid when
// that is zero or less.
void changeAlertPopupScroll(int deltaLines) {
  alertPopupScrollLines = constrain(alertPopupScrollLines + deltaLines, 0, max(0, alertPopupMaxScrollLines));
  requestRedraw();
}

// CLOSE is tested first, then PREV and NEXT; a tap on PREV or NEXT with nothing to scroll is still
// taken.
bool handleAlertPopupTap(int x, int y) {
  if (!alertToastVisible()) return false;
  int bx, by, bw, bh;
  // The page step and scroll limit come from the last draw; max(1, ...) keeps the step at one line
  // or more before any draw has set it.
  const int pageStep = max(1, alertPopupPageStepLines);
  const bool scrollable = alertPopupMaxScrollLines > 0;
  alertPopupCloseButtonRect(bx, by, bw, bh);
  if (pointInRect(x, y, bx, by, bw, bh)) {
    clearAlertToast();
    requestRedraw();
    return true;
  }
  alertPopupPrevButtonRect(bx, by, bw, bh);
  if (pointInRect(x, y, bx, by, bw, bh)) {
    if (scrollable) changeAlertPopupScroll(-pageStep);
    return true;
  }
  alertPopupNextButtonRect(bx, by, bw, bh);
  if (pointInRect(x, y, bx, by, bw, bh)) {
    if (scrollable) changeAlertPopupScroll(pageStep);
    return true;
  }
  // Anywhere else, inside the popup or not, scrolls: nothing below is reachable while it is open.
  if (scrollable) changeAlertPopupScroll(y < popupY() + popupH() / 2 ? -2 : 2);
  return true;
}

void drawAlertToastOverlay() {
  if (!alertToastVisible()) return;
  const AlertToastState& alert = alertToastState;
  const int px = popupX();
  const int py = popupY();
  const int pw = popupW();
  const int textX = px + kSideMargin;
  const int textW = pw - 2 * kSideMargin;

  // The severity is upper-cased and matched as a substring, so "Severe" or "Extreme warning" use
  // theme.bad; any other severity, blank included, uses theme.warn for the frame, heading and
  // buttons.
  String level = trimSafe(alert.severity);
  level.toUpperCase();
  const bool alarm = level.indexOf("EXTREME") >= 0 || level.indexOf("SEVERE") >= 0;
  const uint16_t accent = alarm ? theme.bad : theme.warn;

  fillSoftPanel(px, py, pw, popupH(), theme.panel2, accent, 14);

  tft.setTextDatum(0);
  tft.setTextFont(watchUiTitleFont());
  tft.setTextColor(accent, theme.panel2);
  const String source = trimSafe(alert.source);
  // The source, or "ALERT" when it is blank, cut to the text width.
  tft.drawString(fitTextInCurrentFont(source.length() > 0 ? source : String("ALERT"), textW), textX, py + 20);

  const uint8_t font = popupTextFont();
  tft.setTextFont(font);
  tft.setTextColor(theme.text, theme.panel2);
  // Title lines are at least 24 px high; titleLines is 68 / height + 1 capped at 2, so 24 px lines
  // give 2 lines and only heights above 68 drop to 1.
  const int titleLineH = max(24, alertPopupLineHeightForFont(font));
  const int titleLines = max(1, min(kTitleMaxLines, 68 / titleLineH + 1));
  drawWrappedTextWindowCurrentFont(alert.title, textX, py + 62, kTitleW, 0, titleLines, titleLineH);

  int bx, by, bw, bh;
  alertPopupContentBoxRect(bx, by, bw, bh);
  fillSoftPanel(bx, by, bw, bh, theme.panel, mix565(theme.border, accent, 0.28f), 8);

  const String body = alertPopupBodyText();
  const int bodyW = kBodyW;
  BodyMetrics m;
  // visible is the box height less 44, which keeps room for the padding and the indicator row, in
  // whole lines: a 156 px box with 24 px lines shows 4. The page step and maximum are stored for
  // the tap handler, and the scroll is clamped again to them.
  m.lineHeight = max(24, alertPopupRichLineHeight());
  m.visible = max(1, (bh - 44) / m.lineHeight);
  m.total = countAlertPopupRichLines(body, bodyW);
  alertPopupPageStepLines = m.visible;
  alertPopupMaxScrollLines = max(0, m.total - m.visible);
  alertPopupScrollLines = constrain(alertPopupScrollLines, 0, alertPopupMaxScrollLines);
  // The body is drawn 20 px inside the box at kBodyW, the same width its lines were counted with.
  drawAlertPopupRichTextWindow(body, bx + 20, by + 14, bodyW, alertPopupScrollLines, m.visible, m.lineHeight,
                               theme.text, theme.subtext, theme.panel);

  // The indicator appears only when the body overflows one page.
  if (alertPopupMaxScrollLines > 0) {
    tft.setTextDatum(0);
    tft.setTextFont(font);
    tft.setTextColor(accent, theme.panel);
    tft.drawString(fitTextInCurrentFont(pageIndicatorText(m), kIndicatorW), bx + 20, by + bh - 28);
  }

  // PREV and NEXT look active only when the scroll can still move in that direction; CLOSE always
  // looks the same.
  const bool canPrev = alertPopupScrollLines > 0;
  const bool canNext = alertPopupScrollLines < alertPopupMaxScrollLines;
  const uint16_t activeFill = mix565(theme.panel2, accent, 0.16f);
  const uint16_t idleFill = mix565(theme.panel, theme.subtext, 0.08f);
  drawButton(0, "PREV", canPrev ? activeFill : idleFill, accent, canPrev ? theme.text : theme.subtext);
  drawButton(1, "CLOSE", theme.panel, accent, theme.text);
  drawButton(2, "NEXT", canNext ? activeFill : idleFill, accent, canNext ? theme.text : theme.subtext);
  // drawButton leaves datum 4 set; it is reset to 0 for later drawing.
  tft.setTextDatum(0);
}
