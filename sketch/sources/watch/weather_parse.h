#pragma once
// The weather API's replies read into records, and the small texts made of
// them. Text in, records out: nothing here fetches, draws or reads a clock.

#include <Arduino.h>

#include <ctime>

#include "state/watch_state.h"

enum class CurrentWeatherRead { kRead, kMainMissing, kTempMissing };

// Reads a current-weather reply into the reading fields of `into` (the
// temperatures, wind, humidity, pressure, visibility, icon, texts and place);
// nothing else of it changes, and a refused reply changes nothing at all.
// `mainOut` receives the text of the "main" object when one was found.
CurrentWeatherRead readCurrentWeather(const String& payload, WeatherState& into, String* mainOut = nullptr);

// The next days of a forecast reply.
// The fold's error for a reply that came in whole but holds no day after today.
constexpr char WEATHER_FORECAST_NO_NEXT_DAY[] = "No next-day forecast found";

struct WeatherForecastFold {
  WeatherForecastDay days[WEATHER_FORECAST_DAYS];
  uint8_t count = 0;
  String error;  // "" once a day was filled
};

// Folds the three-hour samples into at most three days after today. Today is
// the clock's date (`now`, seconds since 1970) in the reply's own time zone;
// with no usable clock (now before 2020) the first sample's date stands for
// it. A sample without temperatures takes `fallbackTempC`. True when a day
// was filled.
bool foldWeatherForecast(const String& payload, time_t now, float fallbackTempC, WeatherForecastFold& out);

// The service's own words in an error reply: the trimmed text of "message" in
// a JSON object such as {"cod":401,"message":"Invalid API key. ..."}; "" when
// the body is no JSON object or carries no such text.
String weatherErrorMessage(const String& body);
// A failed attempt in a few words: "HTTP 401: Invalid API key" (the message's
// first sentence; the rest points to the service's help), "HTTP 503", "No
// answer", "Request not started"; a 200 reply that could not be read gives its
// reason, else "Unreadable reply".
String weatherFailureText(const WeatherFailure& failure);

// "SUNDAY" to "SATURDAY" for a "YYYY-MM-DD" date; "DAY" when it cannot be read
// or lies before 1970.
String weatherForecastDayLabelFromDate(const String& dateText);
// "N" to "NW" for the direction the wind comes from; "" for 0 or less (no direction).
String weatherCompassDirectionText(int deg);
// Trimmed, first letter upper-cased; "Forecast" when blank.
String weatherForecastSummaryShort(const String& text);
// Trimmed, first letter upper-cased.
String weatherCapitalised(const String& text);
// A weather icon code fit to name a file: 2 to 4 letters or digits.
bool weatherIconCodeUsable(const String& code);
