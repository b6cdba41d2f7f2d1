#include "weather_parse.h"

#include <cctype>
#include <cmath>
#include <string>

#include "sources/json_scanner.h"
#include "sources/watch/watch_age.h"
#include "sources/watch/weather_json.h"
#include "state/text_helpers.h"
#include "state/time_texts.h"

namespace {

// Before this (2020-01-01) the board's clock has not been set yet.
constexpr time_t kClockSetAfter = 1577836800;
// Time zones of the world lie within 14 hours of UTC; a larger shift is no zone.
constexpr long kMaxZoneShiftSeconds = 14L * 3600L;

// A text value: present when its trimmed text is not empty.
bool readText(const std::string& json, const char* key, String& out) {
  String value;
  if (!desktopDataJsonGetValue(json, key, value)) return false;
  value.trim();
  if (value.length() == 0) return false;
  out = value;
  return true;
}

String textOr(const std::string& json, const char* key, const String& fallback) {
  String value;
  return readText(json, key, value) ? value : fallback;
}

// The clock's date in the reply's zone (the shift of its "city"), or "" when
// the clock has not been set.
String todayInReplyZone(const String& payload, time_t now) {
  if (now < kClockSetAfter) return "";
  long shift = 0;
  String city;
  String zone;
  if (weatherJsonGetObject(payload, "city", city) && weatherJsonGetValue(city, "timezone", zone)) {
    shift = zone.toInt();
    if (shift > kMaxZoneShiftSeconds || shift < -kMaxZoneShiftSeconds) shift = 0;
  }
  const time_t local = now + static_cast<time_t>(shift);
  struct tm parts;
  if (!desktop_gmtime_r(&local, &parts)) return "";
  char text[40];
  snprintf(text, sizeof text, "%04d-%02d-%02d", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
  return String(text);
}

// Reads one integer the way "%d" does (white space, sign, digits); false on no
// digits or a number beyond int.
bool readDecimal(const char*& p, int& out) {
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  long long value = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) {
    value = value * 10 + (*p++ - '0');
    if (value > 2147483647LL) return false;
  }
  out = static_cast<int>(negative ? -value : value);
  return true;
}

int sampleHour(const String& dtText) { return static_cast<int>(dtText.substring(11, 13).toInt()); }

}  // namespace

CurrentWeatherRead readCurrentWeather(const String& payload, WeatherState& into, String* mainOut) {
  const std::string& text = payload.str();
  std::string mainObj;
  // The first "main" of a real reply is the condition word inside "weather";
  // the search passes values that are not objects.
  if (!desktopDataJsonGetObject(text, "main", mainObj)) return CurrentWeatherRead::kMainMissing;
  if (mainOut) *mainOut = String(mainObj);
  std::string conditions;
  bool haveConditions = false;
  std::string list;
  if (desktopDataJsonGetArray(text, "weather", list)) {
    size_t pos = 0;
    haveConditions = desktopDataJsonNextObject(list, pos, conditions);
  }
  std::string windObj;
  const bool haveWind = desktopDataJsonGetObject(text, "wind", windObj);

  float temp = 0;
  if (!desktopJsonGetFloatRaw(mainObj, "temp", temp)) return CurrentWeatherRead::kTempMissing;

  into.tempC = temp;
  into.feelsLikeC = temp;
  into.tempMinC = temp;
  into.tempMaxC = temp;
  desktopJsonGetFloatRaw(mainObj, "feels_like", into.feelsLikeC);
  desktopJsonGetFloatRaw(mainObj, "temp_min", into.tempMinC);
  desktopJsonGetFloatRaw(mainObj, "temp_max", into.tempMaxC);
  into.pressureHpa = 0;
  into.humidity = 0;
  desktopJsonGetIntRaw(mainObj, "pressure", into.pressureHpa);
  desktopJsonGetIntRaw(mainObj, "humidity", into.humidity);
  into.windSpeedMs = 0;
  into.windDeg = 0;
  if (haveWind) {
    desktopJsonGetFloatRaw(windObj, "speed", into.windSpeedMs);
    desktopJsonGetIntRaw(windObj, "deg", into.windDeg);
  }
  into.visibilityM = 0;
  desktopJsonGetIntRaw(text, "visibility", into.visibilityM);
  into.icon = "";
  into.summary = "";
  into.description = "";
  if (haveConditions) {
    into.icon = textOr(conditions, "icon", "");
    into.summary = textOr(conditions, "main", "");
    into.description = textOr(conditions, "description", into.summary);
  }
  into.location = textOr(text, "name", "");
  return CurrentWeatherRead::kRead;
}

