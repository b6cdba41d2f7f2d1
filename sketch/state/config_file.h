#pragma once
// The configuration file: writing `cfg` and the theme to it, reading it back.

#include <Arduino.h>
#include <desktop_json.h>

// Writes the whole configuration to CONFIG_FILE.
bool saveConfigToFile();
// Writes a configuration document to `path`.
bool persistConfigDocument(DynamicJsonDocument& doc, const char* path);
// Fills `cfg` and the theme from the file; true when the result is valid.
bool loadConfig();
