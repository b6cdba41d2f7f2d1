#pragma once
// The SvxLink node's live and heard pages.

#include <Arduino.h>

#include "state/heard_model.h"

// Draws the whole page: header tabs, body and footer.
void drawSvxlinkLivePage();
// Draws the whole page: header tabs, the heard list four rows a page, footer.
void drawSvxlinkHeardPage();
// The newest station: the live record, else the first heard record, else a
// waiting text with the device's own flag.
void drawSvxlinkLastHeardCard(int x, int y, int w, int h);
// The record the card shows (null for none) and its second line: target and
// time, or the waiting text. The marquee tick redraws that line from here too.
const HeardRecord* svxlinkLastHeardCardRecord();
String svxlinkLastHeardDetailLine();
