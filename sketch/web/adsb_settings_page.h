#pragma once
// "/app/adsb": the local aircraft receiver behind the ADS-B watch source.

#include <Arduino.h>

void handleAdsbPage();
// Every save also drops the aircraft list and its counters.
void handleSaveAdsb();
