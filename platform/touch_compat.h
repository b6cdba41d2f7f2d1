#pragma once
// The touch layer: the mouse over the display window, in panel pixels.

#include <cstdint>

#include "device_substitutes.h"

struct TS_Point {
  TS_Point(int16_t x = 0, int16_t y = 0, int16_t z = 0) : x(x), y(y), z(z) {}
  int16_t x;
  int16_t y;
  int16_t z;  // 1 while pressed
};

class TouchCompat {
public:
  void begin(SPIClass&) {}
  void setRotation(uint8_t) {}
  // Both reads poll window events first, except inside a turn of the host
  // cycle, which read them at the turn's start. A press and release that both
  // came between two reads still read as pressed once (the tap is latched).
  bool touched();
  TS_Point getPoint();
};

extern TouchCompat ts;
