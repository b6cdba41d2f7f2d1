#pragma once
// Full redraws of the current page, and the partial redraws that move the
// marquee texts without redrawing the page.

#include <Arduino.h>

// Draws the current page or the screensaver, then the open overlays, and flushes.
void redrawCurrentPage(bool fullRedraw);

// Redraws now and clears every redraw flag, so the loop does not draw the same state again.
void redrawCurrentPageImmediate(bool fullRedraw);

// Redraws only the scrolling text fields of the current page; false when it
// has none that can be redrawn alone (the caller then redraws the page).
bool redrawScrollingTextAreasForCurrentPage();
bool redrawMmdvmLiveScrollingTextAreas();
bool redrawSvxlinkLiveScrollingTextAreas();
bool redrawSvxlinkHeardScrollingTextAreas();
void redrawSvxlinkLiveLastHeardScrollerPartial();
// Clears one text field and draws the current marquee frame of value in it.
void redrawScrollingTextFieldPartial(const String& value, int x, int y, int maxWidth, int clearHeight,
                                     uint8_t font, uint8_t datum, uint16_t fg, uint16_t bg);
void redrawCompactScrollingValueBoxPartial(int x, int y, int w, int h, const String& value,
                                           uint16_t valueColor);

// Whether any popup, overlay or the alert toast is open.
bool anyOverlayOpen();
