#pragma once
// The UI palette (15 RGB565 colours, all 0 until setup() applies the theme),
// colour texts as files and forms hold them, and the display settings.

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

// Display settings: configuration values turned into display state.
// The desktop window has no backlight, so this does nothing here.
void applyBrightness();
bool runtimeFlipScreenEnabled();
// 2 (turned by 180 degrees) when the screen is flipped, else 0.
uint8_t currentDisplayRotation();
void applyPanelOrientation();
// Orientation, a background-filled screen, backlight, and a full redraw.
void applyDisplaySettings();
void setScreensaverActive(bool active);
// Activity keeps the display awake: it restarts the screensaver timeout and
// wakes the screen. Touch and other activity are treated alike.
void noteScreenActivity(bool fromTouch);
void noteUserInteraction(bool fromTouch);
// Hit tests: the left and top edges belong to the rectangle, the right and bottom ones do not.
bool pointInRect(int px, int py, int x, int y, int w, int h);
// The brightness slider of the status page: its track runs from x 280 to 632.
void setBrightnessFromTouchX(int x);
