#pragma once
// The weather and forecast pages, and the fonts, cards and icons the watch
// pages share (the SvxLink, APRS and HamQSL pages use them too).

#include <Arduino.h>

#include "ui/widgets.h"

// REFRESH on the weather and forecast pages; touch reads the same box.
constexpr UiRect WEATHER_REFRESH_BUTTON{555, 88, 195, 44};

// True on the 800 x 480 panel: the watch pages' larger fonts.
bool displayUsesLargeHamqslFonts();
// The small texts of the watch pages: 2 on the large panel, else 1.
uint8_t hamqslSmallTextFont();
uint8_t weatherSmallTextFont();
uint8_t aprsSmallTextFont();
uint8_t svxlinkSmallTextFont();
// The pixel size weather icons are drawn at: 64 on the large panel, else 32.
int weatherIconUiSize();

// A card with a small label and a value below it in font 2 ("-" when empty).
void drawWeatherMetricCardSized(int x, int y, int w, int h, const String& label, const String& value,
                                uint16_t valueColor, uint8_t labelFont);
void drawWeatherMetricCard(int x, int y, int w, int h, const String& label, const String& value,
                           uint16_t valueColor);

// Draws the whole weather page: header tabs, body and footer.
void drawWeatherLivePage();
// Draws the whole forecast page (the HEARD tab): header tabs, body and footer.
void drawWeatherForecastPage();

// The path of an existing icon file for the weather code, nearest the size; ""
// when none, or when the code is not 2 to 4 letters and digits.
String weatherIconPathForCodeSized(const String& iconCode, uint8_t preferredSize);
// The icon of forecast day `index` ("" beyond the days there are).
String weatherForecastIconPath(uint8_t index, uint8_t preferredSize);
// The frame of the weather and solar pages: header tabs, page panel, title
// and REFRESH in `refresh`; leaves datum 0 and returns the panel's colour.
uint16_t drawWatchPageFrame(const char* title, const UiRect& refresh, uint8_t buttonFont);
// The one colour every watch page draws its failure texts in.
uint16_t watchFailureColor();
// The panel a watch page shows while it has no data yet: the headline (green
// while fetching, else amber) and a hint below it, both centred; a hint that
// tells of a failure (hintFailed, and nothing fetching) in the failure colour;
// while fetching, no refresh tip.
void drawWatchWaitingPanel(int h, bool fetching, const String& headline, int headlineY, const String& hint, int hintY,
                           bool hintFailed = false);
// The amber panel of a page whose settings are missing: its headline, then the
// small font and colour for the lines the caller adds below it.
void drawWatchSetupPanel(int h, const char* headline, int headlineY);
// The last error, else codePrefix and the last failed answer's words ("No
// answer", "HTTP 404"), else the refresh tip.
String watchWaitingHint(const String& error, int httpCode, const char* codePrefix);
