#pragma once
// Panels, label/value rows and texts fitted to a width in pixels: the pieces
// every page, popup and the screen chrome are drawn from.

#include <Arduino.h>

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
