#pragma once
// "/app/hamqsl": the solar-propagation XML feed behind the HamQSL watch source.

#include <Arduino.h>

void handleHamqslPage();
// Every save also drops the solar data, so the next due refresh fetches afresh.
void handleSaveHamqsl();
