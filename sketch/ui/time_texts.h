#pragma once
// Time texts shown on the pages.

#include <Arduino.h>

// The time text to show for a heard record.
String normalizeHeardTimeDisplay(const String& apiTimeUtc);
