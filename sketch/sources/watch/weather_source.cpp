// The weather client: its two URLs, the current-weather fetch and the
// forecast fetch that follows a good reading, and the texts the pages show.
#include "weather_source.h"

#include <cstdlib>
#include <ctime>

#include "sources/dmr_user_lookup.h"  // urlEncodeComponent
#include "sources/watch/watch_age.h"
#include "sources/watch/weather_parse.h"
#include "state/canonical_values.h"
#include "state/globals.h"
#include "state/status_helpers.h"
#include "state/text_helpers.h"

namespace {

// Used whenever QUORREL_DESKTOP_WEATHER_API_BASE is unset, blank or only slashes.
constexpr char kWeatherApiBaseDefault[] = "https://api.openweathermap.org";
constexpr char kAcceptJson[] = "application/json";
// After a failure the next try comes after a minute, then after twice as long
// each time, up to the refresh interval.
constexpr uint32_t kFirstRetryMs = 60000;
constexpr uint8_t kMaxRetryDoublings = 16;  // 60 s << 16 still fits 32 bits

// Set by applyWeatherAnswer after a good reading and cleared by planWeatherForecastFetch;
// serviceWeatherFetches starts the forecast once the lane is free and this is set.
bool forecastWanted = false;
// Saved by planWeatherFetch just before lastAttemptMillis is overwritten, so dropWeatherPoll can
// restore the schedule as if the dropped attempt never happened.
uint32_t attemptBefore = 0;  // put back when a reading's answer is dropped: that attempt never counted
// Empty until the first reading is planned, so startWeatherFetchIfStale clears nothing before
// then.
String askedUrl;             // the last reading's URL: its place and key are what the data belongs to

// A REFRESH tap waits for the reading it asked for; its outcome goes to the footer.
enum class RefreshAsk : uint8_t { kNone, kLivePage, kForecastPage };
// Set by requestWeatherRefresh and consumed in serviceWeatherFetches when a reading's answer is
// taken.
RefreshAsk refreshAsk = RefreshAsk::kNone;

// Each of these is told once per run in the log.
bool configLogged = false;
bool coordinatesLogged = false;

// The weather's fetches run one after the other: the reading, then its forecast.
FetchLane& weatherLane() {
  // A function-local static: built on first use and shared by every caller.
  static FetchLane lane;
  return lane;
}

// Joins base, path, encoded latitude, "&lon=", encoded longitude, tail and encoded key, so every
// tail must end in "appid=". For lat "52.5" and lon "13.4" the reading URL is base +
// "/data/2.5/weather?lat=52.5&lon=13.4&units=metric&appid=" + key. The URL is "" when setup is
// incomplete or a coordinate fails its range.
String requestUrl(const char* pathAndLat, const char* tail) {
  if (!weatherConfigured()) return "";
  const String lat = trimSafe(cfg.weatherLat);
  const String lon = trimSafe(cfg.weatherLon);
  if (!weatherCoordinateUsable(lat, 90.0f) || !weatherCoordinateUsable(lon, 180.0f)) return "";
  return weatherApiBase() + pathAndLat + urlEncodeComponent(lat) + "&lon=" + urlEncodeComponent(lon) + tail +
         urlEncodeComponent(trimSafe(cfg.weatherApiKey));
}

void noteLatency(const FetchPlan& plan) { diagnosticsState.lastApiLatencyMs = millisSince(plan.startMs); }

void resetForecast() {
  weatherState.forecastCount = 0;
  weatherState.forecastError = "";
  weatherState.forecastLastHttpCode = 0;
  for (WeatherForecastDay& day : weatherState.forecast) day = WeatherForecastDay();
}

// The one counter serves both reading and forecast failures and stops at 255.
void noteFailure(WeatherFailure& failure, int httpCode, const String& message) {
  failure.failed = true;
  failure.httpCode = httpCode;
  failure.message = message;
  if (weatherState.failedAttempts < 255) ++weatherState.failedAttempts;
}

void noteSuccess(WeatherFailure& failure) {
  failure = WeatherFailure();
  // The counter resets only when neither the reading nor the forecast is marked failed, so a good
  // reading after a failed forecast keeps the backoff.
  if (!weatherState.readingFailure.failed && !weatherState.forecastFailure.failed) weatherState.failedAttempts = 0;
}

// A setting of 0 minutes still gives one minute.
uint32_t refreshIntervalMs() { return max<uint32_t>(60000, cfg.weatherRefreshMinutes * 60000u); }

// How long after the last attempt the next one is due.
uint32_t nextTryAfterMs() {
  const uint32_t interval = refreshIntervalMs();
  if (weatherState.failedAttempts == 0) return interval;
  // Trace: with 3 failed attempts the doublings are 2, so 60000 << 2 = 240000 ms (4 minutes),
  // unless the refresh interval is shorter. The first failure waits 60 s.
  const uint8_t doublings = min<uint8_t>(weatherState.failedAttempts - 1, kMaxRetryDoublings);
  return min<uint32_t>(interval, kFirstRetryMs << doublings);
}

// Unlike a failed answer, a plan that cannot start clears the days shown. It returns false so a
// planner can return its result directly.
bool forecastPlanFails(const char* error) {
  resetForecast();
  weatherState.forecastError = error;
  return false;
}

}  // namespace

