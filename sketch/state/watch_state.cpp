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

void clearRadioIdLookupCache() {
  for (RadioIdLookupCacheEntry& e : radioIdLookupCache) e = RadioIdLookupCacheEntry();
  radioIdLookupCacheWriteIndex = 0;
}

void resetAprsState() { aprsState = AprsState(); }

void clearAdsbData() { adsbState = AdsbState(); }

void clearWeatherData() {
  WeatherState fresh;
  fresh.forecastError = weatherState.forecastError;
  fresh.forecastLastHttpCode = weatherState.forecastLastHttpCode;
  fresh.fetchInProgress = weatherState.fetchInProgress;
  weatherState = fresh;
}

void clearHamqslData() { hamqslState = HamqslState(); }

void clearAlertToast() {
  alertToastState.visible = false;
  alertToastState.valid = false;
  alertToastState.visibleUntilMillis = 0;
}

bool alertToastVisible() {
  return alertToastState.visible &&
         (alertToastState.visibleUntilMillis == 0 || !millisReached(alertToastState.visibleUntilMillis));
}

String adsbNormalizePath(const String& path) {
  String p = trimSafe(path);
  if (p.length() == 0) return ADSB_AIRCRAFT_PATH_DEFAULT;
  return p.startsWith("/") ? p : "/" + p;
}
