#pragma once
// Applying a configuration that changed while the program runs: the import of
// an uploaded file and the reload after a save. It sits with the sources
// because it starts their fetches, and below the web UI, which calls it.

#include <Arduino.h>

// Imports the configuration file at the storage path `path`: checked to be a
// JSON object with a backend, a Wi-Fi network and a host, read as the file at
// start is, saved and applied. On failure the configuration and its file stay
// as they were, and `errMsg` (when given) says why.
bool applyConfigFromFile(const char* path, String* errMsg);
// Reloads the saved file and re-applies what depends on it; the network part
// follows 350 ms later (runPendingConfigApplyIfDue, with the Wi-Fi connection).
void applyConfigAfterLoad();
