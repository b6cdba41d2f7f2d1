#pragma once
// "/app/screen-mirror": the display's WebSocket receiver for the PC
// screen-share sender.

#include <Arduino.h>

void handleScreenMirrorPage();
// Restarts the receiver only when it was switched on or its port changed.
void handleSaveScreenMirror();
