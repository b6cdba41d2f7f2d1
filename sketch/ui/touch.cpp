// The touch reading turned into actions: a press state machine, two gestures
// and the tap dispatch over popups, header and page body. Every action only
// changes state and asks for a redraw; the loop draws at the end of the turn.
#include "touch.h"

#include <Arduino.h>

#include "sources/dashboard_poll.h"
#include "sources/dvswitch_source.h"
#include "sources/remote_actions.h"
#include "sources/svxlink_source.h"
#include "sources/watch/adsb_source.h"
#include "sources/watch/aprs_source.h"
#include "sources/watch/hamqsl_source.h"
#include "sources/watch/screen_mirror.h"
#include "sources/watch/weather_source.h"
#include "state/canonical_values.h"
#include "state/config_file.h"
#include "state/display_settings.h"
#include "state/globals.h"
#include "state/status_helpers.h"
#include "state/theme.h"
#include "ui/chrome.h"
#include "ui/heard_layout.h"
#include "ui/last_heard_page.h"
#include "ui/live_page.h"
#include "ui/popups.h"
#include "ui/redraw.h"
#include "ui/svxlink_pages.h"
#include "ui/watch/adsb_pages.h"
#include "ui/watch/alert_popup.h"
#include "ui/watch/aprs_pages.h"
#include "ui/watch/hamqsl_page.h"
#include "ui/watch/screen_mirror_page.h"
#include "ui/watch/weather_pages.h"
#include "ui/widgets.h"

