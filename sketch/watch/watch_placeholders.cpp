// Stand-ins for the watch sources' functions until their real definitions
// land. Each keeps what its callers rely on; delete a line when its real
// definition arrives.
#include "state/globals.h"
#include "state/status_helpers.h"
#include "state/text_helpers.h"
#include "ui/chrome.h"
#include "watch/aprs_adsb/adsb_source.h"
#include "watch/aprs_adsb/aprs_source.h"
#include "watch/weather_alerts/alert_source.h"
#include "watch/weather_alerts/hamqsl_source.h"
#include "watch/weather_alerts/screen_mirror.h"
#include "watch/weather_alerts/weather_source.h"

// Assigning a default-constructed AprsState resets every field at once, so a field added to
// AprsState later is reset too.
void resetAprsState() { aprsState = AprsState(); }
void clearAdsbData() { adsbState = AdsbState(); }
// "data/x.json" gives "/data/x.json", "/x" stays as it is, and a blank or all-space path gives
// ADSB_AIRCRAFT_PATH_DEFAULT.
String adsbNormalizePath(const String& path) { String p = trimSafe(path); if (p.length() == 0) return ADSB_AIRCRAFT_PATH_DEFAULT; return p.startsWith("/") ? p : "/" + p; }
bool fetchWeatherData() { return false; }
// Everything else is reset, but the forecast error, its last HTTP code and fetchInProgress are
// copied over, so a fetch that is running still shows as running.
void clearWeatherData() { WeatherState fresh; fresh.forecastError = weatherState.forecastError; fresh.forecastLastHttpCode = weatherState.forecastLastHttpCode; fresh.fetchInProgress = weatherState.fetchInProgress; weatherState = fresh; }
bool fetchHamqslData() { return false; }
void clearHamqslData() { hamqslState = HamqslState(); }
// Only these three fields change; the rest of alertToastState is left as it was.
void clearAlertToast() { alertToastState.visible = false; alertToastState.valid = false; alertToastState.visibleUntilMillis = 0; }
void screenMirrorBeginIfNeeded() {}
void screenMirrorStop() {}
bool fetchAdsbData(bool) { return false; }
bool fetchAprsData(bool) { return false; }
void drawAdsbInfoPopup() {}
void drawAprsCommentPopup() {}
// A visibleUntilMillis of 0 means no time limit. Otherwise the signed difference keeps working
// across the millis() wrap: at millis 100 with until 200, the difference is -100, so the toast is
// still visible.
bool alertToastVisible() { return alertToastState.visible && (alertToastState.visibleUntilMillis == 0 || int32_t(millis() - alertToastState.visibleUntilMillis) < 0); }
void pollAlertDataIfDue() {}
void drawAlertToastOverlay() {}
void screenMirrorService() {}
// Always font 2, whatever the panel size.
uint8_t svxlinkSmallTextFont() { return 2; }
// These page drawers draw only the header tabs and the footer, leaving the body area empty.
void drawAprsLivePage() { drawTopTabs(); drawFooter(); }
void drawAdsbLivePage() { drawTopTabs(); drawFooter(); }
void drawWeatherLivePage() { drawTopTabs(); drawFooter(); }
void drawHamqslLivePage() { drawTopTabs(); drawFooter(); }
void drawScreenMirrorPage() { drawTopTabs(); drawFooter(); }
String weatherIconPathForCodeSized(const String&, uint8_t) { return ""; }
// Returns the first non-empty of description, summary and "Weather updated"; the three empty
// strings fill firstNonEmpty's six slots.
String weatherDetailSummary() { return weatherState.valid ? firstNonEmpty(trimSafe(weatherState.description), trimSafe(weatherState.summary), "Weather updated", "", "", "") : String(""); }
// Converts m/s to km/h by multiplying by 3.6, with one decimal below 10: 2 m/s gives "7.2 km/h"
// and 5 m/s gives "18 km/h".
String weatherWindText() { return weatherState.valid ? String(weatherState.windSpeedMs * 3.6f, weatherState.windSpeedMs * 3.6f < 10 ? 1 : 0) + " km/h" : String("-"); }
void drawAprsHeardPage() { drawTopTabs(); drawFooter(); }
void drawAdsbHeardPage() { drawTopTabs(); drawFooter(); }
void drawWeatherForecastPage() { drawTopTabs(); drawFooter(); }
// A tap is reported as handled whenever a toast shows, so it does not reach the page beneath.
bool handleAlertPopupTap(int, int) { return alertToastVisible(); }
void changeAlertPopupScroll(int) { requestRedraw(); }
bool handleAprsCommentPopupTap(int, int) { return aprsCommentPopupOpen; }
// The result is clamped to 0 through max(0, max lines): at 3 with a delta of -5 and a maximum of
// 10 it gives 0, and a negative maximum also gives 0.
void changeAprsInfoPopupScroll(int deltaLines) { aprsInfoPopupScrollLines = constrain(aprsInfoPopupScrollLines + deltaLines, 0, max(0, aprsInfoPopupMaxScrollLines)); requestRedraw(); }
bool tryOpenAprsRadarStationPopup(int, int) { return false; }
bool tryOpenAdsbRadarAircraftPopup(int, int) { return false; }
bool screenMirrorHandleTouch(int, int) { return false; }
bool fetchWeatherForecastData() { return false; }
