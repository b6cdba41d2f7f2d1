#pragma once
// "/app/alerts": the civil-warning feeds (NINA, MeteoAlarm, NOAA), their
// refresh interval and base URLs. Alerts are no watch source, so the save
// switches none.

#include <Arduino.h>

void handleAlertsPage();
// Every save also closes an open alert toast.
void handleSaveAlerts();