String weatherApiBase() {
  // Read on every call, so a changed environment takes effect at the next URL built.
  const char* env = getenv("QUORREL_DESKTOP_WEATHER_API_BASE");
  String base = env ? trimSafe(String(env)) : String("");
  while (base.endsWith("/")) base.remove(static_cast<int>(base.length()) - 1);
  return base.length() > 0 ? base : String(kWeatherApiBaseDefault);
}

String weatherRequestUrl() { return requestUrl("/data/2.5/weather?lat=", "&units=metric&appid="); }

String weatherForecastRequestUrl() {
  // 32 three-hour samples cover 96 hours, enough for the three days after today.
  return requestUrl("/data/2.5/forecast?lat=", "&units=metric&cnt=32&appid=");
}

bool desktopParseWeatherResponseRaw(const String& payload) {
  String mainText;
  const CurrentWeatherRead read = readCurrentWeather(payload, weatherState, &mainText);
  // readCurrentWeather changes nothing on a refused reply, so the reading shown before stays.
  if (read == CurrentWeatherRead::kMainMissing) {
    setSourceFooterText(WATCH_WEATHER, "Weather JSON: main missing", true);
    desktopTrace("[DESKTOP][WEATHER] JSON parse failed: main object missing. Snippet: %.220s\n", payload.c_str());
    return false;
  }
  if (read == CurrentWeatherRead::kTempMissing) {
    setSourceFooterText(WATCH_WEATHER, "Weather JSON: temp missing", true);
    desktopTrace("[DESKTOP][WEATHER] JSON parse failed: main.temp missing. Main snippet: %.180s\n",
                 mainText.c_str());
    return false;
  }
  // Only a fully read reply marks the data valid and stamps the success time used by the staleness
  // checks.
  weatherState.valid = true;
  weatherState.lastSuccessMillis = millis();
  if (desktopVerboseTraceEnabled()) {
    desktopTrace("[DESKTOP][WEATHER] parsed weather: %.1f C, %s, %s.\n", static_cast<double>(weatherState.tempC),
                 weatherState.description.length() > 0 ? weatherState.description.c_str() : "no description",
                 weatherState.location.length() > 0 ? weatherState.location.c_str() : "no location");
  }
  return true;
}

bool parseWeatherForecastPayloadRaw(const String& payload) {
  WeatherForecastFold fold;
  // With no valid reading, samples that lack temperatures show 0 °C.
  const float fallback = weatherState.valid ? weatherState.tempC : 0.0f;
  const bool ok = foldWeatherForecast(payload, time(nullptr), fallback, fold);
  // The fold's error is copied even on success, where it is "", which clears an older error.
  weatherState.forecastError = fold.error;
  // A reply that gives no day leaves the days shown before in place.
  if (!ok) return false;
  // All slots are copied, so days beyond fold.count come out as the fold left them.
  for (int i = 0; i < WEATHER_FORECAST_DAYS; ++i) weatherState.forecast[i] = fold.days[i];
  weatherState.forecastCount = fold.count;
  weatherState.forecastLastSuccessMillis = millis();
  return true;
}

