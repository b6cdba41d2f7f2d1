// Opens the real window and prints every touch read, one turn every 300 ms, so
// that a short click can fall between two reads. Ends when the window closes.
#include <Arduino.h>

#include <cstdio>

#include "desktop_process.h"

int main() {
  tft.init();
  if (!desktopRunning()) return 1;
  tft.fillScreen(color565(0, 64, 128));
  tft.flush();
  std::printf("probe ready\n");
  std::fflush(stdout);
  for (unsigned turn = 0; desktopRunning(); ++turn) {
    const bool pressed = ts.touched();
    const TS_Point p = ts.getPoint();
    std::printf("turn %u touched=%d x=%d y=%d z=%d\n", turn, pressed ? 1 : 0, p.x, p.y, p.z);
    std::fflush(stdout);
    tft.flush();
    delay(300);
  }
  desktopShutdown();
  return 0;
}
