#pragma once
// The screensaver: a dark clock screen with the last station heard, moved a
// little every 12 seconds against burn-in, drawn only when it changed.

#include <Arduino.h>

bool screensaverWeatherAvailable();
// Changes whenever anything the weather badge shows could change.
String screensaverWeatherFrameKey();
// The badge's line while no reading is held: "Fetching weather...", the last
// failure ("Weather HTTP 401", "Weather: Reply too large"), else "Weather
// waiting for data".
String screensaverWeatherWaitingText();
void drawScreensaverWeatherBadge(int x, int y, int w, int h);
// forceClear draws even when nothing changed since the last picture.
void drawScreensaver(bool forceClear);
// As at the start: the next picture is drawn whatever it shows.
void forgetScreensaverFrame();
