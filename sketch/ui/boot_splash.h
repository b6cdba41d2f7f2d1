#pragma once
// The boot splash: emblem, status line and a progress bar that advances step
// by step while setup() brings the display up.

#include <Arduino.h>

// Logs the step ("[BOOT] <status> -> <n>%") and shows it at
// max(fromProgress, toProgress) percent at once; frameDelay is not waited.
void animateBootProgress(const String& status, int fromProgress, int toProgress, int frameDelay);
// Draws what changed since the last call (rings, status line, bar, percentage,
// scanner mark), the static frame first when it is not on the screen yet.
void drawBootSplash(const String& status, int progress, int frame);
void drawBootSplashFrame();
