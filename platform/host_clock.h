#pragma once
// The replaceable clock: host_clock.cpp for the program, a manual clock for
// tests and benchmarks, so this header includes nothing of either.

#include <cstdint>

// Milliseconds since an arbitrary start, 32 bits wide: wraps after 49.7 days.
// Keep stamps in uint32_t and compare them with millisSince and millisReached
// (desktop_time.h).
uint32_t millis();
void delay(uint32_t ms);  // delay(0) only yields
void desktopSleepMs(uint32_t ms);
