// The boot-ready page: the whole screen while the display waits for its setup
// (setup required or the setup access point open). Fixed colours, so it reads
// the same whatever theme the configuration names.
#include <Arduino.h>

#include "state/globals.h"
#include "state/theme.h"
#include "ui/system_pages.h"

void drawDesktopBootReadyPage() {
  const uint16_t background = rgb888To565(8, 12, 22);
  tft.fillScreen(0);
  tft.setTextDatum(0);
  tft.fillRect(0, 0, 800, 480, background);
  tft.drawRect(18, 18, 764, 444, rgb888To565(70, 92, 120));
  const uint16_t titleBand = rgb888To565(18, 28, 45);
  tft.fillRect(32, 32, 736, 96, titleBand);

  tft.setTextFont(2);
  tft.setTextColor(rgb888To565(70, 200, 255), titleBand);
  tft.drawString("Quorrel - DESKTOP", 52, 56);
  tft.setTextFont(1);
  tft.setTextColor(rgb888To565(255, 255, 255), titleBand);
  tft.drawString("SDL2 backend is running", 52, 92);

  tft.setTextColor(rgb888To565(220, 230, 245), background);
  tft.drawString("Runtime size: 800 x 480", 52, 160);
  tft.drawString(setupRequired ? "Mode: desktop setup simulation" : "Mode: desktop normal simulation", 52, 186);
  // The web UI really listens: name its address with the port it got.
  tft.drawString("AP/Web stub: " + server.localUrl(), 52, 212);
  tft.drawString("Storage: " + activeStorageLabel, 52, 238);

  tft.setTextColor(rgb888To565(255, 190, 70), background);
  tft.drawString("Desktop safe loop is active.", 52, 292);

  tft.setTextColor(rgb888To565(160, 175, 195), background);
  tft.drawString("Close the SDL window to exit.", 52, 390);
  tft.drawString("If text is readable, the built-in bitmap font works.", 52, 416);
  tft.flush();
}
