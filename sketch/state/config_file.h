#pragma once
// The configuration file "/config.json": the writer, which puts `cfg` and the
// theme colours in place whole, and the flat reader, which loads them back
// with the loader defaults and clamps.

#include <Arduino.h>
#include <desktop_json.h>

#include "app_config.h"
#include "config_scanner.h"

// Text for use between the double quotes of a JSON string: backslash, quote,
// LF, CR and tab get their two-character escapes, every other byte below 0x20
// becomes \u00XX, and all other bytes are copied as they are.
String jsonEscape(const String& s);

// The whole file as the writer lays it out, from `cfg` and `theme` as they are.
String desktopConfigSnapshotText();
// Writes the file at the storage path through a temporary file renamed over
// it (mode 0600 when new); false, with the old file untouched, on any failure.
bool persistDesktopConfigSnapshot(const char* path);
// The document layer is null here: the file is written from `cfg` instead.
bool persistConfigDocument(DynamicJsonDocument& doc, const char* path);
// Saves `cfg` (legacy Wi-Fi fields synced first) to CONFIG_FILE.
bool saveConfigToFile();

// Loads "/config.json" (else "config.json" in the working folder) over the
// loader defaults, finalises, and tells whether the result is a usable
// configuration.
bool loadConfig();
bool loadDesktopDefaultConfig();
// The reading step alone: the keys of the file text over `cfg` and `theme` as
// they stand (loadConfig puts the loader defaults in place first).
void desktopApplyConfigText(const std::string& json);

// Fill up to count slots from the objects of the array `key`; slots without
// an object, and fields missing from one, keep their values.
void desktopParseActionArray(const std::string& json, const char* key, QuickActionSlotConfig* slots,
                             uint8_t count);
// Colours of the "theme" object that parse as colours override `theme`.
void desktopLoadThemeOverrides(const std::string& json);
