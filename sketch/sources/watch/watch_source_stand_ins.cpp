// The watch sources' fetches in this build: nothing is fetched, so nothing is
// ever parsed, and the texts made of their data stay at their empty forms.
#include "sources/watch/adsb_source.h"
#include "sources/watch/alert_source.h"
#include "sources/watch/aprs_source.h"
#include "sources/watch/hamqsl_source.h"
#include "sources/watch/screen_mirror.h"
#include "sources/watch/weather_source.h"
#include "state/heard_model.h"  // firstNonEmpty
#include "state/text_helpers.h"
#include "state/watch_state.h"

bool fetchAprsData(bool) { return false; }
bool fetchAdsbData(bool) { return false; }
void pollAlertDataIfDue() {}
bool fetchHamqslData() { return false; }
void screenMirrorBeginIfNeeded() {}
void screenMirrorStop() {}
void screenMirrorService() {}
bool fetchWeatherData() { return false; }
bool fetchWeatherForecastData() { return false; }

String weatherDetailSummary() {
  return weatherState.valid ? firstNonEmpty(trimSafe(weatherState.description), trimSafe(weatherState.summary),
                                            "Weather updated", "", "", "")
                            : String("");
}

String weatherWindText() {
  return weatherState.valid ? String(weatherState.windSpeedMs * 3.6f, weatherState.windSpeedMs * 3.6f < 10 ? 1 : 0) +
                                  " km/h"
                            : String("-");
}
