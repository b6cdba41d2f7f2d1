#pragma once
// The marquee texts of the value boxes as a step redraws them: what each box
// shows is kept, so that a step draws only the rows of a text that moved.

#include <Arduino.h>

#include "ui/widgets.h"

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
