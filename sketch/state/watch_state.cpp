/*
 * Holds the one global record of each watch source, the lookup caches with their write cursors,
 * the SvxLink module list and the popups' selection and scroll values. A reset assigns a
 * default-constructed record. The APRS and ADS-B resets also close their popups, so a popup never
 * keeps a selection from data that has been cleared.
 */
#include "watch_state.h"

#include "app_config.h"
#include "text_helpers.h"

WeatherState weatherState;
HamqslState hamqslState;
AdsbState adsbState;
AlertToastState alertToastState;
AprsState aprsState;

AdsbAirlineLookupCacheEntry adsbAirlineLookupCache[ADSB_AIRLINE_LOOKUP_CACHE_SIZE];
uint8_t adsbAirlineLookupCacheNext = 0;
RadioIdLookupCacheEntry radioIdLookupCache[RADIOID_LOOKUP_CACHE_SIZE];
int radioIdLookupCacheWriteIndex = 0;
TargetNameLookupCacheEntry targetNameLookupCache[TARGET_NAME_LOOKUP_CACHE_SIZE];
int targetNameLookupCacheWriteIndex = 0;
SvxlinkModuleState svxlinkModules[SVXLINK_MAX_MODULES];
uint8_t svxlinkModuleCount = 0;
int alertPopupScrollLines = 0;
int alertPopupMaxScrollLines = 0;
int alertPopupPageStepLines = 1;
bool aprsCommentPopupOpen = false;
String selectedAprsNearbyCall;
int aprsInfoPopupScrollLines = 0;
int aprsInfoPopupMaxScrollLines = 0;
int aprsInfoPopupPageStepLines = 1;
bool adsbInfoPopupOpen = false;
String selectedAdsbAircraftHex;
int adsbInfoPopupScrollLines = 0;
int adsbInfoPopupMaxScrollLines = 0;
int adsbInfoPopupPageStepLines = 1;

void clearRadioIdLookupCache() {
  // Each entry goes back to its default with valid false, and the cursor returns to slot 0.
  for (RadioIdLookupCacheEntry& e : radioIdLookupCache) e = RadioIdLookupCacheEntry();
  radioIdLookupCacheWriteIndex = 0;
}

void closeAprsInfoPopup() {
  aprsCommentPopupOpen = false;
  selectedAprsNearbyCall = "";
  aprsInfoPopupScrollLines = 0;
  aprsInfoPopupMaxScrollLines = 0;
  aprsInfoPopupPageStepLines = 1;
}

void closeAdsbInfoPopup() {
  adsbInfoPopupOpen = false;
  selectedAdsbAircraftHex = "";
  adsbInfoPopupScrollLines = 0;
  adsbInfoPopupMaxScrollLines = 0;
  adsbInfoPopupPageStepLines = 1;
}

void resetAprsState() {
  // The popup closes after the reset, because its selected call sign named a station in the old
  // nearby list.
  aprsState = AprsState();
  closeAprsInfoPopup();
}

void clearAdsbData() {
  adsbState = AdsbState();
  closeAdsbInfoPopup();
}

void clearWeatherData() {
  WeatherState fresh;
  // Only these three forecast fields carry over into the fresh record; everything else, including
  // the failures and failedAttempts, restarts from its default.
  fresh.forecastError = weatherState.forecastError;
  fresh.forecastLastHttpCode = weatherState.forecastLastHttpCode;
  fresh.forecastLastSuccessMillis = weatherState.forecastLastSuccessMillis;
  weatherState = fresh;
}

void clearHamqslData() { hamqslState = HamqslState(); }

// lastShownId and the alert's text stay in place; only visibility, validity and the popup scroll
// are reset.
void clearAlertToast() {
  alertToastState.visible = false;
  alertToastState.valid = false;
  alertToastState.visibleUntilMillis = 0;
  alertPopupScrollLines = 0;
  alertPopupMaxScrollLines = 0;
  alertPopupPageStepLines = 1;
}

bool alertToastVisible() {
  // A deadline of 0 never runs out; any other deadline hides the toast once millisReached reports
  // it.
  return alertToastState.visible &&
         (alertToastState.visibleUntilMillis == 0 || !millisReached(alertToastState.visibleUntilMillis));
}

String adsbNormalizePath(const String& path) {
  String p = trimSafe(path);
  // The default path is returned as it stands, while "data/aircraft.json" becomes
  // "/data/aircraft.json".
  if (p.length() == 0) return ADSB_AIRCRAFT_PATH_DEFAULT;
  return p.startsWith("/") ? p : "/" + p;
}
