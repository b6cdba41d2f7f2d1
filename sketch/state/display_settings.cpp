// Display settings: flip, backlight, and the screensaver's active flag with
// the activity time its timeout counts from (declared in theme.h).
#include "globals.h"
#include "theme.h"

void applyBrightness() {}

bool runtimeFlipScreenEnabled() { return cfg.flipScreen; }

uint8_t currentDisplayRotation() { return runtimeFlipScreenEnabled() ? 2 : 0; }

void applyPanelOrientation() { tft.setRotation(currentDisplayRotation()); }

void applyDisplaySettings() {
  applyPanelOrientation();
  tft.fillScreen(theme.bg);
  applyBrightness();
  requestRedraw();
}

void setScreensaverActive(bool active) {
  if (active == screensaverActive) return;
  screensaverActive = active;
  applyBrightness();
  footerDirty = true;
  requestRedraw();
  if (active) {
    detailPopupOpen = false;
    selectedHeardIndex = -1;
    lastScreensaverFrameMillis = 0;
  }
}

void noteScreenActivity(bool fromTouch) {
  (void)fromTouch;
  lastInteractionMillis = millis();
  if (!screensaverActive) return;
  setScreensaverActive(false);
  // The next redraw starts from a clean screen, not the screensaver's picture.
  tft.fillScreen(theme.bg);
  requestRedraw();
}

void noteUserInteraction(bool fromTouch) { noteScreenActivity(fromTouch); }

void setBrightnessFromTouchX(int x) {
  cfg.brightness = static_cast<uint8_t>(constrain(map(x, 280, 632, 0, 255), 0L, 255L));
  applyBrightness();
}

bool pointInRect(int px, int py, int x, int y, int w, int h) {
  return x <= px && px < x + w && y <= py && py < y + h;
}
