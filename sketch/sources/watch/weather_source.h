#pragma once
// The weather watch source: its fetches and the texts made of its data.
// weatherConfigured() is declared with the feature predicates, its data and
// reset in state/watch_state.h.

#include <Arduino.h>

#include "sources/http_get.h"

// The service's base (scheme, host, port) built in; QUORREL_DESKTOP_WEATHER_API_BASE replaces it.
String weatherApiBase();
// The current weather's and the forecast's URL (metric units, the forecast 32
// three-hour samples); "" unless configured with a latitude and longitude
// that are coordinates.
String weatherRequestUrl();
String weatherForecastRequestUrl();

// Reads a current-weather reply into weatherState; a refused one posts its
// footer text and changes no reading.
bool desktopParseWeatherResponseRaw(const String& payload);
// Folds a forecast reply into weatherState's days (which it expects empty);
// sets forecastError either way.
bool parseWeatherForecastPayloadRaw(const String& payload);

// One fetch of the current weather (and the forecast after it); true when parsed.
bool fetchWeatherData();
// The next days' forecast; false with weatherState.forecastError set when it failed.
bool fetchWeatherForecastData();

// The halves of both fetches. A good current reading asks for the forecast:
// fetchWeatherData() gets it at once, the poll with its next turn.
bool planWeatherFetch(FetchPlan& plan);
bool applyWeatherAnswer(const FetchPlan& plan, const HttpAnswer* answers);
bool planWeatherForecastFetch(FetchPlan& plan);
bool applyWeatherForecastAnswer(const FetchPlan& plan, const HttpAnswer* answers);
// A good reading came in and its forecast has not been asked for yet.
bool weatherForecastDue();
// The poll dropped the answer of a fetch it ran (the source or the settings
// changed meanwhile): that fetch is over.
void dropWeatherPoll();

// "" without valid weather; the description, else the summary, first letter
// upper-cased, else "Weather updated".
String weatherDetailSummary();
// "-" without valid weather; the wind in km/h with its compass direction.
String weatherWindText();
// "-" without valid weather or visibility; "10.0 km" or "800 m".
String weatherVisibilityText();
// "Fetching...", the age of the last good reading, "HTTP <code>" after only
// failures, or "Waiting".
String weatherLastUpdatedText();
