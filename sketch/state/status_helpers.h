#pragma once
// Redraw and footer requests, screen activity (what wakes the screensaver),
// short status texts and the counters of fetch results.

#include <Arduino.h>

// Counters nothing displays; every time stamp is a millis() value.
struct DiagnosticsState {
  uint32_t fetchOk = 0;
  uint32_t fetchFail = 0;
  uint32_t consecutiveFetchFailures = 0;
  uint32_t lastApiLatencyMs = 0;
  int32_t lastApiStatusCode = 0;
  uint32_t lastFetchMillis = 0;
  uint32_t lastFetchSuccessMillis = 0;
  uint32_t weatherOk = 0;
  uint32_t weatherFail = 0;
  int32_t lastWeatherHttpCode = 0;
  uint32_t lastWeatherAttemptMillis = 0;
  uint32_t lastWeatherSuccessMillis = 0;
};

extern DiagnosticsState diagnosticsState;

// The footer's text; footerDirty asks for it to be drawn.
extern String footerText;

// A full redraw of the current page at the end of the main-cycle turn.
void requestRedraw();
// Posts a new footer text; the same text again changes nothing at all.
void setFooterText(const String& text, bool countAsScreenActivity);

// Orientation, a background-filled screen, backlight, and a full redraw.
void applyDisplaySettings();
void setScreensaverActive(bool active);
// Activity keeps the display awake: it restarts the screensaver timeout and
// wakes the screen. Touch and other activity are treated alike.
void noteScreenActivity(bool fromTouch);
void noteUserInteraction(bool fromTouch);

// "2d 5h", "3h 12m" or "7m" since start.
String formatUptimeBrief();
String getBuildStamp();
String getDisplayDeviceLabel();
// The board keeps its record storage on the heap; the desktop needs nothing.
bool initDramSaverHeapStorage();

// Records a dashboard poll; a redraw is requested when the dashboard starts or
// stops answering, so the live page never shows a silent dashboard as healthy.
void noteApiFetchResult(bool ok, int statusCode, uint32_t latencyMs);
// The last dashboard poll got an HTTP answer (2xx or 3xx), or none was made yet.
// A page that answered but could not be read still counts as answering.
bool dashboardAnswering();
void noteWeatherFetchResult(bool ok, int statusCode);
void noteHamqslFetchResult(bool ok, int statusCode);

