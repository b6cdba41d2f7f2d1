#pragma once
// The Pi-Star and WPSD status pages, read by plain text search.

#include <Arduino.h>

// Reads modes, frequencies and status text into the globals; true when a mode
// is known or a frequency is set afterwards.
bool parseDashboardStatusHtml(const String& payload);
