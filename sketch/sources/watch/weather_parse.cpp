/*
 * These functions read the weather service's replies. readCurrentWeather scans the
 * current-conditions reply for its top keys, then scans the "main", "wind" and first "weather"
 * objects in turn to fill a WeatherState, with defaults for anything missing. foldWeatherForecast
 * walks the forecast list's objects where they lie and keeps only samples dated after the local
 * today. It merges those samples by date into at most WEATHER_FORECAST_DAYS days: each day gets a
 * temperature range, its highest rain chance, and the icon and words of the sample nearest noon.
 * The remaining functions turn error bodies, failures, dates, wind degrees, condition words and
 * icon codes into checked or display text.
 */
#include "weather_parse.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <utility>

#include "sources/json_scanner.h"
#include "sources/watch/watch_age.h"
#include "sources/watch/watch_json.h"
#include "sources/watch/weather_json.h"
#include "state/text_helpers.h"
#include "state/time_texts.h"

namespace {

// Before this (2020-01-01) the board's clock has not been set yet.
constexpr time_t kClockSetAfter = 1577836800;
// Time zones of the world lie within 14 hours of UTC; a larger shift is no zone.
constexpr long kMaxZoneShiftSeconds = 14L * 3600L;

// A text value: present when its trimmed text is not empty.
bool readText(const DesktopJsonKeys& keys, const char* key, String& out) {
  String value;
  if (!keys.value(key, value)) return false;
  // The value is trimmed before the check, so one made only of blanks counts as missing and out
  // keeps what it had.
  value = trimSafe(std::move(value));
  if (value.length() == 0) return false;
  out = std::move(value);
  return true;
}

String textOr(const DesktopJsonKeys& keys, const char* key, const String& fallback) {
  String value;
  return readText(keys, key, value) ? value : fallback;
}

// The clock's date in the reply's zone (the shift of its "city"), or "" when
// the clock has not been set.
String todayInReplyZone(const WeatherJsonKeys& reply, time_t now) {
  if (now < kClockSetAfter) return "";
  long shift = 0;
  std::string city;
  String zone;
  // The shift is the "timezone" of the "city" object, in seconds added to the clock; when it is
  // missing or beyond 14 hours, UTC is used. Example: with 7200 and a clock at 23:30 UTC, the date
  // is already the next day.
  if (reply.container("city", '{', '}', city) && weatherJsonGetValue(String(std::move(city)), "timezone", zone)) {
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
    // The check runs after each digit, so a long run of digits stops before the long long can
    // overflow; this limit also refuses -2147483648.
    if (value > 2147483647LL) return false;
  }
  out = static_cast<int>(negative ? -value : value);
  return true;
}

bool isTimeBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// What a sample's trimmed "dt_txt" gives: its length, its first ten
// characters (the date) and the number at characters 11 and 12 (the hour).
struct SampleTime {
  size_t length = 0;
  String date;
  int hour = 0;
};

void cutTime(const char* text, size_t length, SampleTime& out) {
  out.length = length;
  out.date = String(std::string(text, std::min<size_t>(length, 10)));
  // For "YYYY-MM-DD HH:MM:SS" the date is the first ten characters and the hour is the two
  // characters from index 11; a text of 11 characters or fewer gives hour 0.
  out.hour = length > 11 ? static_cast<int>(String(std::string(text + 11, std::min<size_t>(length - 11, 2))).toInt()) : 0;
}

// A sample's time. A plain string (no escape) is cut where it lies, so a list
// of thousands of samples costs no decoded copy of each.
bool sampleTime(const WeatherJsonKeys& keys, const std::string& sample, SampleTime& out) {
  const int at = keys.valueAt("dt_txt");
  if (at < 0 || static_cast<size_t>(at) >= sample.size()) return false;
  const size_t open = static_cast<size_t>(at);
  // Fast path: a quoted value with no backslash before its closing quote is trimmed and cut in
  // place. Anything else, including a bare value, goes through the decoding read.
  if (sample[open] == '"') {
    size_t close = open + 1;
    while (close < sample.size() && sample[close] != '"' && sample[close] != '\\') ++close;
    if (close < sample.size() && sample[close] == '"') {
      size_t begin = open + 1;
      while (begin < close && isTimeBlank(sample[begin])) ++begin;
      while (close > begin && isTimeBlank(sample[close - 1])) --close;
      cutTime(sample.data() + begin, close - begin, out);
      return true;
    }
  }
  String text;
  if (!keys.value("dt_txt", text)) return false;
  text = trimSafe(std::move(text));
  cutTime(text.c_str(), text.length(), out);
  return true;
}

}  // namespace

