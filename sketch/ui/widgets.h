#pragma once
// Panels, label/value rows and texts fitted to a width in pixels: the pieces
// every page, popup and the screen chrome are drawn from.

#include <Arduino.h>

#include "state/display_settings.h"

// A box on the panel, w by h from its top-left corner. A page keeps its
// buttons in a table of these that its drawing and the touch handler both
// read, so a button moved in one place still answers where it is drawn.
struct UiRect {
  int x, y, w, h;
  bool contains(int px, int py) const { return pointInRect(px, py, x, y, w, h); }
  constexpr int centerX() const { return x + w / 2; }
  constexpr int centerY() const { return y + h / 2; }
  // The first column right of the box.
  constexpr int right() const { return x + w; }
  // The box with dx more pixels on the left and right, dy on the top and bottom.
  constexpr UiRect grown(int dx, int dy) const { return {x - dx, y - dy, w + 2 * dx, h + 2 * dy}; }
};

void fillSoftPanel(int x, int y, int w, int h, uint16_t fill, uint16_t border, int radius);
void fillPanel(int x, int y, int w, int h, uint16_t fill, uint16_t border);

void drawInfoRow(int x, int y, int w, const String& label, const String& value, uint16_t labelBg,
                 uint16_t valueBg, uint16_t labelColor, uint16_t valueColor);
void drawInfoRowSized(int x, int y, int w, int labelW, const String& label, const String& value,
                      uint16_t labelBg, uint16_t valueBg, uint16_t labelColor, uint16_t valueColor);
void drawLabelValue(int x, int y, const String& label, const String& value, uint16_t labelColor,
                    uint16_t valueColor, uint16_t bg);
// drawLabelValue with the value fitted to end at valueRight ("-" when empty).
void drawLabelValueFitted(int x, int y, const String& label, const String& value, uint16_t labelColor,
                          uint16_t valueColor, uint16_t bg, int valueRight);

String fitTextInCurrentFont(const String& input, int maxWidth);
String fitTextSliceInCurrentFont(const String& input, int maxWidth);
void drawWrappedTextInCurrentFont(const String& input, int x, int y, int maxWidth, int maxLines,
                                  int lineHeight);
String scrollingTextFrameInCurrentFont(const String& input, int maxWidth);
void drawScrollingTextInCurrentFont(const String& value, int x, int y, int maxWidth);
