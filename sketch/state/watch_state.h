#pragma once
// The data of the optional watch sources, the SvxLink module list, the
// in-memory lookup caches and the argument block of a remote mode toggle.
// Plain values: a default-constructed record is the empty state, and a
// record is cleared by assigning a fresh one.

#include <Arduino.h>

constexpr int APRS_NEARBY_MAX = 12;
constexpr int ADSB_AIRCRAFT_MAX = 16;
constexpr int ADSB_AIRLINE_LOOKUP_CACHE_SIZE = 16;
constexpr int WEATHER_FORECAST_DAYS = 3;
constexpr int HAMQSL_HF_BAND_MAX = 4;
constexpr int HAMQSL_VHF_CONDITION_MAX = 6;
constexpr int RADIOID_LOOKUP_CACHE_SIZE = 8;
constexpr int TARGET_NAME_LOOKUP_CACHE_SIZE = 16;
constexpr int SVXLINK_MAX_LOGICS = 6;
constexpr int SVXLINK_MAX_MODULES = 8;

struct AprsNearbyRecord {
  bool valid = false;
  String callsign;
  String symbol;
  float lat = 0;
  float lng = 0;
  bool speedValid = false;
  float speedKmh = 0;
  bool courseValid = false;
  int courseDeg = 0;
  bool altitudeValid = false;
  float altitudeM = 0;
  String comment;
  String status;
  String path;
  String lastSeenText;
  float distanceKm = 0;
};

struct AprsState {
  bool valid = false;
  bool fetchInProgress = false;
  String callsign;
  String sourceCallsign;
  String dstCallsign;
  String symbol;
  float lat = 0;
  float lng = 0;
  bool speedValid = false;
  float speedKmh = 0;
  bool courseValid = false;
  int courseDeg = 0;
  bool altitudeValid = false;
  float altitudeM = 0;
  String comment;
  String path;
  String status;
  String lastSeenText;
  String error;
  String failCode;
  // Why the back-off runs, as the user reads it ("APRS: HTTP 500"); the
  // waiting text keeps saying it until a good reply.
  String retryReason;
  uint8_t consecutiveFailures = 0;  // stops at 250
  uint32_t lastSuccessMillis = 0;
  uint32_t lastAttemptMillis = 0;
  uint32_t nextAllowedAttemptMillis = 0;  // 0: no back-off
  int lastHttpCode = 0;
  AprsNearbyRecord nearby[APRS_NEARBY_MAX];
  uint8_t nearbyCount = 0;
  bool nearbyValid = false;
  String nearbyError;
};

struct AdsbAircraftRecord {
  bool valid = false;
  String hex;
  String flight;
  String squawk;
  float lat = 0;
  float lon = 0;
  float distanceKm = 0;
  bool altitudeValid = false;
  int altitudeFt = 0;
  bool speedValid = false;
  float speedKt = 0;
  bool trackValid = false;
  int trackDeg = 0;
  float seenSec = 0;
};

struct AdsbState {
  bool valid = false;
  bool fetchInProgress = false;
  String error;
  uint32_t messages = 0;
  uint16_t totalAircraft = 0;
  uint16_t positionAircraft = 0;
  uint32_t lastSuccessMillis = 0;
  uint32_t lastAttemptMillis = 0;
  int lastHttpCode = 0;
  AdsbAircraftRecord aircraft[ADSB_AIRCRAFT_MAX];
  uint8_t aircraftCount = 0;
};

struct AdsbAirlineLookupCacheEntry {
  bool valid = false;
  String icao;
  String iata;  // empty: a remembered miss
};

struct WeatherForecastDay {
  bool valid = false;
  String date;
  String dayLabel;
  String icon;
  String summary;
  float tempMinC = 0;
  float tempMaxC = 0;
  int popPercent = 0;
  // Hours from noon of the chosen sample; 999 until the day's first sample.
  int sampleScore = 999;
};

// How the last attempt of a weather fetch failed; `failed` is false again
// once an attempt succeeds.
struct WeatherFailure {
  bool failed = false;
  // The HTTP status (200: a reply that could not be read), else the client's
  // own code (-1: the request never began, -2: no answer).
  int httpCode = 0;
  // The service's own words ("message" of its error reply), or why a 200
  // reply could not be read; "" when there are none.
  String message;
};

struct WeatherState {
  bool valid = false;
  bool fetchInProgress = false;
  float tempC = 0;
  float feelsLikeC = 0;
  float tempMinC = 0;
  float tempMaxC = 0;
  float windSpeedMs = 0;
  int windDeg = 0;
  int humidity = 0;
  int pressureHpa = 0;
  int visibilityM = 0;
  String icon;
  String summary;
  String description;
  String location;
  WeatherForecastDay forecast[WEATHER_FORECAST_DAYS];
  uint8_t forecastCount = 0;
  int forecastLastHttpCode = 0;
  String forecastError;
  uint32_t forecastLastSuccessMillis = 0;
  uint32_t lastSuccessMillis = 0;
  uint32_t lastAttemptMillis = 0;
  int lastHttpCode = 0;
  WeatherFailure readingFailure;
  WeatherFailure forecastFailure;
  // Failed attempts since the reading and the forecast were last both good:
  // the refresh backs off by them.
  uint8_t failedAttempts = 0;
};

