#pragma once
// The APRS pages and the station popup.

// The station popup over the page.
void drawAprsCommentPopup();
// A tap while the station popup is open (every tap is taken); false when it is closed.
bool handleAprsCommentPopupTap(int x, int y);
// Scrolls the station popup by lines (clamped) and redraws.
void changeAprsInfoPopupScroll(int deltaLines);
// A tap on a station row beside the radar opens its popup; true when it did.
bool tryOpenAprsRadarStationPopup(int x, int y);
// Draws the whole APRS live page: header tabs, body and footer.
void drawAprsLivePage();
// Draws the whole APRS radar page (the HEARD tab): header tabs, body and footer.
void drawAprsHeardPage();
