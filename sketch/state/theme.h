#pragma once
// The UI palette (15 RGB565 colours, all 0 until setup() applies the theme)
// and colour texts as files and forms hold them.

#include <Arduino.h>
#include <desktop_json.h>

struct Theme {
  uint16_t bg = 0;
  uint16_t panel = 0;
  uint16_t panel2 = 0;
  uint16_t border = 0;
  uint16_t text = 0;
  uint16_t subtext = 0;
  uint16_t accent = 0;
  uint16_t good = 0;
  uint16_t warn = 0;
  uint16_t bad = 0;
  uint16_t live = 0;
  uint16_t rx = 0;
  uint16_t tx = 0;
  uint16_t tabIdle = 0;
  uint16_t tabActive = 0;
};

extern Theme theme;

// Colour texts: written as "#RRGGBB" in upper case; read with "#", "0x", "0X"
// or no prefix and exactly six hexadecimal digits of either case.
uint16_t rgb888To565(uint8_t r, uint8_t g, uint8_t b);
String color565ToHex(uint16_t c);
// False, with out565 untouched, for anything but six hexadecimal digits.
bool parseHexColor(String s, uint16_t& out565);
// Per-colour overrides from a JSON "theme" object; the keys are the member names.
void loadThemeColor(JsonObject themeObj, const char* key, uint16_t& target);
void loadThemeFromJson(JsonObject themeObj);
