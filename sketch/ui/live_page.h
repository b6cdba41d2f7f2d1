#pragma once
// The live page of the hotspot sources.

// A station is live: the live record is valid and younger than the hold time.
bool isLiveActive();

#include "state/heard_model.h"

// The whole live page for the current watch source.
void drawLivePage();
// The status text of the live panel.
String liveStatusText(bool active, const HeardRecord& rec);
// The two-slot DMR panel in the box.
void drawDmrTimeslotLivePanel(int x, int y, int w, int h);
