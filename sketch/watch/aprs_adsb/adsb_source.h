#pragma once
// The ADS-B watch source: what the rest of the sketch uses of it.

#include <Arduino.h>

// No aircraft, no error, zero counters and times.
void clearAdsbData();
// Trimmed, "/" in front; a blank path is the receiver's usual aircraft file.
String adsbNormalizePath(const String& path);

// One poll of the receiver's aircraft list (force: ignore the refresh interval); true when parsed.
bool fetchAdsbData(bool force);
// The aircraft popup over the page; draws nothing when no aircraft is chosen.
void drawAdsbInfoPopup();
// A tap on an aircraft row beside the radar opens its popup; true when it did.
bool tryOpenAdsbRadarAircraftPopup(int x, int y);
// Draws the whole ADS-B live page: header tabs, body and footer.
void drawAdsbLivePage();
// Draws the whole ADS-B radar page (the HEARD tab): header tabs, body and footer.
void drawAdsbHeardPage();
