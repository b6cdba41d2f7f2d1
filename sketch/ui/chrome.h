#pragma once
// The frame every page shares: header band with four tabs and the clock box,
// the body area, and the one-line footer; and the fonts of the watch pages.

#include <Arduino.h>

// Header geometry, read by the drawing and by the taps: four tabs from the
// left and the clock box at the right.
constexpr int HEADER_TAB_X = 15;
constexpr int HEADER_TAB_Y = 12;
constexpr int HEADER_TAB_W = 135;
constexpr int HEADER_TAB_H = 48;
constexpr int HEADER_TAB_GAP = 10;
constexpr int HEADER_CLOCK_X = 615;
constexpr int HEADER_CLOCK_Y = 12;
constexpr int HEADER_CLOCK_W = 170;
constexpr int HEADER_CLOCK_H = 48;

void drawTopTabs();
void drawHeaderClockBox();
void drawFooter();
void clearBody();

bool displayUsesLargeWatchUiFonts();
uint8_t watchUiTitleFont();
uint8_t watchUiHintFont();
uint8_t watchUiButtonFont();
uint8_t popupTextFont();