bool planWeatherFetch(FetchPlan& plan) {
  const bool configured = weatherConfigured();
  // Each reason is logged once per run; resetWeatherSource re-arms the message.
  if (!configured || WiFi.status() != WL_CONNECTED) {
    if (!configLogged) {
      configLogged = true;
      desktopTrace(configured ? "[DESKTOP][WEATHER] WiFi/network status is not connected in desktop simulation.\n"
                              : "[DESKTOP][WEATHER] disabled or missing config. Set weather_enabled=true, "
                                "weather_lat, weather_lon, and weather_api_key in config.json.\n");
    }
    return false;
  }
  // Only one reading runs at a time.
  if (weatherState.fetchInProgress) return false;
  const String url = weatherRequestUrl();
  if (url.length() == 0) {
    if (!coordinatesLogged) {
      coordinatesLogged = true;
      desktopTrace("[DESKTOP][WEATHER] weather_lat and weather_lon must be decimal degrees.\n");
    }
    return false;
  }
  plan = FetchPlan();
  plan.startMs = millis();
  weatherState.fetchInProgress = true;
  // Must come before the next line overwrites lastAttemptMillis.
  attemptBefore = weatherState.lastAttemptMillis;
  weatherState.lastAttemptMillis = millis();
  askedUrl = url;
  plan.add(url, kAcceptJson, REPLY_LIMIT_WEATHER);
  return true;
}

bool applyWeatherAnswer(const FetchPlan& plan, const HttpAnswer* answers) {
  const HttpAnswer& answer = answers[0];
  weatherState.lastHttpCode = answer.code;
  // Cleared before the redraw so that weatherFetching() is false when the page tells of the
  // outcome.
  weatherState.fetchInProgress = false;
  // Every outcome redraws: the page (the screensaver's too) tells of it.
  requestRedraw();
  if (!answer.ok) {
    const String message = weatherErrorMessage(answer.errorBody);
    noteFailure(weatherState.readingFailure, answer.code, message);
    noteWeatherFetchResult(false, answer.code);
    noteLatency(plan);
    if (message.length() > 0) {
      desktopTrace("[DESKTOP][WEATHER] HTTP fetch failed, code %d: %.200s\n", answer.code, message.c_str());
    } else {
      desktopTrace("[DESKTOP][WEATHER] HTTP fetch failed, code %d.\n", answer.code);
    }
    return false;
  }
  // A 2xx reply that cannot be read is still a failure, with an empty message, so
  // weatherFailureText gives the read failure's reason instead of a service text.
  const bool ok = desktopParseWeatherResponseRaw(answer.payload);
  noteWeatherFetchResult(ok, answer.code);
  noteLatency(plan);
  if (ok) {
    noteSuccess(weatherState.readingFailure);
    forecastWanted = true;
  } else {
    noteFailure(weatherState.readingFailure, answer.code, "");
  }
  return ok;
}

bool planWeatherForecastFetch(FetchPlan& plan) {
  // Cleared first so that a plan that fails is not retried every turn by serviceWeatherFetches.
  forecastWanted = false;
  if (!weatherConfigured()) return forecastPlanFails("Weather setup incomplete");
  if (WiFi.status() != WL_CONNECTED) return forecastPlanFails("Wi-Fi not connected");
  const String url = weatherForecastRequestUrl();
  if (url.length() == 0) return forecastPlanFails("Forecast URL missing");
  plan = FetchPlan();
  plan.startMs = millis();
  plan.add(url, kAcceptJson, REPLY_LIMIT_WEATHER);
  return true;
}

bool applyWeatherForecastAnswer(const FetchPlan&, const HttpAnswer* answers) {
  // The days shown stay until their successor is in: a failed refetch keeps
  // them, as a failed reading keeps the reading, and the status line says why.
  const HttpAnswer& answer = answers[0];
  weatherState.forecastLastHttpCode = answer.code;
  // The shared code now reflects the forecast, which noteRefreshOutcome reads.
  weatherState.lastHttpCode = answer.code;
  bool ok = false;
  if (!answer.ok) {
    noteFailure(weatherState.forecastFailure, answer.code, weatherErrorMessage(answer.errorBody));
    weatherState.forecastError = "Forecast: " + weatherFailureText(weatherState.forecastFailure);
  } else {
    ok = parseWeatherForecastPayloadRaw(answer.payload);
    // Guarantees a non-empty error for the failure record below and for the footer.
    if (!ok && weatherState.forecastError.length() == 0) weatherState.forecastError = "Forecast parse failed";
    if (ok) {
      noteSuccess(weatherState.forecastFailure);
    } else {
      // The forecast error becomes the failure message, so the status line can name it, e.g. "No
      // next-day forecast found".
      noteFailure(weatherState.forecastFailure, answer.code, weatherState.forecastError);
    }
  }
  requestRedraw();
  return ok;
}

