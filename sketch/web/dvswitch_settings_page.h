#pragma once
// "/app/dvswitch": DVSwitch as a dashboard backend of its own, its SSH login
// and its four target presets.

#include <Arduino.h>

void handleDvswitchPage();
// Also fails when the reloaded file does not give back the enable flag, host
// and paths just stored.
void handleSaveDvswitch();
