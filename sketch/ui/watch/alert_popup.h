#pragma once
// The weather-alert toast: a modal popup centred on the panel with the
// service, the headline, a body of labelled lines that scrolls by pages, and
// PREV, CLOSE and NEXT. Its frame, buttons and content box are shared with
// the other structured popups.

#include <Arduino.h>

// Button 0 (PREV), 1 (CLOSE) or 2 (NEXT) in a row along the popup's foot.
void alertPopupButtonRect(int index, int& x, int& y, int& w, int& h);
void alertPopupPrevButtonRect(int& x, int& y, int& w, int& h);
void alertPopupCloseButtonRect(int& x, int& y, int& w, int& h);
void alertPopupNextButtonRect(int& x, int& y, int& w, int& h);
// The framed box the body scrolls in.
void alertPopupContentBoxRect(int& x, int& y, int& w, int& h);

// "Severity: ..." first when known, then the detail lines; a fixed sentence when both are blank.
String alertPopupBodyText();

// The toast and its popup, drawn over everything else; no clear, no flush.
void drawAlertToastOverlay();
// A tap while the toast shows: CLOSE hides it, PREV and NEXT page, any other
// point scrolls two lines (up in the upper half). False only when no toast shows.
bool handleAlertPopupTap(int x, int y);
// Scrolls the alert popup by lines (clamped) and redraws.
void changeAlertPopupScroll(int deltaLines);