bool weatherForecastDue() { return forecastWanted; }

// Passed as the drop callback by startWeatherFetch only, since forecasts do not move the attempt
// time.
void dropWeatherPoll() {
  weatherState.fetchInProgress = false;
  weatherState.lastAttemptMillis = attemptBefore;
}

namespace {

// Picks the first thing it knows: success, the reading's failure, the last HTTP code, then the
// forecast's error or code for the forecast page. A live-page tap with none of these gets no
// footer text, only the redraw.
void noteRefreshOutcome(bool ok, RefreshAsk ask) {
  if (ok) {
    setSourceFooterText(WATCH_WEATHER, "Weather refresh requested", true);
  } else if (weatherState.readingFailure.failed) {
    setSourceFooterText(WATCH_WEATHER, "Weather: " + weatherFailureText(weatherState.readingFailure), false);
  } else if (weatherState.lastHttpCode != 0) {
    setSourceFooterText(WATCH_WEATHER, "Weather: " + watchFailureText(weatherState.lastHttpCode), false);
  } else if (ask == RefreshAsk::kForecastPage) {
    if (weatherState.forecastError.length() > 0) {
      setSourceFooterText(WATCH_WEATHER, weatherState.forecastError, false);
    } else if (weatherState.forecastLastHttpCode != 0) {
      setSourceFooterText(WATCH_WEATHER, "Forecast: " + watchFailureText(weatherState.forecastLastHttpCode), false);
    } else {
      setSourceFooterText(WATCH_WEATHER, "Weather refresh failed", false);
    }
  }
  requestRedraw();
}

// A fetch asked for under another watch source or other settings is given up
// before a new one starts.
FetchLane& freshWeatherLane() {
  FetchLane& lane = weatherLane();
  // An outstanding fetch that the lane does not report as current is abandoned, so the start below
  // is not refused.
  if (lane.outstanding() && !lane.current()) lane.abandon();
  return lane;
}

}  // namespace

bool startWeatherFetch() {
  return freshWeatherLane().start(planWeatherFetch, applyWeatherAnswer, dropWeatherPoll);
}

bool startWeatherForecastFetch() {
  // A reading in flight brings its own forecast when it is good.
  return freshWeatherLane().start(planWeatherForecastFetch, applyWeatherForecastAnswer);
}

bool weatherRefreshDue() {
  if (!weatherConfigured()) return false;
  // 0 means never attempted, or zeroed by requestWeatherRefresh so that the next check is due at
  // once.
  return weatherState.lastAttemptMillis == 0 || millisSince(weatherState.lastAttemptMillis) >= nextTryAfterMs();
}

bool startWeatherFetchIfStale() {
  if (!weatherConfigured()) return false;
  // The URL changes with latitude, longitude, key or base, so any of them changing drops the old
  // data.
  if (askedUrl.length() > 0 && weatherRequestUrl() != askedUrl) {
    // Another place or key: the reading and days shown are not theirs.
    clearWeatherData();
    resetForecast();
    weatherState.forecastLastSuccessMillis = 0;
  }
  // Example: with a 10 minute interval and a good reading 4 minutes old, no fetch starts.
  const bool recent = weatherState.valid && millisSince(weatherState.lastSuccessMillis) < refreshIntervalMs();
  return !recent && startWeatherFetch();
}

bool startWeatherForecastFetchIfStale() {
  // Nothing starts while the lane holds any fetch; a reading in flight chains its own forecast.
  if (!weatherConfigured() || weatherLane().outstanding()) return false;
  // Requiring a non-zero stamp matters because a change of place zeroes it while the count may not
  // be.
  const bool recent = weatherState.forecastCount > 0 && weatherState.forecastLastSuccessMillis != 0 &&
                      millisSince(weatherState.forecastLastSuccessMillis) < refreshIntervalMs();
  return !recent && startWeatherForecastFetch();
}

