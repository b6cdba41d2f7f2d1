// The last-heard page of the hotspot sources, and its hand-over to the pages
// of the other watch sources.
#include "last_heard_page.h"

#include "sources/target_labels.h"
#include "state/canonical_values.h"
#include "state/globals.h"
#include "state/text_helpers.h"
#include "ui/chrome.h"
#include "ui/svxlink_pages.h"
#include "ui/theme_palette.h"
#include "ui/widgets.h"
#include "watch/aprs_adsb/adsb_source.h"
#include "watch/aprs_adsb/aprs_source.h"
#include "watch/weather_alerts/hamqsl_source.h"
#include "watch/weather_alerts/screen_mirror.h"
#include "watch/weather_alerts/weather_source.h"

namespace {

// Mode texts of the filters 1 to 6, as normalizeModeName writes them.
const char* const kFilterModes[] = {"DMR", "DSTAR", "YSF", "P25", "NXDN", "POCSAG"};

const char* filterMode() {
  const int f = static_cast<int>(lastHeardFilter);
  return f >= 1 && f <= 6 ? kFilterModes[f - 1] : nullptr;
}

int heardRecordsHeld() { return constrain(heardCount, 0, MAX_HEARD); }

int lastHeardSortCompare(const HeardRecord& a, const HeardRecord& b) {
  int cmp = 0;
  if (lastHeardSort == LAST_HEARD_SORT_MODE) {
    cmp = compareLastHeardField(normalizeModeName(a.mode), normalizeModeName(b.mode));
  }
  if (cmp == 0) cmp = compareLastHeardField(a.callsign, b.callsign);
  if (cmp == 0) cmp = compareLastHeardField(a.timeUtc, b.timeUtc);
  return cmp;
}

void clampPageIndex(int rowCount) {
  const int maxPage = rowCount > 0 ? (rowCount - 1) / LAST_HEARD_ROWS_PER_PAGE : 0;
  lastHeardPageIndex = constrain(lastHeardPageIndex, 0, maxPage);
}

// "12:34:56" of "2024-05-01 12:34:56"; a short text stays whole.
String rowTimeText(const String& timeUtc) {
  return timeUtc.length() > 11 ? timeUtc.substring(11) : timeUtc;
}

void drawBarButton(int x, int w, const String& text, int textX, uint16_t color) {
  fillSoftPanel(x, 152, w, 40, theme.panel2, theme.border, 6);
  tft.setTextDatum(4);
  tft.setTextFont(2);
  tft.setTextColor(color, theme.panel2);
  tft.drawString(text, textX, 172);
}

void drawHeardRow(int row, int y, const HeardRecord& r) {
  const uint16_t lineBg = row % 2 == 0 ? theme.panel2 : mix565(theme.panel2, theme.bg, 0.18f);
  fillSoftPanel(35, y, 730, 48, lineBg, theme.border, 6);
  tft.setTextDatum(0);
  tft.setTextFont(2);
  const int textY = y + 10;
  tft.setTextColor(theme.accent, lineBg);
  tft.drawString(clipWithTilde(normalizeHamCallsign(r.callsign), 9), 50, textY);
  tft.setTextColor(theme.warn, lineBg);
  tft.drawString(clipWithTilde(normalizeModeName(r.mode), 6), 230, textY);
  tft.setTextColor(theme.text, lineBg);
  tft.drawString(clipWithTilde(resolveTargetDisplay(r), 13), 340, textY);
  tft.setTextColor(theme.subtext, lineBg);
  tft.drawString(clipWithTilde(rowTimeText(r.timeUtc), 6), 625, textY);
}

}  // namespace

String getLastHeardFilterLabel() {
  const char* mode = filterMode();
  return mode ? mode : "ALL";
}

String getLastHeardSortLabel() {
  switch (lastHeardSort) {
    case LAST_HEARD_SORT_CALLSIGN: return "CALL";
    case LAST_HEARD_SORT_MODE: return "MODE";
    default: return "NEWEST";
  }
}

bool heardRecordMatchesLastHeardFilter(const HeardRecord& rec) {
  const char* mode = filterMode();
  return !mode || normalizeModeName(rec.mode) == mode;
}

int compareLastHeardField(const String& a, const String& b) {
  String ua = a;
  String ub = b;
  ua.toUpperCase();
  ub.toUpperCase();
  return ua.compareTo(ub);
}

int buildLastHeardVisibleIndices(int* outIndices, int maxCount) {
  if (!outIndices || maxCount <= 0) return 0;
  int count = 0;
  const int held = heardRecordsHeld();
  for (int i = 0; i < held && count < maxCount; ++i) {
    if (heardRecordMatchesLastHeardFilter(heardList[i])) outIndices[count++] = i;
  }
  if (count <= 1 || (lastHeardSort != LAST_HEARD_SORT_CALLSIGN && lastHeardSort != LAST_HEARD_SORT_MODE)) {
    return count;
  }
  // An exchange sort, kept as it is because the order of equal rows shows:
  // a later swap over an equal pair can reorder it.
  for (int i = 0; i < count - 1; ++i) {
    for (int j = i + 1; j < count; ++j) {
      if (lastHeardSortCompare(heardList[outIndices[i]], heardList[outIndices[j]]) > 0) {
        const int t = outIndices[i];
        outIndices[i] = outIndices[j];
        outIndices[j] = t;
      }
    }
  }
  return count;
}

void normalizeLastHeardBrowseState() {
  int indices[MAX_HEARD];
  clampPageIndex(buildLastHeardVisibleIndices(indices, MAX_HEARD));
}

void normalizeSvxlinkHeardBrowseState() { clampPageIndex(heardRecordsHeld()); }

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
