// The last-heard page of the hotspot sources, and its hand-over to the pages
// of the other watch sources.
#include "last_heard_page.h"

#include "sources/target_labels.h"
#include "state/canonical_values.h"
#include "state/globals.h"
#include "state/text_helpers.h"
#include "state/theme_palette.h"
#include "state/time_texts.h"
#include "ui/chrome.h"
#include "ui/heard_layout.h"
#include "ui/svxlink_pages.h"
#include "ui/watch/adsb_pages.h"
#include "ui/watch/aprs_pages.h"
#include "ui/watch/hamqsl_page.h"
#include "ui/watch/screen_mirror_page.h"
#include "ui/watch/weather_pages.h"
#include "ui/widgets.h"

namespace {

// The time of day wherever the stamp holds it: DVSwitch writes "15:03:22 May 12",
// the JSON dashboards "2024-05-01 12:34:56". Else a long stamp is cut after its
// date and a short one stays whole.
String rowTimeText(const String& timeUtc) {
  // heardClockText is tried first. If it finds no clock, a stamp longer than 11 characters loses
  // its first 11; for example "2024-05-01 12:34:56" becomes "12:34:56". A stamp of 11 characters
  // or fewer is shown whole.
  const String clock = heardClockText(timeUtc);
  if (!clock.isEmpty()) return clock;
  return timeUtc.length() > 11 ? timeUtc.substring(11) : timeUtc;
}

void drawBarButton(const UiRect& box, const String& text, uint16_t color) {
  fillSoftPanel(box.x, box.y, box.w, box.h, theme.panel2, theme.border, 6);
  // Datum 4 centres the text on the box's centre point, so the box alone fixes its place.
  tft.setTextDatum(4);
  tft.setTextFont(2);
  tft.setTextColor(color, theme.panel2);
  tft.drawString(text, box.centerX(), box.centerY());
}

// A row's texts keep 15 pixels from its edges and one glyph cell from the
// next column, so a cut "~" never meets it.
struct HeardColumn {
  int x;
  int right;  // where the text must end
};
// Each right edge is the next column's x less 12 pixels. The call runs from 50 to 218, the mode
// from 230 to 328, and the target from 340 to 613. The time ends 15 pixels inside the row box.
constexpr HeardColumn kCallColumn = {50, 230 - 12};
constexpr HeardColumn kModeColumn = {230, 340 - 12};
constexpr HeardColumn kTargetColumn = {340, 625 - 12};
constexpr HeardColumn kTimeColumn = {625, heardRowBox(0).right() - 15};

void drawColumnText(const HeardColumn& column, const String& text, uint16_t color, uint16_t bg, int y) {
  tft.setTextColor(color, bg);
  // The width comes from the current font, so the caller must set the font first; drawHeardRow
  // sets font 2 before any column is drawn.
  tft.drawString(fitTextInCurrentFont(text, column.right - column.x), column.x, y);
}

void drawHeardRow(int row, const HeardRecord& r) {
  const UiRect box = heardRowBox(row);
  // Even rows use panel2. Odd rows use panel2 mixed 18% toward the background, which makes the
  // rows alternate.
  const uint16_t lineBg = row % 2 == 0 ? theme.panel2 : mix565(theme.panel2, theme.bg, 0.18f);
  fillSoftPanel(box.x, box.y, box.w, box.h, lineBg, theme.border, 6);
  tft.setTextDatum(0);
  tft.setTextFont(2);
  // With datum 0 (top-left), y + 10 places the font-2 line inside the 48-high row.
  const int textY = box.y + 10;
  drawColumnText(kCallColumn, normalizeHamCallsign(r.callsign), theme.accent, lineBg, textY);
  drawColumnText(kModeColumn, normalizeModeName(r.mode), theme.warn, lineBg, textY);
  drawColumnText(kTargetColumn, resolveTargetDisplay(r), theme.text, lineBg, textY);
  drawColumnText(kTimeColumn, rowTimeText(r.timeUtc), theme.subtext, lineBg, textY);
}

}  // namespace

void drawLastPage() {
  // The first matching backend draws its own page and returns, so none of the hotspot bar or rows
  // is drawn for it.
  if (isWeatherBackend()) return drawWeatherForecastPage();
  if (isHamqslBackend()) return drawHamqslLivePage();
  if (isScreenMirrorBackend()) return drawScreenMirrorPage();
  if (isSvxlinkBackend()) return drawSvxlinkHeardPage();
  if (isAprsBackend()) return drawAprsHeardPage();
  if (isAdsbBackend()) return drawAdsbHeardPage();

  drawTopTabs();
  // This runs before lastHeardPageIndex is read below for the page start and the pager texts.
  normalizeLastHeardBrowseState();

  fillSoftPanel(15, 72, 770, 368, theme.panel, theme.border, 12);
  tft.setTextDatum(0);
  tft.setTextFont(2);
  tft.setTextColor(theme.accent, theme.panel);
  tft.drawString("LAST HEARD", 40, 92);
  tft.setTextColor(theme.subtext, theme.panel);
  tft.setTextFont(watchUiHintFont());
  tft.drawString("Tap rows / Filter, sort and browse pages", 40, 128);

  int indices[MAX_HEARD];
  const int visibleCount = buildLastHeardVisibleIndices(indices, MAX_HEARD);
  // This is a ceiling division. With four rows a page, 9 visible rows give (9 + 3) / 4 = 3 pages;
  // page index 2 starts at 8 and shows min(4, 9 - 8) = 1 row.
  const int pageCount = visibleCount > 0 ? (visibleCount + LAST_HEARD_ROWS_PER_PAGE - 1) / LAST_HEARD_ROWS_PER_PAGE : 0;
  const int pageStart = lastHeardPageIndex * LAST_HEARD_ROWS_PER_PAGE;
  // The max with 0 keeps the row count from going negative when pageStart lies past the visible
  // rows.
  const int rows = max(0, min(LAST_HEARD_ROWS_PER_PAGE, visibleCount - pageStart));

  // An arrow is dimmed to the subtext colour when there is no page on its side.
  drawBarButton(HEARD_PREV_BUTTON, "<", lastHeardPageIndex > 0 ? theme.text : theme.subtext);
  drawBarButton(LAST_HEARD_FILTER_BUTTON, getLastHeardFilterLabel(), theme.warn);
  drawBarButton(LAST_HEARD_SORT_BUTTON, getLastHeardSortLabel(), theme.text);
  const String pageText =
      visibleCount > 0 ? String(lastHeardPageIndex + 1) + "/" + String(max(1, pageCount)) : String("--");
  drawBarButton(HEARD_PAGE_BOX, pageText, theme.subtext);
  drawBarButton(HEARD_NEXT_BUTTON, ">", pageCount > lastHeardPageIndex + 1 ? theme.text : theme.subtext);

  // indices maps each page position to a heardList entry in the filtered and sorted order, the
  // same order touch uses to find the tapped row.
  for (int row = 0; row < rows; ++row) drawHeardRow(row, heardList[indices[pageStart + row]]);
  tft.setTextDatum(0);

  if (visibleCount == 0) {
    tft.setTextFont(2);
    tft.setTextColor(theme.subtext, theme.panel);
    // This tells an empty heard list apart from a filter that hides every row.
    tft.drawString(heardCount == 0 ? "No traffic received yet" : "No rows match this filter", 45, 236);
  }
  drawFooter();
}
