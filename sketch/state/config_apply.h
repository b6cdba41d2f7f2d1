#pragma once
// What happens to the configuration after it is read: clean-up of the loaded
// values and the validity test.

#include <Arduino.h>

// Trims, limits and makes canonical what the reader just put into `cfg`, and
// clears the data of watch sources that can no longer run.
void desktopFinalizeLoadedConfig();
// Complete enough for normal operation: a known backend, a Pi-Star host and
// at least one configured Wi-Fi profile.
bool configLooksValid();
