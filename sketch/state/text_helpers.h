#pragma once
// Text functions every part of the sketch uses.

#include <Arduino.h>
#include <desktop_json.h>

String trimSafe(const String& s);
// Canonical mode name: "DMR", "DSTAR", "YSF", "P25", "NXDN", "POCSAG", "SVXLINK",
// or the trimmed, upper-cased text itself.
String normalizeModeName(String s);
bool jsonValueToBoolLoose(JsonVariantConst v, bool& out);
void parseFrequencyFieldsFromObject(JsonObjectConst obj);
