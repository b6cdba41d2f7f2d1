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
// Folds a forecast reply into weatherState's days when it gives at least one
// (a reply without one leaves the days as they were); sets forecastError
// either way.
bool parseWeatherForecastPayloadRaw(const String& payload);

// The weather's fetches run beside the main cycle, one after the other: the
// current reading, then, after a good one, its forecast.
// Asks for a reading now (its forecast follows); false when none could start:
// not configured, offline, or a reading already running.
bool startWeatherFetch();
// Asks for the forecast alone now (the forecast tab); false when none could
// start (weatherState.forecastError then says why when the setup or the
// network is missing).
bool startWeatherForecastFetch();
// The refresh rule: configured, and no reading yet or the interval (at least
// a minute) passed since the last attempt; after failed attempts the interval
// is 1 minute, then 2, 4, ... up to the configured one.
bool weatherRefreshDue();
// After a save or a switch of source: a reading now only when the place or the
// key it is asked with changed since the last one (the old place's data goes)
// or no good reading is newer than the interval; otherwise the schedule
// stands. True when one started.
bool startWeatherFetchIfStale();
// The forecast tab's arrival: the forecast alone now only when none came in
// within the interval and no reading is under way.
bool startWeatherForecastFetchIfStale();
// Every turn: takes the answer that came in and asks for the forecast after a
// good reading. *readingOkOut is set when a reading's answer was applied.
void serviceWeatherFetches(bool* readingOkOut = nullptr);
bool weatherFetchOutstanding();
// The forecast's own request is out (the reading's is weatherState.fetchInProgress).
bool weatherForecastFetching();
// Either request is out: the pages say "Fetching".
bool weatherFetching();
// As at the start: no fetch outstanding or asked for, nothing logged yet.
void resetWeatherSource();
// A REFRESH tap: a new reading now (the page shows it is on its way); the
// outcome reaches the footer once the answer is applied, or at once when no
// reading could start.
void requestWeatherRefresh(bool forecastPage);

// The halves of both fetches.
bool planWeatherFetch(FetchPlan& plan);
bool applyWeatherAnswer(const FetchPlan& plan, const HttpAnswer* answers);
bool planWeatherForecastFetch(FetchPlan& plan);
bool applyWeatherForecastAnswer(const FetchPlan& plan, const HttpAnswer* answers);
// A good reading came in and its forecast has not been asked for yet.
bool weatherForecastDue();
// A reading's answer was dropped (the source or the settings changed
// meanwhile): that fetch is over, and the attempt does not count.
void dropWeatherPoll();

// "" without valid weather; the description, else the summary, first letter
// upper-cased, else "Weather updated".
String weatherDetailSummary();
// "-" without valid weather; the wind in km/h with its compass direction.
String weatherWindText();
// "-" without valid weather or visibility; "10.0 km" or "800 m".
String weatherVisibilityText();
// The pages' status line: lead + "Fetching..." while either request is out; after a failed last attempt
// what failed, "Update failed: HTTP 401: Invalid API key" (the reading) or
// "Forecast: No answer"; else lead + the age of the last good reading,
// or lead + "Waiting" before any.
String weatherLastUpdatedText(const char* lead = "Updated ");
// What that line tells is a failure.
bool weatherLastAttemptFailed();
