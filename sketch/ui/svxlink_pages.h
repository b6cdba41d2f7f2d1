#pragma once
// The SvxLink node's live and heard pages.

#include <Arduino.h>

#include "state/heard_model.h"
#include "ui/widgets.h"

// The live page's APRS badge (shown while an APRS alert is up) and ACTIONS
// launcher; touch reads the same boxes.
constexpr UiRect SVXLINK_APRS_BADGE{430, 88, 120, 44};
constexpr UiRect SVXLINK_ACTIONS_BUTTON{565, 88, 190, 44};
// The heard page's reflector box between the pager's ends (ui/heard_layout.h).
constexpr UiRect SVXLINK_HEARD_REFLECTOR_BOX{110, 152, 425, 40};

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