void serviceWeatherFetches(bool* readingOkOut) {
  FetchLane& lane = weatherLane();
  // Both are read before take so that they describe the fetch being taken.
  const bool reading = lane.applier() == applyWeatherAnswer;
  const bool current = lane.current();
  bool ok = false;
  if (lane.take(&ok) && reading) {
    if (readingOkOut) *readingOkOut = ok;
    const RefreshAsk ask = refreshAsk;
    refreshAsk = RefreshAsk::kNone;
    // The footer speaks only for a current fetch that a tap was waiting for.
    if (current && ask != RefreshAsk::kNone) noteRefreshOutcome(ok, ask);
  }
  // Chains the forecast after a good reading once the lane is free, whether or not a tap asked.
  if (!lane.outstanding() && forecastWanted) lane.start(planWeatherForecastFetch, applyWeatherForecastAnswer);
}

bool weatherFetchOutstanding() { return weatherLane().outstanding(); }

bool weatherForecastFetching() {
  const FetchLane& lane = weatherLane();
  return lane.outstanding() && lane.applier() == applyWeatherForecastAnswer && lane.current();
}

bool weatherFetching() { return weatherState.fetchInProgress || weatherForecastFetching(); }

void requestWeatherRefresh(bool forecastPage) {
  // Set before the early return, so a reading already in flight reports to this tap.
  refreshAsk = forecastPage ? RefreshAsk::kForecastPage : RefreshAsk::kLivePage;
  FetchLane& lane = freshWeatherLane();
  // A reading already on its way answers this tap too.
  if (lane.outstanding() && lane.applier() == applyWeatherAnswer) return;
  // Any forecast in flight is dropped, and the zeroed attempt time keeps weatherRefreshDue true if
  // the start fails.
  lane.abandon();
  weatherState.lastAttemptMillis = 0;
  if (!startWeatherFetch()) {
    // Cleared so that a later, unrelated reading posts nothing for this tap.
    refreshAsk = RefreshAsk::kNone;
    noteRefreshOutcome(false, forecastPage ? RefreshAsk::kForecastPage : RefreshAsk::kLivePage);
    return;
  }
  requestRedraw();
}

String weatherDetailSummary() {
  if (!weatherState.valid) return "";
  String text = weatherCapitalised(weatherState.description);
  if (text.length() == 0) text = weatherCapitalised(weatherState.summary);
  return text.length() > 0 ? text : String("Weather updated");
}

String weatherWindText() {
  if (!weatherState.valid) return "-";
  // m/s × 3.6 gives km/h: 2.5 m/s shows "9.0 km/h" with one decimal, and 5 m/s shows "18 km/h"
  // with none.
  const float kmh = weatherState.windSpeedMs * 3.6f;
  String text = String(kmh, kmh < 10.0f ? 1 : 0) + " km/h";
  const String compass = weatherCompassDirectionText(weatherState.windDeg);
  if (compass.length() > 0) text += " " + compass;
  return text;
}

String weatherVisibilityText() {
  if (!weatherState.valid || weatherState.visibilityM <= 0) return "-";
  // 1000 m gives "1.0 km"; 999 m stays "999 m".
  if (weatherState.visibilityM > 999) return String(weatherState.visibilityM / 1000.0, 1) + " km";
  return String(weatherState.visibilityM) + " m";
}

bool weatherLastAttemptFailed() {
  return !weatherFetching() && (weatherState.readingFailure.failed || weatherState.forecastFailure.failed);
}

String weatherLastUpdatedText(const char* lead) {
  const bool fetching = weatherFetching();
  if (!fetching) {
    if (weatherState.readingFailure.failed) {
      return "Update failed: " + weatherFailureText(weatherState.readingFailure);
    }
    const WeatherFailure& forecast = weatherState.forecastFailure;
    if (forecast.failed) {
      // A forecast that could not be read names itself ("Forecast list missing").
      return forecast.httpCode == 200 ? weatherFailureText(forecast) : "Forecast: " + weatherFailureText(forecast);
    }
  }
  // The failures have their own lines above, so no attempt is passed on.
  return watchLastUpdatedText(fetching, weatherState.lastSuccessMillis, 0, 0, lead);
}

void resetWeatherSource() {
  // Only this module's own state is reset here; weatherState's data is left as it is.
  weatherLane().abandon();
  forecastWanted = false;
  attemptBefore = 0;
  refreshAsk = RefreshAsk::kNone;
  configLogged = false;
  coordinatesLogged = false;
  askedUrl = String();
}
