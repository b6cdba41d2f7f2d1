#include "status_helpers.h"

#include "display_settings.h"
#include "globals.h"

String footerText = "Booting...";
DiagnosticsState diagnosticsState;

void requestRedraw() { uiDirty = true; }

void setFooterText(const String& text, bool countAsScreenActivity) {
  if (text == footerText) return;
  footerText = text;
  footerDirty = true;
  if (countAsScreenActivity) noteScreenActivity(false);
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
  const uint32_t seconds = millis() / 1000;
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
