#pragma once
// The frame every page shares: header band with four tabs and the clock box,
// the body area, and the one-line footer; and the fonts of the watch pages.

#include <Arduino.h>

void drawTopTabs();
void drawHeaderClockBox();
void drawFooter();
void clearBody();

bool displayUsesLargeWatchUiFonts();
uint8_t watchUiTitleFont();
uint8_t watchUiHintFont();
uint8_t watchUiButtonFont();
uint8_t popupTextFont();
