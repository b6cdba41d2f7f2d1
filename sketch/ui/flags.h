#pragma once
// Country flags beside call signs, and the BMP and PNG images drawn from the
// storage.

#include <Arduino.h>

// The country code whose flag a call sign shows; "" (no country) for an empty
// call sign or a prefix the table does not know.
String countryCodeFromCallsign(const String& cs);
// The first flag file stored for the code, or "". The answer holds until the
// storage changes.
String flagExistingPathForCode(const String& cc, bool preferLarge);
// The same for a code in any case and with blanks around it; "" when no flag
// is stored for it (no other country's flag stands in).
String flagFilePathFromCode(const String& code, bool preferLarge);
String flagBmpPathFromCode(const String& code);
bool flagPathIsPng(const String& path);
int responsiveFlagIconSize();

bool drawFlagFileCentered(const String& path, int x, int y, int w, int h, uint16_t bg565);
bool drawFlagForCountryCode(int x, int y, int w, int h, const String& code, uint16_t bg565);
bool drawFlagForCallsign(int x, int y, int w, int h, const String& callsign, uint16_t bg565);
// A panel with the flag, or the code itself ("--" when empty) when no flag draws.
void drawFlagOrPlaceholder(int x, int y, int w, int h, const String& code);

uint16_t bmpRead16(fs::File& f);
uint32_t bmpRead32(fs::File& f);
bool bmp24DimensionsFromSD(const char* filename, int16_t& bmpW, int16_t& bmpH);
bool drawBmp24FromSD(const char* filename, int16_t x, int16_t y, int16_t maxW, int16_t maxH);
bool drawBmp24ScaledFromSD(const char* filename, int16_t x, int16_t y, int16_t drawW, int16_t drawH);

// Draws a PNG that fits the box with its top left at (x, y), alpha blended over bg565.
bool drawPngFromSD(const char* filename, int16_t x, int16_t y, int16_t maxW, int16_t maxH, uint16_t bg565);
bool flagPngDimensionsFromSD(const char* filename, int16_t& pngW, int16_t& pngH);
// Forgets the searches remembered (a fresh start).
void forgetFlagSearches();
