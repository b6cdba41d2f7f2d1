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