struct HamqslBandCondition {
  String name;
  String day;
  String night;
};

struct HamqslVhfCondition {
  String name;
  String location;
  String condition;
};

struct HamqslState {
  bool valid = false;
  bool fetchInProgress = false;
  String updated;
  String solarFlux;
  String sunspots;
  String aIndex;
  String kIndex;
  String xray;
  String geomagField;
  String signalNoise;
  String solarWind;
  String magneticField;
  String aurora;
  String auroraLatitude;
  String muf;
  String fof2;
  HamqslBandCondition hfBands[HAMQSL_HF_BAND_MAX];
  uint8_t hfBandCount = 0;
  HamqslVhfCondition vhfConditions[HAMQSL_VHF_CONDITION_MAX];
  uint8_t vhfConditionCount = 0;
  String error;
  uint32_t lastSuccessMillis = 0;
  uint32_t lastAttemptMillis = 0;
  int lastHttpCode = 0;
};

struct AlertToastState {
  bool valid = false;
  bool fetchInProgress = false;
  bool visible = false;
  String source;
  String id;
  String lastShownId;  // an alert with this id is not toasted again
  String title;
  String detail;
  String severity;
  String error;
  uint32_t lastSuccessMillis = 0;
  uint32_t lastAttemptMillis = 0;
  uint32_t visibleUntilMillis = 0;  // 0: shown until dismissed
  int lastHttpCode = 0;
};

struct RadioIdLookupCacheEntry {
  String callsign;
  String name;
  String country;
  String city;
  String state;
  bool valid = false;
  bool found = false;
  uint32_t lastFetchMillis = 0;
};

struct TargetNameLookupCacheEntry {
  String mode;
  String target;
  String name;
  bool valid = false;
  bool found = false;
  uint32_t lastFetchMillis = 0;
};

struct SvxlinkModuleState {
  String name;
  bool active = false;
};

// Made on the heap by whoever starts a mode toggle; the task frees it, or the
// starter does when the task could not start.
struct ModeToggleTaskArgs {
  String label;
  bool enable = false;
  bool dvswitch = false;
};

extern WeatherState weatherState;
extern HamqslState hamqslState;
extern AdsbState adsbState;
extern AlertToastState alertToastState;
extern AprsState aprsState;

extern AdsbAirlineLookupCacheEntry adsbAirlineLookupCache[ADSB_AIRLINE_LOOKUP_CACHE_SIZE];
extern uint8_t adsbAirlineLookupCacheNext;
extern RadioIdLookupCacheEntry radioIdLookupCache[RADIOID_LOOKUP_CACHE_SIZE];
extern int radioIdLookupCacheWriteIndex;
extern TargetNameLookupCacheEntry targetNameLookupCache[TARGET_NAME_LOOKUP_CACHE_SIZE];
extern int targetNameLookupCacheWriteIndex;
extern SvxlinkModuleState svxlinkModules[SVXLINK_MAX_MODULES];
extern uint8_t svxlinkModuleCount;

// The alert popup's scroll: the first body line shown, the largest first line
// and the lines of one page; the last two are measured by each draw.
extern int alertPopupScrollLines;
extern int alertPopupMaxScrollLines;
extern int alertPopupPageStepLines;

// The APRS station popup: open, the station it shows by its call sign ("" for
// the looked-up station), and its scroll (first body line, largest first line,
// lines of one page; the last two are measured by each draw).
extern bool aprsCommentPopupOpen;
extern String selectedAprsNearbyCall;
extern int aprsInfoPopupScrollLines;
extern int aprsInfoPopupMaxScrollLines;
extern int aprsInfoPopupPageStepLines;
// The ADS-B aircraft popup: open, the aircraft it shows by its hex (its name
// when it sent none; "" for none), and scroll values kept at their rest.
extern bool adsbInfoPopupOpen;
extern String selectedAdsbAircraftHex;
extern int adsbInfoPopupScrollLines;
extern int adsbInfoPopupMaxScrollLines;
extern int adsbInfoPopupPageStepLines;

// Resets of the watch sources' data: a configuration load calls them for the
// sources that can no longer run.
// Back to no station, no nearby list, no failures or back-off; the station
// popup closes.
void resetAprsState();
// No aircraft, no error, zero counters and times; the aircraft popup closes.
void clearAdsbData();
// Each popup closed with its selection and scroll at rest.
void closeAprsInfoPopup();
void closeAdsbInfoPopup();
// Empties the readings and the forecast days, and no fetch runs any more; the
// forecast's error, code and time of its last success stay; the failures and
// the back-off start afresh.
void clearWeatherData();
void clearHamqslData();
// Hides the toast and rewinds its popup; the id shown last stays, so that
// alert does not open again.
void clearAlertToast();
// Shown and not yet run out.
bool alertToastVisible();
// Empties the DMR user cache; every configuration load calls it.
void clearRadioIdLookupCache();

// Trimmed, "/" in front; a blank path is the receiver's usual aircraft file.
String adsbNormalizePath(const String& path);
