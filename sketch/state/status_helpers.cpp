#include "status_helpers.h"

#include "display_settings.h"
#include "globals.h"

String footerText = "Booting...";
DiagnosticsState diagnosticsState;

void requestRedraw() { uiDirty = true; }

namespace {

// A tap's answer in the footer, and what other posts asked for meanwhile.
struct TapFooterHold {
  bool held = false;
  uint32_t since = 0;
  bool waiting = false;
  String waitingText;
  bool waitingActivity = false;
  bool waitingFromSource = false;
};

TapFooterHold tapFooterHold;
// Whether the footer shown is a source's text (another source's page does not
// show it) or one of the system's (the network, the web UI, a tap's answer).
bool footerFromSource = false;
// The footer shows a tap's answer: when it gives way is traced, so that how
// long it held can be read from the log by the program's own clock.
bool tapAnswerShown = false;

bool tapFooterHoldRunning() {
  if (!tapFooterHold.held) return false;
  if ((uint32_t)(millis() - tapFooterHold.since) < TAP_FOOTER_HOLD_MS) return true;
  tapFooterHold.held = false;
  return false;
}

void showFooterText(const String& text, bool countAsScreenActivity, bool waited = false) {
  if (text == footerText) return;
  if (tapAnswerShown) {
    tapAnswerShown = false;
    desktopTrace("[DESKTOP][FOOTER] tap answer replaced at %u ms by a %s text: %s\n", static_cast<unsigned>(millis()),
                 waited ? "waiting" : "new", text.c_str());
  }
  footerText = text;
  footerDirty = true;
  if (countAsScreenActivity) noteScreenActivity(false);
}

void postFooter(const String& text, bool countAsScreenActivity, bool fromSource, bool waited = false) {
  if (tapFooterHoldRunning()) {
    tapFooterHold.waiting = true;
    tapFooterHold.waitingText = text;
    tapFooterHold.waitingActivity = tapFooterHold.waitingActivity || countAsScreenActivity;
    tapFooterHold.waitingFromSource = fromSource;
    return;
  }
  tapFooterHold.waiting = false;
  tapFooterHold.waitingText = String();
  tapFooterHold.waitingActivity = false;
  footerFromSource = fromSource;
  showFooterText(text, countAsScreenActivity, waited);
}

// The last footer each watch source posted, by its WatchSource value.
constexpr int kFooterOwners = WATCH_DVSWITCH + 1;
String sourceFooters[kFooterOwners];

bool knownOwner(WatchSource owner) { return owner >= 0 && owner < kFooterOwners; }

}  // namespace

void setFooterText(const String& text, bool countAsScreenActivity) {
  postFooter(text, countAsScreenActivity, false);
}

void setSourceFooterText(WatchSource owner, const String& text, bool countAsScreenActivity) {
  if (!knownOwner(owner)) return;
  sourceFooters[owner] = text;
  if (owner == currentWatchSource) postFooter(text, countAsScreenActivity, true);
}

void showCurrentSourceFooter() {
  const String own = knownOwner(currentWatchSource) ? sourceFooters[currentWatchSource] : String();
  // Another source's text goes (none is better than a wrong one); the
  // system's stays unless this source has one of its own.
  const bool sourceText =
      tapFooterHoldRunning() ? tapFooterHold.waiting && tapFooterHold.waitingFromSource : footerFromSource;
  if (own.length() > 0 || sourceText) postFooter(own, false, true);
}

void forgetSourceFooters() {
  for (String& text : sourceFooters) text = String();
  footerFromSource = false;
}

WatchSource hotspotFooterOwner() {
  return currentWatchSource == WATCH_APRS ? WATCH_MMDVM : currentWatchSource;
}

void setTapFooterText(const String& text) {
  tapFooterHold.held = true;
  tapFooterHold.since = millis();
  tapFooterHold.waiting = false;
  tapFooterHold.waitingText = String();
  tapFooterHold.waitingActivity = false;
  footerFromSource = false;
  showFooterText(text, true);
  tapAnswerShown = true;
  desktopTrace("[DESKTOP][FOOTER] tap answer at %u ms: %s\n", static_cast<unsigned>(tapFooterHold.since), text.c_str());
}

void endTapFooterHold() {
  tapFooterHold = TapFooterHold();
  tapAnswerShown = false;
}

void releaseHeldFooterText() {
  if (tapFooterHoldRunning() || !tapFooterHold.waiting) return;
  // postFooter clears the waiting text before it shows it.
  const String text = tapFooterHold.waitingText;
  postFooter(text, tapFooterHold.waitingActivity, tapFooterHold.waitingFromSource, true);
}

