#pragma once
// The palette's built-in colours, its derivation from one base colour, and
// the one blending rule every widget uses.

#include <Arduino.h>

void setDefaultTheme();
// a moved the fraction t (limited to 0..1) toward b, channel by channel; each
// step is cut toward zero, so a channel never passes b.
uint16_t mix565(uint16_t a, uint16_t b, float t);
// Sets every member but bg and text from the colour text; a text that is not
// a colour changes nothing.
void applyBaseThemeColor(const String& baseColorHex);
void rgb565To888Components(uint16_t c, uint8_t& r, uint8_t& g, uint8_t& b);
// The form a colour takes in the line buffer handed to tft.pushImage().
uint16_t pngBufferColor565(uint16_t c);
