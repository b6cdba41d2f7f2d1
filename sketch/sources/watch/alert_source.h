#pragma once
// The weather-alert sources: their poll. The toast's state lives in state/watch_state.h.

// Hides a toast whose time ran out, then at most once a second polls the alert feeds.
void pollAlertDataIfDue();
