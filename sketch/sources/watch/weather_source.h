#pragma once
// The weather watch source: its fetches and the texts made of its data.
// weatherConfigured() is declared with the feature predicates, its data and
// reset in state/watch_state.h.

#include <Arduino.h>

// One fetch of the current weather (and the forecast after it); true when parsed.
bool fetchWeatherData();
// The next days' forecast; false with weatherState.forecastError set when it failed.
bool fetchWeatherForecastData();
// "" without valid weather; the description, else the summary, else "Weather updated".
String weatherDetailSummary();
// "-" without valid weather; the wind in km/h with its compass direction.
String weatherWindText();
