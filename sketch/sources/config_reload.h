#pragma once
// Applying a configuration that changed while the program runs: the import of
// an uploaded file and the reload after a save. It sits with the sources
// because it starts their fetches, and below the web UI, which calls it.

#include <Arduino.h>

// Imports the configuration file at the storage path `path` through the JSON
// document layer, which on this build fails every parse: the answer is always
// false with "JSON parse failed: ArduinoJson disabled in desktop build" in
// `errMsg` (when given), and the configuration and its file stay as they were.
bool applyConfigFromFile(const char* path, String* errMsg);
// Reloads the saved file and re-applies what depends on it; the network part
// follows 350 ms later (runPendingConfigApplyIfDue, with the Wi-Fi connection).
void applyConfigAfterLoad();
