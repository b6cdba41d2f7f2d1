#pragma once
// What the main cycle decides beyond setup() and loop(), named for tests.

#include <Arduino.h>

// The shortest poll interval, whatever the stored refresh setting says.
constexpr uint32_t MIN_POLL_INTERVAL_MS = 500;

struct PollIntervals {
  uint32_t regularMs;
  uint32_t screensaverMs;
};
// The dashboard poll intervals for the current watch source.
PollIntervals pollIntervalsForCurrentSource();

void initBacklight();
void deselectSpiDevices();
// As at the start: the setup page's beat and the lines told once per run.
void resetMainCycleMarks();
