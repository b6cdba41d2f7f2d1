#pragma once
// The weather-alert toast and its popup.

// The toast and its popup, drawn over everything else; no clear, no flush.
void drawAlertToastOverlay();
// A tap while the toast shows: its buttons, else scrolls the popup; false when no toast shows.
bool handleAlertPopupTap(int x, int y);
// Scrolls the alert popup by lines (clamped) and redraws.
void changeAlertPopupScroll(int deltaLines);
