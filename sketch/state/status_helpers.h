#pragma once
// Redraw and footer requests and the counters of fetch results.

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

// A full redraw of the current page at the end of the main-cycle turn.
void requestRedraw();
