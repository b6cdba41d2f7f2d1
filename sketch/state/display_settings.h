#pragma once
// Display settings: configuration values turned into display state.

#include <Arduino.h>

// The desktop window has no backlight, so this does nothing here.
void applyBrightness();
bool runtimeFlipScreenEnabled();
// 2 (turned by 180 degrees) when the screen is flipped, else 0.
uint8_t currentDisplayRotation();
void applyPanelOrientation();
// The brightness slider of the status page: its track runs from x 280 to 632.
void setBrightnessFromTouchX(int x);
// Hit tests: the left and top edges belong to the rectangle, the right and bottom ones do not.
bool pointInRect(int px, int py, int x, int y, int w, int h);
