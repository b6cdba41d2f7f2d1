#pragma once
// The weather watch source: what the rest of the sketch uses of it.

#include <Arduino.h>
// weatherConfigured() is declared with the feature predicates.

// One fetch of the current weather (and the forecast after it); true when parsed.
bool fetchWeatherData();
// Empties the readings and the forecast days; the forecast error stays.
void clearWeatherData();
// The font of the SvxLink pages' small texts: 2 on the large panel, else 1.
uint8_t svxlinkSmallTextFont();
