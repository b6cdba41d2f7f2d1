// The last-heard page of the hotspot sources, and its hand-over to the pages
// of the other watch sources.
#include "last_heard_page.h"

#include "sources/target_labels.h"
#include "state/canonical_values.h"
#include "state/globals.h"
#include "state/text_helpers.h"
#include "state/time_texts.h"
#include "ui/chrome.h"
#include "ui/svxlink_pages.h"
#include "state/theme_palette.h"
#include "ui/widgets.h"
#include "ui/watch/adsb_pages.h"
#include "ui/watch/aprs_pages.h"
#include "ui/watch/hamqsl_page.h"
#include "ui/watch/screen_mirror_page.h"
#include "ui/watch/weather_pages.h"

namespace {

// The time of day wherever the stamp holds it: DVSwitch writes "15:03:22 May 12",
// the JSON dashboards "2024-05-01 12:34:56". Else a long stamp is cut after its
// date and a short one stays whole.
String rowTimeText(const String& timeUtc) {
  const String clock = heardClockText(timeUtc);
  if (!clock.isEmpty()) return clock;
  return timeUtc.length() > 11 ? timeUtc.substring(11) : timeUtc;
}

void drawBarButton(int x, int w, const String& text, int textX, uint16_t color) {
  fillSoftPanel(x, 152, w, 40, theme.panel2, theme.border, 6);
  tft.setTextDatum(4);
  tft.setTextFont(2);
  tft.setTextColor(color, theme.panel2);
  tft.drawString(text, textX, 172);
}

// A row is the box (35, y, 730, 48); its texts keep 15 pixels from its edges
// and one glyph cell from the next column, so a cut "~" never meets it.
struct HeardColumn {
  int x;
  int right;  // where the text must end
};
constexpr HeardColumn kCallColumn = {50, 230 - 12};
constexpr HeardColumn kModeColumn = {230, 340 - 12};
constexpr HeardColumn kTargetColumn = {340, 625 - 12};
constexpr HeardColumn kTimeColumn = {625, 35 + 730 - 15};

void drawColumnText(const HeardColumn& column, const String& text, uint16_t color, uint16_t bg, int y) {
  tft.setTextColor(color, bg);
  tft.drawString(fitTextInCurrentFont(text, column.right - column.x), column.x, y);
}

void drawHeardRow(int row, int y, const HeardRecord& r) {
  const uint16_t lineBg = row % 2 == 0 ? theme.panel2 : mix565(theme.panel2, theme.bg, 0.18f);
  fillSoftPanel(35, y, 730, 48, lineBg, theme.border, 6);
  tft.setTextDatum(0);
  tft.setTextFont(2);
  const int textY = y + 10;
  drawColumnText(kCallColumn, normalizeHamCallsign(r.callsign), theme.accent, lineBg, textY);
  drawColumnText(kModeColumn, normalizeModeName(r.mode), theme.warn, lineBg, textY);
  drawColumnText(kTargetColumn, resolveTargetDisplay(r), theme.text, lineBg, textY);
  drawColumnText(kTimeColumn, rowTimeText(r.timeUtc), theme.subtext, lineBg, textY);
}

}  // namespace

void drawLastPage() {
  if (isWeatherBackend()) return drawWeatherForecastPage();
  if (isHamqslBackend()) return drawHamqslLivePage();
  if (isScreenMirrorBackend()) return drawScreenMirrorPage();
  if (isSvxlinkBackend()) return drawSvxlinkHeardPage();
  if (isAprsBackend()) return drawAprsHeardPage();
  if (isAdsbBackend()) return drawAdsbHeardPage();

  drawTopTabs();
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
  const int pageCount = visibleCount > 0 ? (visibleCount + LAST_HEARD_ROWS_PER_PAGE - 1) / LAST_HEARD_ROWS_PER_PAGE : 0;
  const int pageStart = lastHeardPageIndex * LAST_HEARD_ROWS_PER_PAGE;
  const int rows = max(0, min(LAST_HEARD_ROWS_PER_PAGE, visibleCount - pageStart));

  drawBarButton(35, 60, "<", 65, lastHeardPageIndex > 0 ? theme.text : theme.subtext);
  drawBarButton(110, 170, getLastHeardFilterLabel(), 195, theme.warn);
  drawBarButton(295, 240, getLastHeardSortLabel(), 415, theme.text);
  const String pageText =
      visibleCount > 0 ? String(lastHeardPageIndex + 1) + "/" + String(max(1, pageCount)) : String("--");
  drawBarButton(550, 140, pageText, 620, theme.subtext);
  drawBarButton(705, 60, ">", 735, pageCount > lastHeardPageIndex + 1 ? theme.text : theme.subtext);

  int y = 208;
  for (int row = 0; row < rows; ++row) {
    drawHeardRow(row, y, heardList[indices[pageStart + row]]);
    y += 56;
  }
  tft.setTextDatum(0);

  if (visibleCount == 0) {
    tft.setTextFont(2);
    tft.setTextColor(theme.subtext, theme.panel);
    tft.drawString(heardCount == 0 ? "No traffic received yet" : "No rows match this filter", 45, 236);
  }
  drawFooter();
}
