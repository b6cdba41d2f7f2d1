#pragma once
// The ADS-B pages (tracker and radar), airline logos, and the aircraft popup.

#include <Arduino.h>

#include "state/watch_state.h"
#include "ui/widgets.h"

// REFRESH on the tracker and radar pages; touch reads the same box.
constexpr UiRect ADSB_REFRESH_BUTTON{555, 96, 195, 44};

// Draws the whole ADS-B live page: header tabs, body and footer.
void drawAdsbLivePage();
// Draws the whole ADS-B radar page (the HEARD tab): header tabs, body and footer.
void drawAdsbHeardPage();

uint8_t adsbSmallTextFont();
// "Fetching...", the age of the last success, the failure's words or "Failed" after
// a failed first poll, else "Waiting".
String adsbLastUpdatedText();
// "35000ft", "GROUND" or "ALT -".
String adsbAltitudeText(const AdsbAircraftRecord& r);
// "420kt" or "SPD -".
String adsbSpeedText(const AdsbAircraftRecord& r);
// An aircraft pointing along the heading (clockwise from screen north).
void drawAdsbAircraftGlyph(int cx, int cy, int size, int headingDeg, uint16_t color, uint16_t bg);
// One counter card: a small label above a value.
void drawAdsbMetricCard(int x, int y, int w, int h, const String& label, const String& value, uint16_t valueColor);
// The north-up radar of the listed aircraft in the box, around the centre.
void drawAdsbRadarCompass(int x, int y, int w, int h, float centerLat, float centerLon);
// The NEAREST list in the box: at most 4 rows (3 on the radar page).
void drawAdsbAircraftList(int x, int y, int w, int h, float centerLat, float centerLon);

// The logo edge the pages use.
int responsiveAdsbLogoSize();
// The airline's logo centred in the box when one is stored and fits (logos
// are never scaled); false otherwise, and the caller draws its own stand-in.
bool drawAdsbAirlineLogo(const AdsbAircraftRecord& rec, int x, int y, int w, int h, uint16_t bg565);

// The aircraft popup over the page; draws nothing when its aircraft is not listed.
void drawAdsbInfoPopup();
// A tap on an aircraft row beside the radar opens its popup; true when it did.
bool tryOpenAdsbRadarAircraftPopup(int x, int y);
// The aircraft as a title and as "Label: value" lines, each ended by a line feed.
String adsbAircraftPopupTitle(const AdsbAircraftRecord& r);
String adsbAircraftPopupBody(const AdsbAircraftRecord& r);
