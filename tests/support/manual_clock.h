#pragma once
// The test clock: millis() only moves when a test moves it (delay() moves it too).

#include <cstdint>

void testClockSet(uint32_t nowMs);
void testClockAdvance(uint32_t ms);