CurrentWeatherRead readCurrentWeather(const String& payload, WeatherState& into, String* mainOut) {
  const std::string& text = payload.str();
  DesktopJsonKeys reply({"main", "weather", "wind", "visibility", "name"});
  reply.scan(text);
  std::string mainObj;
  // The first "main" of a real reply is the condition word inside "weather";
  // the search passes values that are not objects.
  if (!reply.object("main", mainObj)) return CurrentWeatherRead::kMainMissing;
  if (mainOut) *mainOut = String(mainObj);
  std::string conditions;
  bool haveConditions = false;
  std::string list;
  if (reply.array("weather", list)) {
    size_t pos = 0;
    haveConditions = desktopDataJsonNextObject(list, pos, conditions);
  }
  std::string windObj;
  const bool haveWind = reply.object("wind", windObj);

  DesktopJsonKeys main({"temp", "feels_like", "temp_min", "temp_max", "pressure", "humidity"});
  main.scan(mainObj);
  float temp = 0;
  // Without a temperature, nothing is written to into.
  if (!main.floatValue("temp", temp)) return CurrentWeatherRead::kTempMissing;

  into.tempC = temp;
  // Feels-like, low and high start at the temperature. floatValue writes only on success, so a
  // missing key leaves the temperature in place.
  into.feelsLikeC = temp;
  into.tempMinC = temp;
  into.tempMaxC = temp;
  main.floatValue("feels_like", into.feelsLikeC);
  main.floatValue("temp_min", into.tempMinC);
  main.floatValue("temp_max", into.tempMaxC);
  into.pressureHpa = 0;
  into.humidity = 0;
  main.intValue("pressure", into.pressureHpa);
  main.intValue("humidity", into.humidity);
  into.windSpeedMs = 0;
  into.windDeg = 0;
  if (haveWind) {
    DesktopJsonKeys wind({"speed", "deg"});
    wind.scan(windObj);
    wind.floatValue("speed", into.windSpeedMs);
    wind.intValue("deg", into.windDeg);
  }
  into.visibilityM = 0;
  reply.intValue("visibility", into.visibilityM);
  into.icon = "";
  into.summary = "";
  into.description = "";
  if (haveConditions) {
    DesktopJsonKeys words({"icon", "main", "description"});
    words.scan(conditions);
    into.icon = textOr(words, "icon", "");
    into.summary = textOr(words, "main", "");
    into.description = textOr(words, "description", into.summary);
  }
  into.location = textOr(reply, "name", "");
  return CurrentWeatherRead::kRead;
}

