/*
 * Turns configuration into panel state: rotation from the flip flag and brightness from a slider
 * touch, plus a rectangle hit test.
 */
#include "display_settings.h"

#include "app_config.h"

void applyBrightness() {}

bool runtimeFlipScreenEnabled() { return cfg.flipScreen; }

uint8_t currentDisplayRotation() { return runtimeFlipScreenEnabled() ? 2 : 0; }

void applyPanelOrientation() { tft.setRotation(currentDisplayRotation()); }

void setBrightnessFromTouchX(int x) {
  // E.g. x 456 gives 127; touches beyond the track clamp to 0 or 255.
  cfg.brightness = static_cast<uint8_t>(constrain(map(x, 280, 632, 0, 255), 0L, 255L));
  applyBrightness();
}

bool pointInRect(int px, int py, int x, int y, int w, int h) {
  return x <= px && px < x + w && y <= py && py < y + h;
}
