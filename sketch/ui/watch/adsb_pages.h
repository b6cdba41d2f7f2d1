#pragma once
// The ADS-B pages and the aircraft popup.

// The aircraft popup over the page; draws nothing when no aircraft is chosen.
void drawAdsbInfoPopup();
// A tap on an aircraft row beside the radar opens its popup; true when it did.
bool tryOpenAdsbRadarAircraftPopup(int x, int y);
// Draws the whole ADS-B live page: header tabs, body and footer.
void drawAdsbLivePage();
// Draws the whole ADS-B radar page (the HEARD tab): header tabs, body and footer.
void drawAdsbHeardPage();
