#pragma once
// The UI palette: 15 RGB565 colours, all 0 until setup() applies the theme.

#include <Arduino.h>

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
