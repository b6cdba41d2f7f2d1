/*
 * Keeps one global millisecond count that only testClockSet, testClockAdvance, desktopSleepMs or
 * delay moves, wrapping past 2^32.
 */
#include "manual_clock.h"

#include "host_clock.h"

namespace {
uint32_t gNow = 0;
}

void testClockSet(uint32_t nowMs) { gNow = nowMs; }
void testClockAdvance(uint32_t ms) { gNow += ms; }

uint32_t millis() { return gNow; }
void desktopSleepMs(uint32_t ms) { gNow += ms; }
void delay(uint32_t ms) { gNow += ms; }
