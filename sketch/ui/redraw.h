#pragma once
// Full redraws of the current page, and the partial redraws that move the
// marquee texts without redrawing the page.

#include <Arduino.h>

#include "ui/widgets.h"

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

// A marquee text of a value box as a step redraws it: the box it belongs to
// (which names it), the rectangle cleared behind the text (as wide as the
// frame may be), the text's middle-left anchor, font and colours, and what the
// box shows beside it (the state before a note, in its colour).
struct MarqueeField {
  int boxX, boxY;
  UiRect clear;
  int textX, textY;
  uint8_t font;
  uint16_t fg, bg;
  String beside;
  uint16_t besideColor;
  bool sameAs(const MarqueeField& other) const;
};
// Clears the field and draws the current marquee frame of value in it; the
// next steps start from what it drew.
void drawMarqueeField(const MarqueeField& field, const String& value);
// A marquee step: when the box shows the field as last drawn (same place,
// colours and text beside it), draws only the text's rows, and nothing when
// the frame has not moved. False, drawing nothing, when the box must be drawn whole.
bool stepMarqueeField(const MarqueeField& field, const String& value);
// Something else was drawn over the boxes (a page, a panel in their place):
// each field is drawn whole at its next step.
void forgetMarqueeFields();

// Whether any popup, overlay or the alert toast is open.
bool anyOverlayOpen();
