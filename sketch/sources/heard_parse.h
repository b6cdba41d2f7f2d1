#pragma once
// The heard JSON of the dashboards: parsed into records and applied to the display state.

#include <Arduino.h>

// Parses and applies the answer; false only when it holds no heard array.
bool parseHeardArray(const String& payload);
