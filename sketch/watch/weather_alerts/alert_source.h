#pragma once
// The weather-alert sources: what the rest of the sketch uses of them.

// Hides the toast; the id shown last stays, so that alert does not open again.
void clearAlertToast();