bool foldWeatherForecast(const String& payload, time_t now, float fallbackTempC, WeatherForecastFold& out) {
  out = WeatherForecastFold();
  String list;
  if (!weatherJsonGetArray(payload, "list", list)) {
    out.error = "Forecast list missing";
    return false;
  }
  const String today = todayInReplyZone(payload, now);
  String firstDate;
  int pos = 0;
  String sample;
  while (weatherJsonNextObject(list, pos, sample)) {
    String dtText;
    if (!weatherJsonGetValue(sample, "dt_txt", dtText)) continue;
    dtText.trim();
    if (dtText.length() <= 12) continue;
    const String date = dtText.substring(0, 10);
    if (today.length() > 0) {
      // The API's dates are UTC: late in the local day, its "today" is already tomorrow here.
      if (date.compareTo(today) <= 0) continue;
    } else {
      if (firstDate.length() == 0) firstDate = date;
      if (date == firstDate) continue;
    }

    int slot = -1;
    for (int i = 0; i < out.count; ++i) {
      if (out.days[i].date == date) {
        slot = i;
        break;
      }
    }
    if (slot < 0) {
      if (out.count >= WEATHER_FORECAST_DAYS) continue;
      slot = out.count++;
      WeatherForecastDay& fresh = out.days[slot];
      fresh = WeatherForecastDay();
      fresh.valid = true;
      fresh.date = date;
      fresh.dayLabel = weatherForecastDayLabelFromDate(date);
    }
    WeatherForecastDay& day = out.days[slot];

    float t = fallbackTempC;
    float tMin = t;
    float tMax = t;
    String mainObj;
    if (weatherJsonGetObject(sample, "main", mainObj)) {
      weatherJsonGetFloat(mainObj, "temp", t);
      tMin = tMax = t;
      weatherJsonGetFloat(mainObj, "temp_min", tMin);
      weatherJsonGetFloat(mainObj, "temp_max", tMax);
    }
    if (day.sampleScore == 999) {
      day.tempMinC = tMin;
      day.tempMaxC = tMax;
    } else {
      day.tempMinC = min(day.tempMinC, tMin);
      day.tempMaxC = max(day.tempMaxC, tMax);
    }

    float pop = 0;
    if (weatherJsonGetFloat(sample, "pop", pop)) {
      const long percent = constrain(lroundf(pop * 100.0f), 0L, 100L);
      day.popPercent = max(day.popPercent, static_cast<int>(percent));
    }

    const int score = abs(sampleHour(dtText) - 12);
    if (score >= day.sampleScore) continue;  // ties keep the earlier sample
    String conditions;
    String first;
    int at = 0;
    if (weatherJsonGetArray(sample, "weather", conditions) && weatherJsonNextObject(conditions, at, first)) {
      String value;
      if (weatherJsonGetValue(first, "icon", value) && trimSafe(value).length() > 0) day.icon = trimSafe(value);
      if (weatherJsonGetValue(first, "description", value) && trimSafe(value).length() > 0) {
        day.summary = trimSafe(value);
      } else if (weatherJsonGetValue(first, "main", value) && trimSafe(value).length() > 0) {
        day.summary = trimSafe(value);
      }
    }
    day.sampleScore = score;
  }
  if (out.count == 0) {
    out.error = WEATHER_FORECAST_NO_NEXT_DAY;
    return false;
  }
  return true;
}

String weatherErrorMessage(const String& body) {
  const std::string& text = body.str();
  const size_t open = desktopDataJsonSkipWs(text, 0);
  if (open >= text.size() || text[open] != '{') return "";
  const size_t at = desktopDataJsonFindValue(text, "message", open);
  String message;
  if (at == JSON_NO_POS || text[at] != '"' || !desktopDataJsonReadStringAt(text, at, message)) return "";
  return trimSafe(message);
}

String weatherFailureText(const WeatherFailure& failure) {
  if (failure.httpCode == 200) return failure.message.length() > 0 ? failure.message : String("Unreadable reply");
  return watchFailureText(failure.httpCode, failure.message);
}

String weatherForecastDayLabelFromDate(const String& dateText) {
  static const char* const fullLabels[7] = {"SUNDAY",   "MONDAY", "TUESDAY", "WEDNESDAY",
                                            "THURSDAY", "FRIDAY", "SATURDAY"};
  const char* p = dateText.c_str();
  int year = 0;
  int month = 0;
  int day = 0;
  if (!readDecimal(p, year) || *p++ != '-' || !readDecimal(p, month) || *p++ != '-' || !readDecimal(p, day))
    return "DAY";
  if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31) return "DAY";
  const int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  int64_t weekday = (days + 4) % 7;
  if (weekday < 0) weekday += 7;
  return fullLabels[weekday];
}

String weatherCompassDirectionText(int deg) {
  static const char* const dirs[8] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
  if (deg <= 0) return "";
  return dirs[((static_cast<long long>(deg) + 22) % 360) / 45];
}

String weatherCapitalised(const String& text) {
  String out = trimSafe(text);
  if (out.length() > 0) out.setCharAt(0, static_cast<char>(std::toupper(static_cast<unsigned char>(out[0]))));
  return out;
}

String weatherForecastSummaryShort(const String& text) {
  const String out = weatherCapitalised(text);
  return out.length() > 0 ? out : String("Forecast");
}

bool weatherIconCodeUsable(const String& code) {
  if (code.length() < 2 || code.length() > 4) return false;
  for (char c : code.str()) {
    const bool letterOrDigit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letterOrDigit) return false;
  }
  return true;
}
