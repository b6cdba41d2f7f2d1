#pragma once
// The weather-alert sources: what the rest of the sketch uses of them.

// Hides the toast; the id shown last stays, so that alert does not open again.
void clearAlertToast();
// Shown and not yet run out.
bool alertToastVisible();
// Hides a toast whose time ran out, then at most once a second polls the alert feeds.
void pollAlertDataIfDue();
// The toast and its popup, drawn over everything else; no clear, no flush.
void drawAlertToastOverlay();
// A tap while the toast shows: its buttons, else scrolls the popup; false when no toast shows.
bool handleAlertPopupTap(int x, int y);
// Scrolls the alert popup by lines (clamped) and redraws.
void changeAlertPopupScroll(int deltaLines);
