#pragma once
// The weather watch source: what the rest of the sketch uses of it.

#include <Arduino.h>

// weatherConfigured() is declared with the feature predicates.

// One fetch of the current weather (and the forecast after it); true when parsed.
bool fetchWeatherData();
// The next days' forecast; false with weatherState.forecastError set when it failed.
bool fetchWeatherForecastData();
// Empties the readings and the forecast days; the forecast error stays.
void clearWeatherData();
// The font of the SvxLink pages' small texts: 2 on the large panel, else 1.
uint8_t svxlinkSmallTextFont();
// Draws the whole weather page: header tabs, body and footer.
void drawWeatherLivePage();
// Draws the whole forecast page (the HEARD tab): header tabs, body and footer.
void drawWeatherForecastPage();
// The path of an existing icon file for the weather code, nearest the size; "" when none.
String weatherIconPathForCodeSized(const String& iconCode, uint8_t preferredSize);
// "" without valid weather; the description, else the summary, else "Weather updated".
String weatherDetailSummary();
// "-" without valid weather; the wind in km/h with its compass direction.
String weatherWindText();
