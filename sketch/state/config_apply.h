#pragma once
// What happens to the configuration after it is read: clean-up of the loaded
// values, the validity test, the import of an uploaded file, and the reload
// that re-applies everything after a save.

#include <Arduino.h>

// Trims, limits and makes canonical what the reader just put into `cfg`, and
// clears the data of watch sources that can no longer run.
void desktopFinalizeLoadedConfig();
// Complete enough for normal operation: a known backend, a Pi-Star host and
// at least one configured Wi-Fi profile.
bool configLooksValid();
// Imports the configuration file at the storage path `path`. On failure the
// configuration and its file stay as they were, and `errMsg` (when given)
// says why.
bool applyConfigFromFile(const char* path, String* errMsg);
// Reloads the saved file and re-applies what depends on it; the network part
// follows 350 ms later (runPendingConfigApplyIfDue, with the Wi-Fi connection).
void applyConfigAfterLoad();
