#include "watch_state.h"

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
