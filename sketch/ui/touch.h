#pragma once
// Taps, holds and swipes on the panel.

// One turn's touch handling: popups first, then the header, then the page.
// A press acts when it begins and again every 1.5 s while held; a vertical
// drag scrolls the alert or APRS popup, a horizontal one switches the watch
// source; either uses up the press until it is released.
void handleTouch();

// False (x, y untouched) when the panel is not pressed; else the point in
// panel pixels, mirrored when the picture is shown turned.
bool getTouchPoint(int& x, int& y);
// As at the start: no press held, none seen yet.
void resetTouchPress();

// The swipe's choice: MMDVM always, the other sources of the swipe cycle
// (DVSwitch, SvxLink, APRS, weather, solar, ADS-B) when switched on.
bool watchSourceAvailable(int source);
// Switches to the next (dx < 0) or previous available source of the cycle
// and opens its live page; true when it switched.
bool handleWatchSourceSwipe(int dx);
