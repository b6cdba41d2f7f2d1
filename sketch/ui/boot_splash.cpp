// The boot splash. Only what changed is drawn again, so each step costs a
// status line and a strip of the bar.
#include "ui/boot_splash.h"

#include "state/globals.h"

namespace {

// Emblem centre; the bar constants give the fill area inside the outline drawn at (85, 404), 5 px
// in from its left and 4 px down.
constexpr int kCentreX = 400;
constexpr int kCentreY = 144;
constexpr int kBarX = 90;
constexpr int kBarY = 408;
constexpr int kBarW = 620;
constexpr int kBarH = 20;

}  // namespace

// Resets the remembered state after painting: progress -1 forces the next drawBootSplash to draw
// bar and percentage, and scanner -1 means there is no old mark to erase.
void drawBootSplashFrame() {
  tft.fillScreen(theme.bg);
  tft.drawRoundRect(30, 32, 740, 416, 24, theme.border);
  tft.fillRoundRect(40, 40, 720, 400, 20, theme.panel2);
  tft.fillCircle(kCentreX, kCentreY, 16, theme.accent);
  for (int r = 36; r <= 108; r += 24) tft.drawCircle(kCentreX, kCentreY, int16_t(r), theme.border);

  tft.setTextDatum(4);
  tft.setTextFont(4);
  tft.setTextColor(theme.text, theme.bg);
  tft.drawString("MMDVM", 400, 212);
  tft.setTextFont(2);
  tft.setTextColor(theme.subtext, theme.bg);
  tft.drawString("BOOT SEQUENCE", 400, 260);
  tft.drawRoundRect(85, 404, 630, 28, 14, theme.border);

  bootSplashReady = true;
  bootLastProgress = -1;
  bootLastScanX = -1;
  bootLastStatus = "";
}

void drawBootSplash(const String& status, int progress, int frame) {
  progress = constrain(progress, 0, 100);
  if (!bootSplashReady) drawBootSplashFrame();

  // Ring numbers r/24 are 1 to 4; a ring is lit when (phase/2) mod 3 equals its number mod 3, so
  // radii 36 and 108 light together. Example: frame 5 gives 5/2 = 2, lighting only radius 60.
  const int phase = frame % 16;
  for (int r = 36; r <= 108; r += 24) {
    const int ring = r / 24;
    const bool lit = (phase / 2) % 3 == ring % 3;
    tft.drawCircle(kCentreX, kCentreY, int16_t(r), lit ? theme.warn : theme.border);
  }

  if (status != bootLastStatus) {
    tft.fillRect(85, 364, 550, 32, theme.bg);
    tft.setTextDatum(0);
    tft.setTextFont(2);
    tft.setTextColor(theme.subtext, theme.bg);
    tft.drawString(status, 85, 364);
    bootLastStatus = status;
  }

  // Only the strip between the old and new width is painted. Example: going from 50% (310 px) to
  // 25% (155 px) clears 155 px starting at x 245.
  if (progress != bootLastProgress) {
    const int oldW = bootLastProgress < 0 ? 0 : int(map(bootLastProgress, 0, 100, 0, kBarW));
    const int newW = int(map(progress, 0, 100, 0, kBarW));
    if (newW > oldW) tft.fillRoundRect(kBarX, kBarY, int16_t(newW), kBarH, 10, theme.accent);
    if (newW < oldW) tft.fillRect(int16_t(kBarX + newW), kBarY, int16_t(oldW - newW), kBarH, theme.bg);
    tft.fillRect(645, 364, 70, 32, theme.bg);
    tft.setTextDatum(2);
    tft.setTextFont(2);
    tft.setTextColor(theme.text, theme.bg);
    tft.drawString(String(progress) + "%", 715, 364);
    tft.setTextDatum(0);
    bootLastProgress = progress;
  }

  // The scanner sweeps the filled part at 7 px per frame: at 50% right is 395, so x = 90 +
  // (frame*7) mod 306; with nothing filled it stays at 90.
  const int filled = int(map(progress, 0, 100, 0, kBarW));
  const int right = kBarX + max(1, filled) - 5;
  int x = kBarX;
  if (right > kBarX) x = kBarX + (frame * 7) % (right - kBarX + 1);
  if (bootLastScanX >= kBarX && bootLastScanX <= kBarX + kBarW - 5) {
    const uint16_t under = filled > bootLastScanX - kBarX ? theme.accent : theme.bg;
    tft.drawFastVLine(int16_t(bootLastScanX), kBarY, kBarH, under);
    tft.drawFastVLine(int16_t(bootLastScanX + 1), kBarY, kBarH, under);
  }
  tft.drawFastVLine(int16_t(x), kBarY, kBarH, theme.warn);
  tft.drawFastVLine(int16_t(x + 1), kBarY, kBarH, theme.warn);
  bootLastScanX = x;
}

// Never goes below fromProgress; draws frame 0 immediately and flushes once.
void animateBootProgress(const String& status, int fromProgress, int toProgress, int /*frameDelay*/) {
  const int target = toProgress < fromProgress ? fromProgress : toProgress;
  desktopTrace("[BOOT] %s -> %d%%\n", status.c_str(), target);
  if (!bootSplashReady) drawBootSplashFrame();
  drawBootSplash(status, target, 0);
  tft.flush();
}
