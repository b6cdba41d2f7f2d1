#pragma once
// The weather and forecast pages, and the sizes and icons they share with the SvxLink pages.

#include <Arduino.h>

// The font of the SvxLink pages' small texts: 2 on the large panel, else 1.
uint8_t svxlinkSmallTextFont();
// Draws the whole weather page: header tabs, body and footer.
void drawWeatherLivePage();
// Draws the whole forecast page (the HEARD tab): header tabs, body and footer.
void drawWeatherForecastPage();
// The path of an existing icon file for the weather code, nearest the size; "" when none.
String weatherIconPathForCodeSized(const String& iconCode, uint8_t preferredSize);
