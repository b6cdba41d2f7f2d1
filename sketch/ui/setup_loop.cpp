// Start-up and one turn of the main cycle.
#include <Arduino.h>

#include <sketch_hooks.h>

#include "../state/config_file.h"
#include "../state/globals.h"
#include "../state/network_guard.h"
#include "../web/web_routes.h"

namespace {

// A static page until the boot splash and the real pages take over.
void drawPlaceholderPage() {
  // Colours come from 8-bit red, green and blue parts.
  const uint16_t background = color565(16, 24, 40);
  const uint16_t panel = color565(32, 48, 80);
  const uint16_t accent = color565(0, 180, 255);
  tft.fillScreen(background);
  tft.fillRect(100, 140, 600, 200, panel);
  tft.drawRect(100, 140, 600, 200, accent);
  tft.setTextDatum(4);
  tft.setTextFont(4);
  tft.setTextColor(0xFFFF, panel);
  tft.drawString("QUORREL", 400, 215);
  tft.setTextFont(2);
  tft.setTextColor(accent, panel);
  tft.drawString("DESKTOP BUILD", 400, 270);
  // Pushed to the window at once, before the config load and web server start add their delay.
  tft.flush();
}

}  // namespace

void setup() {
  desktopTrace("[DESKTOP] setup: entered.\n");
  Serial.begin(115200);
  desktopTrace("[DESKTOP] setup: Serial.begin done.\n");
  Serial.println();
  Serial.println("Boot start");
  Serial.printf("Reset reason CPU0: %d\n", rtc_get_reset_reason(0));
  SD.begin();

  // Created only when absent, so a second setup keeps the existing mutex.
  if (!networkMutex) networkMutex = xSemaphoreCreateRecursiveMutex();
  desktopTrace("[DESKTOP] setup: calling tft.init()/SDL_Init.\n");
  tft.init();
  desktopTrace("[DESKTOP] setup: tft.init()/SDL_Init complete.\n");
  tft.setRotation(0);
  Serial.printf("Desktop controller: %s, runtime size: %d x %d\n", "SDL2", tft.width(),
                tft.height());
  drawPlaceholderPage();
  // Config is read after the placeholder is up; its result stays in configOkState.
  configOkState = loadConfig();
  // The web server starts after the config, which it may depend on.
  setupWebServer();
}

void loop() {
  handleWebClientSafely(0);
  // Each turn's drawing reaches the window only with this flush.
  tft.flush();
}