bool foldWeatherForecast(const String& payload, time_t now, float fallbackTempC, WeatherForecastFold& out) {
  out = WeatherForecastFold();
  const std::string& text = payload.str();
  WeatherJsonKeys reply({"list", "city"});
  reply.scan(text);
  // The samples are read where they lie in the list: the list is never copied.
  const int listAt = reply.valueAt("list");
  const size_t listOpen = listAt < 0 ? JSON_NO_POS : static_cast<size_t>(listAt);
  const size_t listClose = listOpen < text.size() && text[listOpen] == '['
                               ? desktopJsonMatchingClose(text, listOpen, ']')
                               : JSON_NO_POS;
  // The list's value must begin with "[" and close; otherwise the fold fails with this error text.
  if (listClose == JSON_NO_POS) {
    out.error = "Forecast list missing";
    return false;
  }
  const String today = todayInReplyZone(reply, now);
  String firstDate;
  WeatherJsonKeys keys({"dt_txt", "main", "pop", "weather"});
  WeatherJsonKeys temperatures({"temp", "temp_min", "temp_max"});
  WeatherJsonKeys words({"icon", "description", "main"});
  std::string sample;
  std::string inner;
  JsonObjectSpan span;
  // The search runs to one past the "]", so only objects that close inside the list are taken.
  // Each span moves pos past its whole object, so objects nested in a sample are never read as
  // samples.
  for (size_t pos = listOpen; nextJsonObjectSpan(text, listClose + 1, pos, span);) {
    if (!span.quoted) continue;  // without a quote a sample has no time
    sample.assign(text, span.open, span.close - span.open + 1);
    keys.scan(sample);
    SampleTime time;
    if (!sampleTime(keys, sample, time)) continue;
    // A time of 12 characters or fewer has no full hour at indexes 11 and 12, so the sample is
    // skipped.
    if (time.length <= 12) continue;
    const String& date = time.date;
    // With a set clock, only dates after the local today count; dates compare as text, which
    // orders zero-padded dates correctly. Without a set clock, the first date seen stands for
    // today and is skipped.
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
      // A new date that arrives when the table is full is dropped. Later samples of dates already
      // held still merge.
      if (out.count >= WEATHER_FORECAST_DAYS) continue;
      slot = out.count++;
      WeatherForecastDay& fresh = out.days[slot];
      fresh = WeatherForecastDay();
      fresh.valid = true;
      fresh.date = date;
      fresh.dayLabel = weatherForecastDayLabelFromDate(date);
    }
    WeatherForecastDay& day = out.days[slot];

    // A sample without "main", or without a "temp" inside it, takes fallbackTempC.
    float t = fallbackTempC;
    float tMin = t;
    float tMax = t;
    if (keys.container("main", '{', '}', inner)) {
      temperatures.scan(inner);
      temperatures.floatValue("temp", t);
      tMin = tMax = t;
      temperatures.floatValue("temp_min", tMin);
      temperatures.floatValue("temp_max", tMax);
    }
    // A day still at sampleScore 999 has set no score yet, so its range starts from this sample;
    // later samples only widen the range.
    if (day.sampleScore == 999) {
      day.tempMinC = tMin;
      day.tempMaxC = tMax;
    } else {
      day.tempMinC = min(day.tempMinC, tMin);
      day.tempMaxC = max(day.tempMaxC, tMax);
    }

    float pop = 0;
    if (keys.floatValue("pop", pop)) {
      // Example: a pop of 0.374 rounds to 37. Results outside 0..100 are clamped, and the day
      // keeps its highest value.
      const long percent = constrain(lroundf(pop * 100.0f), 0L, 100L);
      day.popPercent = max(day.popPercent, static_cast<int>(percent));
    }

    // The score is the distance from noon: hours 9 and 15 both score 3, and hour 12 scores 0. Only
    // a strictly closer sample replaces the icon and words, and its score is kept even when it has
    // no "weather" words.
    const int score = abs(time.hour - 12);
    if (score >= day.sampleScore) continue;  // ties keep the earlier sample
    if (keys.container("weather", '[', ']', inner)) {
      size_t at = 0;
      std::string first;
      if (desktopDataJsonNextObject(inner, at, first)) {
        words.scan(first);
        String value;
        // An empty icon or summary leaves the earlier sample's value in place; description is
        // preferred over the short main word.
        if (words.value("icon", value) && trimSafe(value).length() > 0) day.icon = trimSafe(value);
        if (words.value("description", value) && trimSafe(value).length() > 0) {
          day.summary = trimSafe(value);
        } else if (words.value("main", value) && trimSafe(value).length() > 0) {
          day.summary = trimSafe(value);
        }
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
  // Only a body that is a JSON object with a string "message" gives text; anything else gives "".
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
  // Year, month and day must be numbers joined by "-". Text after the day is ignored, and a day of
  // 31 is accepted in any month.
  if (!readDecimal(p, year) || *p++ != '-' || !readDecimal(p, month) || *p++ != '-' || !readDecimal(p, day))
    return "DAY";
  if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31) return "DAY";
  const int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  // Day zero of daysFromCivil maps to index 4, THURSDAY. The correction keeps the index within
  // 0..6 should the count be negative.
  int64_t weekday = (days + 4) % 7;
  if (weekday < 0) weekday += 7;
  return fullLabels[weekday];
}

String weatherCompassDirectionText(int deg) {
  static const char* const dirs[8] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
  if (deg <= 0) return "";
  // Adding 22 centres each 45-degree sector on its direction: 30 gives 52 / 45 = 1, NE, and 338
  // gives 360 % 360 = 0, N. Values of 0 and below give no text.
  return dirs[((static_cast<long long>(deg) + 22) % 360) / 45];
}

String weatherCapitalised(const String& text) {
  String out = trimSafe(text);
  // Only the first byte is raised, so a word that begins with a multibyte UTF-8 letter stays as it
  // is.
  if (out.length() > 0) out.setCharAt(0, static_cast<char>(std::toupper(static_cast<unsigned char>(out[0]))));
  return out;
}

String weatherForecastSummaryShort(const String& text) {
  const String out = weatherCapitalised(text);
  return out.length() > 0 ? out : String("Forecast");
}

bool weatherIconCodeUsable(const String& code) {
  // A code is accepted only when it is 2 to 4 characters long and each character is an ASCII
  // letter or digit.
  if (code.length() < 2 || code.length() > 4) return false;
  for (char c : code.str()) {
    const bool letterOrDigit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letterOrDigit) return false;
  }
  return true;
}