namespace {

constexpr uint32_t TOUCH_REPEAT_MS = 1500;
constexpr int DRAG_SCROLL_MIN_PX = 48;
constexpr int DRAG_SCROLL_LINES = 3;
constexpr int SWIPE_MIN_PX = 160;
// Taps at or above this line belong to the header; a swipe must begin below the header band.
constexpr int HEADER_TAP_MAX_Y = 64;
constexpr int HEADER_BAND_BOTTOM = 68;

// The live page's ACTIONS launcher also takes taps up to 20 pixels beside it.
constexpr UiRect LIVE_ACTIONS_TAP = LIVE_ACTIONS_BUTTON.grown(20, 0);
// The brightness slider takes taps a little above and below its track.
constexpr int SLIDER_TAP_MARGIN_Y = 16;

struct PressState {
  uint32_t lastTouch = 0;
  uint32_t touchHeldSince = 0;
  bool touchHeld = false;
  int touchStartX = 0;
  int touchStartY = 0;
  bool swipeConsumed = false;
};
PressState press;

bool inRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

// A heard row takes taps on the column and the line just past its right and
// bottom edges too: both ends of its ranges count.
bool heardRowHit(const UiRect& row, int x, int y) {
  return inRange(x, row.x, row.right()) && inRange(y, row.y, row.y + row.h);
}

void resetDetailPopupScroll() {
  detailInfoPopupScrollLines = 0;
  detailInfoPopupMaxScrollLines = 0;
  detailInfoPopupPageStepLines = 1;
}

void resetAdsbPopupScroll() {
  adsbInfoPopupScrollLines = 0;
  adsbInfoPopupMaxScrollLines = 0;
  adsbInfoPopupPageStepLines = 1;
}

bool anyWatchFeatureEnabled() {
  return svxlinkFeatureEnabled() || aprsFeatureEnabled() || weatherFeatureEnabled() || hamqslFeatureEnabled() ||
         adsbFeatureEnabled() || screenMirrorFeatureEnabled();
}

// ---- manual refreshes ----

// Each asks for its data beside the cycle and returns at once: the page
// shows the refresh under way, the footer its outcome once it is in.
void refreshWeather(bool forecastPage) {
  requestWeatherRefresh(forecastPage);
  requestRedraw();
}

void refreshHamqsl() {
  requestHamqslRefresh();
  requestRedraw();
}

void refreshRadarSource() {
  if (isCurrentWatchAprs()) {
    aprsState.lastSuccessMillis = 0;
  } else {
    adsbState.lastAttemptMillis = 0;
  }
  startWatchRefreshFetch();
  requestRedraw();
}

// ---- overlays ----

// Opens the live page of a chosen source and asks for its data; the page
// shows at the end of this turn, the data once it is in.
void openSourcePage(WatchSource source, Page page) {
  setCurrentWatchSource(source);
  // Before the page is drawn: the new source's page never shows the old one's values.
  forgetOtherSourceValues();
  currentPage = page;
  switch (source) {
    case WATCH_DVSWITCH:
      restartDataFetch(false);
      break;
    case WATCH_WEATHER:  // data within its interval is shown as it is: the arrival asks nothing
      startWeatherFetchIfStale();
      break;
    case WATCH_HAMQSL: startHamqslFetchIfStale(); break;
    case WATCH_ADSB:
      if (adsbFeatureEnabled()) restartDataFetch(true);
      break;
    case WATCH_SCREEN_MIRROR:
      screenMirrorBeginIfNeeded();
      break;
    default:
      break;
  }
}

void tapWatchSourcePopup(int x, int y) {
  const WatchSourcePopupLayout l = watchSourcePopupLayout();
  for (int k = 0; k < l.count; ++k) {
    if (!pointInRect(x, y, l.buttonX(k), l.buttonY(k), l.btnW, l.btnH)) continue;
    watchSourcePopupOpen = false;
    const WatchSource source = l.sources[k];
    const bool ownPage = source == WATCH_MMDVM || source == WATCH_DVSWITCH || source == WATCH_SVXLINK ||
                         source == WATCH_WEATHER;
    openSourcePage(source, ownPage ? watchSourcePopupTargetPage : PAGE_LIVE);
    requestRedraw();
    return;
  }
  if (pointInRect(x, y, l.popupX, l.popupY, l.popupW, l.popupH)) return;
  watchSourcePopupOpen = false;
  requestRedraw();
}

void tapModeConfirmPopup(int x, int y) {
  int px, py, pw, ph, noX, noY, noW, noH, yesX, yesY, yesW, yesH;
  getModeConfirmPopupLayout(px, py, pw, ph, noX, noY, noW, noH, yesX, yesY, yesW, yesH);
  const bool yes = pointInRect(x, y, yesX, yesY, yesW, yesH);
  const String label = modeConfirmTargetLabel;
  const bool enable = modeConfirmEnableRequested;
  const bool dvswitch = modeConfirmIsDvswitch;
  modeConfirmPopupOpen = false;
  modeConfirmIsDvswitch = false;
  requestRedraw();
  if (yes) startModeToggleTask(label, enable, dvswitch);
}

void tapQuickActionPopup(int x, int y) {
  const bool svx = activeQuickActionIsSvxlink;
  const bool dvs = activeQuickActionIsDvswitch;
  const int limit = quickActionSlotLimit(svx, dvs);
  for (int s = 0; s < limit; ++s) {
    int bx, by, bw, bh;
    quickActionSlotRect(s, bx, by, bw, bh);
    if (!pointInRect(x, y, bx, by, bw, bh)) continue;
    if (!isQuickActionSlotConfigured(s, svx, dvs)) {
      setTapFooterText("Preset slot is empty.");
      return;
    }
    quickActionPopupOpen = false;
    requestRedraw();
    startQuickActionTask(static_cast<uint8_t>(s), svx, dvs);
    return;
  }
  quickActionPopupOpen = false;
  requestRedraw();
}

void openQuickActionPopup(bool svxlink, bool dvswitch) {
  activeQuickActionIsSvxlink = svxlink;
  activeQuickActionIsDvswitch = dvswitch;
  quickActionPopupOpen = true;
  requestRedraw();
}

// ---- header ----

void tapHeader(int x, int y) {
  if (inRange(x, HEADER_CLOCK_X, HEADER_CLOCK_X + HEADER_CLOCK_W - 1) &&
      inRange(y, HEADER_CLOCK_Y, HEADER_CLOCK_Y + HEADER_CLOCK_H - 1)) {
    currentPage = PAGE_ABOUT;
    requestRedraw();
    return;
  }
  int tab = -1;
  for (int i = 0; i < 4; ++i) {
    const int left = HEADER_TAB_X + (HEADER_TAB_W + HEADER_TAB_GAP) * i;
    if (inRange(x, left, left + HEADER_TAB_W - 1)) tab = i;
  }
  if (tab < 0) return;

  const bool apPage = setupRequired && apModeActive;
  const Page infoPage = apPage ? PAGE_AP : PAGE_INFO;
  const bool threeTabs = isCurrentWatchHamqsl() || isCurrentWatchScreenMirror();
  if (tab == 0) {
    if (anyWatchFeatureEnabled()) {
      watchSourcePopupTargetPage = PAGE_LIVE;
      watchSourcePopupOpen = true;
    } else {
      currentPage = PAGE_LIVE;
    }
  } else if (threeTabs) {
    if (tab == 3) return;
    currentPage = tab == 1 ? PAGE_STATUS : infoPage;
  } else if (tab == 1) {
    currentPage = PAGE_LAST;
    if (isCurrentWatchWeather()) startWeatherForecastFetchIfStale();
  } else {
    currentPage = tab == 2 ? PAGE_STATUS : infoPage;
  }
  requestRedraw();
}

// ---- page bodies ----

void tapModeButton(int x, int y, bool dvswitch) {
  String label;
  if (liveModeButtonTouchHit(x, y, label)) openModeConfirmPopup(label, dvswitch);
}

void tapLivePage(int x, int y) {
  if (isCurrentWatchScreenMirror()) {
    screenMirrorHandleTouch(x, y);
  } else if (isCurrentWatchWeather()) {
    if (WEATHER_REFRESH_BUTTON.contains(x, y)) refreshWeather(false);
  } else if (isCurrentWatchHamqsl()) {
    if (HAMQSL_REFRESH_BUTTON.contains(x, y)) refreshHamqsl();
  } else if (isCurrentWatchAprs()) {
    if (APRS_REFRESH_BUTTON.contains(x, y)) refreshRadarSource();
  } else if (isCurrentWatchAdsb()) {
    if (ADSB_REFRESH_BUTTON.contains(x, y)) refreshRadarSource();
  } else if (isCurrentWatchDvswitch()) {
    tapModeButton(x, y, true);
    if (LIVE_ACTIONS_TAP.contains(x, y)) {
      if (hasConfiguredQuickActions(false, true)) {
        openQuickActionPopup(false, true);
      } else {
        setTapFooterText("No DVSwitch target presets are configured yet.");
      }
    }
  } else if (isCurrentWatchSvxlink()) {
    if (svxlinkAprsAlertVisible() && SVXLINK_APRS_BADGE.contains(x, y)) {
      openSvxlinkAprsCommentPopup();
    } else if (SVXLINK_ACTIONS_BUTTON.contains(x, y)) {
      if (hasConfiguredQuickActions(true, false)) {
        openQuickActionPopup(true, false);
      } else {
        setTapFooterText("No SVXLink actions are configured yet.");
      }
    }
  } else {
    tapModeButton(x, y, false);
    if (LIVE_ACTIONS_TAP.contains(x, y)) {
      if (hasConfiguredQuickActions(false, false)) {
        openQuickActionPopup(false, false);
      } else {
        setTapFooterText("No quick actions are configured yet.");
      }
    }
  }
}

// The row of the browser page under the point, or -1.
int heardRowAt(int x, int y, int rowsOnPage) {
  for (int i = 0; i < rowsOnPage && i < LAST_HEARD_ROWS_PER_PAGE; ++i) {
    if (heardRowHit(heardRowBox(i), x, y)) return i;
  }
  return -1;
}

int pageCountFor(int rows) { return (rows + LAST_HEARD_ROWS_PER_PAGE - 1) / LAST_HEARD_ROWS_PER_PAGE; }

void openDetailPopup(int heardIndex) {
  selectedHeardIndex = heardIndex;
  resetDetailPopupScroll();
  detailPopupOpen = true;
  requestRedraw();
}

// Previous and next; true when the tap was on one of them.
bool tapPager(int x, int y, int pages) {
  if (HEARD_PREV_BUTTON.contains(x, y)) {
    if (lastHeardPageIndex >= 1) {
      --lastHeardPageIndex;
      requestRedraw();
    }
    return true;
  }
  if (HEARD_NEXT_BUTTON.contains(x, y)) {
    if (lastHeardPageIndex + 1 < pages) {
      ++lastHeardPageIndex;
      requestRedraw();
    }
    return true;
  }
  return false;
}

void tapHeardBrowser(int x, int y) {
  if (isSvxlinkBackend()) {
    normalizeSvxlinkHeardBrowseState();
    const int firstRow = lastHeardPageIndex * LAST_HEARD_ROWS_PER_PAGE;
    if (tapPager(x, y, pageCountFor(heardCount))) return;
    const int row = heardRowAt(x, y, heardCount - firstRow);
    if (row >= 0) openDetailPopup(firstRow + row);
    return;
  }
  normalizeLastHeardBrowseState();
  if (LAST_HEARD_FILTER_BUTTON.contains(x, y)) {
    lastHeardFilter = static_cast<LastHeardFilter>((static_cast<int>(lastHeardFilter) + 1) % 7);
    lastHeardPageIndex = 0;
    requestRedraw();
    return;
  }
  if (LAST_HEARD_SORT_BUTTON.contains(x, y)) {
    lastHeardSort = static_cast<LastHeardSort>((static_cast<int>(lastHeardSort) + 1) % 3);
    lastHeardPageIndex = 0;
    requestRedraw();
    return;
  }
  int indices[MAX_HEARD];
  const int visible = buildLastHeardVisibleIndices(indices, MAX_HEARD);
  if (tapPager(x, y, pageCountFor(visible))) return;
  const int firstRow = lastHeardPageIndex * LAST_HEARD_ROWS_PER_PAGE;
  const int row = heardRowAt(x, y, visible - firstRow);
  if (row >= 0) openDetailPopup(indices[firstRow + row]);
}

void tapLastPage(int x, int y) {
  if (isCurrentWatchWeather()) {
    if (WEATHER_REFRESH_BUTTON.contains(x, y)) refreshWeather(true);
  } else if (isCurrentWatchHamqsl()) {
    if (HAMQSL_REFRESH_BUTTON.contains(x, y)) refreshHamqsl();
  } else if (isCurrentWatchAprs()) {
    tryOpenAprsRadarStationPopup(x, y);
  } else if (isCurrentWatchAdsb()) {
    if (!tryOpenAdsbRadarAircraftPopup(x, y) && ADSB_REFRESH_BUTTON.contains(x, y)) refreshRadarSource();
  } else {
    tapHeardBrowser(x, y);
  }
}

void tapStatusPage(int x, int y) {
  if (!inRange(x, BRIGHT_SLIDER_X, BRIGHT_SLIDER_X + BRIGHT_SLIDER_W) ||
      !inRange(y, BRIGHT_SLIDER_Y - SLIDER_TAP_MARGIN_Y, BRIGHT_SLIDER_Y + BRIGHT_SLIDER_H + SLIDER_TAP_MARGIN_Y))
    return;
  const uint8_t before = cfg.brightness;
  setBrightnessFromTouchX(x);
  applyBrightness();
  // A tap on the knob's own place writes nothing: the storage wears with every save.
  if (cfg.brightness != before) saveConfigToFile();
  requestRedraw();
}

void tapBody(int x, int y) {
  switch (currentPage) {
    case PAGE_LIVE:
      if (!setupRequired) tapLivePage(x, y);
      break;
    case PAGE_LAST:
      if (setupRequired) {
        tapHeardBrowser(x, y);
      } else {
        tapLastPage(x, y);
      }
      break;
    case PAGE_STATUS:
      tapStatusPage(x, y);
      break;
    default:
      break;  // info, about and access-point pages take no body taps
  }
}

// Exactly one receiver per tap: the topmost open overlay, else header or body.
void dispatchTap(int x, int y) {
  if (alertToastVisible()) {
    handleAlertPopupTap(x, y);
  } else if (aprsCommentPopupOpen) {
    handleAprsCommentPopupTap(x, y);
  } else if (watchSourcePopupOpen) {
    tapWatchSourcePopup(x, y);
  } else if (modeConfirmPopupOpen) {
    tapModeConfirmPopup(x, y);
  } else if (quickActionPopupOpen) {
    tapQuickActionPopup(x, y);
  } else if (adsbInfoPopupOpen) {
    adsbInfoPopupOpen = false;
    selectedAdsbAircraftHex = "";
    resetAdsbPopupScroll();
    requestRedraw();
  } else if (detailPopupOpen) {
    detailPopupOpen = false;
    selectedHeardIndex = -1;
    resetDetailPopupScroll();
    requestRedraw();
  } else if (y <= HEADER_TAP_MAX_Y) {
    tapHeader(x, y);
  } else {
    tapBody(x, y);
  }
}

// A drag while the finger is down; true when it used up the press.
bool handleDrag(int x, int y, uint32_t now) {
  const int dx = x - press.touchStartX;
  const int dy = y - press.touchStartY;
  const bool vertical = abs(dy) >= DRAG_SCROLL_MIN_PX && abs(dy) > abs(dx);
  const int lines = dy < 0 ? DRAG_SCROLL_LINES : -DRAG_SCROLL_LINES;  // upwards shows later lines
  const bool toast = alertToastVisible();
  if (toast || aprsCommentPopupOpen) {
    if (vertical) {
      if (toast) {
        changeAlertPopupScroll(lines);
      } else {
        changeAprsInfoPopupScroll(lines);
      }
      press.swipeConsumed = true;
      press.lastTouch = lastInteractionMillis = now;
      return true;
    }
  }
  if (!toast && abs(dx) >= SWIPE_MIN_PX && abs(dx) > 2 * abs(dy) && press.touchStartY > HEADER_BAND_BOTTOM) {
    press.swipeConsumed = handleWatchSourceSwipe(dx);
    if (press.swipeConsumed) {
      press.lastTouch = lastInteractionMillis = now;
      return true;
    }
  }
  return false;
}

constexpr WatchSource SWIPE_CYCLE[] = {WATCH_MMDVM, WATCH_DVSWITCH, WATCH_SVXLINK, WATCH_APRS,
                                       WATCH_WEATHER, WATCH_HAMQSL, WATCH_ADSB};
constexpr int SWIPE_CYCLE_LEN = sizeof(SWIPE_CYCLE) / sizeof(SWIPE_CYCLE[0]);

const char* swipeFooterName(WatchSource source) {
  switch (source) {
    case WATCH_DVSWITCH: return "DVSwitch";
    case WATCH_SVXLINK: return "SVXLink";
    case WATCH_APRS: return "APRS";
    case WATCH_WEATHER: return "Weather";
    case WATCH_HAMQSL: return "HAMQSL";
    case WATCH_ADSB: return "ADSB";
    default: return "MMDVM";
  }
}

}  // namespace

