// The page shown while the display waits for its setup.
#include <Arduino.h>

void drawDesktopBootReadyPage() {}
