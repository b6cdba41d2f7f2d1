#pragma once
// The APRS pages (location and area radar), the symbol icons they draw, and
// the station popup.

#include <Arduino.h>

#include "state/watch_state.h"
#include "ui/widgets.h"

// REFRESH on the location page; touch reads the same box.
constexpr UiRect APRS_REFRESH_BUTTON{555, 96, 195, 44};

// Draws the whole APRS live page: header tabs, body and footer.
void drawAprsLivePage();
// Draws the whole APRS radar page (the HEARD tab): header tabs, body and footer.
void drawAprsHeardPage();
// The north-up radar of the nearby stations in the box, around the centre.
void drawAprsRadarCompass(int x, int y, int w, int h, float centerLat, float centerLon);
// The NEAREST list in the box: at most 4 rows.
void drawAprsRadarList(int x, int y, int w, int h, float centerLat, float centerLon);

// The icon file of a symbol (table character, then code character) in
// "/aprs/": column and row of the code on the symbol sheet, rows 6 to 11 for
// every table but "/"; "" when the symbol is short, its code off the sheet or
// the file missing.
String aprsIconPath(const String& symbol);
// The icon in the 32 x 32 box, or a plain marker when there is no icon file;
// true only when a PNG was drawn.
bool drawAprsIcon(const String& symbol, int x, int y, uint16_t bg565);

// The station popup over the page.
void drawAprsCommentPopup();
// A tap while the station popup is open (every tap is taken); false when it is closed.
bool handleAprsCommentPopupTap(int x, int y);
// Scrolls the station popup by lines (clamped) and redraws.
void changeAprsInfoPopupScroll(int deltaLines);
// A tap on a station row beside the radar opens its popup; true when it did.
bool tryOpenAprsRadarStationPopup(int x, int y);
// The popup's fixed rectangles: buttons 0 PREV, 1 CLOSE, 2 NEXT, and the text box.
void aprsInfoPopupButtonRect(int index, int& x, int& y, int& w, int& h);
void aprsInfoPopupPrevButtonRect(int& x, int& y, int& w, int& h);
void aprsInfoPopupCloseButtonRect(int& x, int& y, int& w, int& h);
void aprsInfoPopupNextButtonRect(int& x, int& y, int& w, int& h);
void aprsInfoPopupContentBoxRect(int& x, int& y, int& w, int& h);
// The station the popup shows: the chosen nearby station while it is in the
// list, else (none chosen) the looked-up station; false when there is none.
bool aprsPopupGetRecord(AprsNearbyRecord& record);
// "Label: value" lines of everything known about the station.
String aprsInfoPopupBodyText(const AprsNearbyRecord& record);
