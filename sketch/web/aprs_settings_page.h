#pragma once
// "/app/aprs": the APRS location service behind the APRS watch source.

#include <Arduino.h>

void handleAprsPage();
// Every save also drops the station data and any rate-limit back-off.
void handleSaveAprs();
