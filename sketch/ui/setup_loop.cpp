// Start-up and one turn of the main cycle.
#include <Arduino.h>

#include <sketch_hooks.h>

#include "../state/network_guard.h"

void setup() {
  desktopTrace("[DESKTOP] setup: entered.\n");
  Serial.begin(115200);
  desktopTrace("[DESKTOP] setup: Serial.begin done.\n");
  Serial.println();
  Serial.println("Boot start");
  Serial.printf("Reset reason CPU0: %d\n", rtc_get_reset_reason(0));
  SD.begin();
  if (!networkMutex) networkMutex = xSemaphoreCreateRecursiveMutex();
  // No routes yet: every request gets the server's own 404.
  server.begin();
}

void loop() { handleWebClientSafely(0); }