bool getTouchPoint(int& x, int& y) {
  if (!ts.touched()) return false;
  const TS_Point p = ts.getPoint();
  int px = constrain(static_cast<int>(p.x), 0, SCREEN_W - 1);
  int py = constrain(static_cast<int>(p.y), 0, SCREEN_H - 1);
  // The window shows the picture turned by the same setting, so the mouse over a
  // drawn button lands on that button.
  if (runtimeFlipScreenEnabled()) {
    px = SCREEN_W - 1 - px;
    py = SCREEN_H - 1 - py;
  }
  x = px;
  y = py;
  return true;
}

bool watchSourceAvailable(int source) {
  // The screen mirror is chosen in the source popup only, never by swipe.
  if (source < WATCH_MMDVM || source > WATCH_DVSWITCH || source == WATCH_SCREEN_MIRROR) return false;
  return watchSourceEnabled(static_cast<WatchSource>(source));
}

bool handleWatchSourceSwipe(int dx) {
  if (screensaverActive || setupRequired || anyOverlayOpen()) return false;
  if (currentPage != PAGE_LIVE && currentPage != PAGE_LAST) return false;
  int current = 0;
  for (int i = 0; i < SWIPE_CYCLE_LEN; ++i) {
    if (SWIPE_CYCLE[i] == currentWatchSource) current = i;
  }
  const int step = dx < 0 ? 1 : -1;
  WatchSource found = currentWatchSource;
  bool any = false;
  for (int k = 1; k <= SWIPE_CYCLE_LEN && !any; ++k) {
    const int pos = ((current + step * k) % SWIPE_CYCLE_LEN + SWIPE_CYCLE_LEN) % SWIPE_CYCLE_LEN;
    if (watchSourceAvailable(SWIPE_CYCLE[pos])) {
      found = SWIPE_CYCLE[pos];
      any = true;
    }
  }
  if (!any || found == currentWatchSource) return false;
  // The answer first: the new source's own footer waits behind it.
  setTapFooterText(String("WATCH: ") + swipeFooterName(found));
  openSourcePage(found, PAGE_LIVE);
  requestRedraw();
  return true;
}

