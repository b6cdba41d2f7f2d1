#pragma once
// The popups drawn over a page.

#include "state/heard_model.h"

void drawDetailPopup(const HeardRecord& r);
void drawModeConfirmPopup();
void drawQuickActionsPopup();
void drawWatchSourcePopup();