void applyDisplaySettings() {
  applyPanelOrientation();
  tft.fillScreen(theme.bg);
  applyBrightness();
  requestRedraw();
}

void setScreensaverActive(bool active) {
  if (active == screensaverActive) return;
  screensaverActive = active;
  applyBrightness();
  footerDirty = true;
  requestRedraw();
  if (active) {
    detailPopupOpen = false;
    selectedHeardIndex = -1;
    lastScreensaverFrameMillis = 0;
  }
}

void noteScreenActivity(bool fromTouch) {
  (void)fromTouch;
  lastInteractionMillis = millis();
  if (!screensaverActive) return;
  setScreensaverActive(false);
  // The next redraw starts from a clean screen, not the screensaver's picture.
  tft.fillScreen(theme.bg);
  requestRedraw();
}

void noteUserInteraction(bool fromTouch) { noteScreenActivity(fromTouch); }

String formatUptimeBrief() {
  const uint32_t seconds = (uint32_t)(millis() - programStartMillis) / 1000;
  const uint32_t days = seconds / 86400;
  const uint32_t hours = (seconds % 86400) / 3600;
  const uint32_t minutes = (seconds % 3600) / 60;
  if (days > 0) return String(days) + "d " + String(hours) + "h";
  if (hours > 0) return String(hours) + "h " + String(minutes) + "m";
  return String(minutes) + "m";
}

String getBuildStamp() { return String(__DATE__) + " " + __TIME__; }

String getDisplayDeviceLabel() { return "Desktop SDL2"; }

bool initDramSaverHeapStorage() { return true; }

bool dashboardAnswering() {
  const DiagnosticsState& d = diagnosticsState;
  if (d.fetchOk == 0 && d.fetchFail == 0) return true;
  return d.lastApiStatusCode >= 200 && d.lastApiStatusCode < 400;
}

void noteApiFetchResult(bool ok, int statusCode, uint32_t latencyMs) {
  DiagnosticsState& d = diagnosticsState;
  const bool answeringBefore = dashboardAnswering();
  d.lastApiLatencyMs = latencyMs;
  d.lastApiStatusCode = statusCode;
  d.lastFetchMillis = millis();
  if (ok) {
    ++d.fetchOk;
    d.consecutiveFetchFailures = 0;
    d.lastFetchSuccessMillis = d.lastFetchMillis;
  } else {
    ++d.fetchFail;
    ++d.consecutiveFetchFailures;
  }
  if (dashboardAnswering() != answeringBefore) requestRedraw();
}

namespace {

// The dashboard's pages as the status box sees them. No HTTP status is a fault
// of the host, so any page's answer ends it; an HTTP error belongs to its page
// and stands until that page answers well.
struct DashboardPages {
  uint32_t generation = 0;
  bool silent = false;
  int httpError[DASHBOARD_PAGE_COUNT] = {};
};

DashboardPages& dashboardPages() {
  static DashboardPages pages;
  return pages;
}

}  // namespace

void noteDashboardPageAnswer(DashboardPage page, bool answered, int httpStatus) {
  if (page >= DASHBOARD_PAGE_COUNT) return;
  const String before = dashboardTroubleText();
  DashboardPages& pages = dashboardPages();
  if (pages.generation != dataSourceGeneration) pages = DashboardPages();
  pages.generation = dataSourceGeneration;
  pages.silent = !answered;
  // A page that got no answer keeps what it answered last.
  if (answered) pages.httpError[page] = httpStatus >= 400 ? httpStatus : 0;
  if (dashboardTroubleText() != before) requestRedraw();
}

void forgetDashboardPages() { dashboardPages() = DashboardPages(); }

bool hotspotReportsDown() { return hotspotRadioStateOf(hotspotStatusText) == HOTSPOT_RADIO_DOWN; }

String dashboardTroubleText() {
  const DashboardPages& pages = dashboardPages();
  if (pages.generation != dataSourceGeneration) return "";
  if (pages.silent) return "Dashboard not answering";
  for (int code : pages.httpError) {
    if (code != 0) return "Dashboard HTTP " + String(code);
  }
  return "";
}

void noteWeatherFetchResult(bool ok, int statusCode) {
  DiagnosticsState& d = diagnosticsState;
  d.lastWeatherAttemptMillis = millis();
  d.lastWeatherHttpCode = statusCode;
  if (ok) {
    ++d.weatherOk;
    d.lastWeatherSuccessMillis = d.lastWeatherAttemptMillis;
  } else {
    ++d.weatherFail;
  }
}

void noteHamqslFetchResult(bool, int) {}