void handleTouch() {
  const uint32_t now = millis();
  int x = 0;
  int y = 0;
  if (!getTouchPoint(x, y)) {
    press.touchHeld = false;
    press.touchHeldSince = 0;
    press.swipeConsumed = false;
    return;
  }
  if (!press.touchHeld) {
    press.touchHeldSince = now;
    press.touchStartX = x;
    press.touchStartY = y;
    press.swipeConsumed = false;
  } else if (!press.swipeConsumed && handleDrag(x, y, now)) {
    return;
  }

  if (screensaverActive) {
    // The first press only wakes the screen; what lies under it is not tapped.
    press.touchHeld = true;
    press.lastTouch = lastInteractionMillis = now;
    setScreensaverActive(false);
    tft.fillScreen(theme.bg);
    requestRedraw();
    return;
  }

  // A held press acts again; one used up by a drag or swipe never does.
  if (press.touchHeld && !press.swipeConsumed && now - press.touchHeldSince > TOUCH_REPEAT_MS) {
    press.touchHeld = false;
    press.touchHeldSince = now;
  }
  if (press.touchHeld || press.swipeConsumed) return;
  if (now - press.lastTouch < TOUCH_DEBOUNCE_MS) return;

  press.touchHeld = true;
  press.touchHeldSince = press.lastTouch = lastInteractionMillis = now;
  noteUserInteraction(true);
  dispatchTap(x, y);
}

void resetTouchPress() { press = PressState(); }
