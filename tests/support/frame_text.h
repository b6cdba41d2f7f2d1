#pragma once
// Reading the headless frame as a user would: which text stands where, in
// which font and colours, and how many pixels of a colour a box holds.

#include <gtest/gtest.h>

#include <Arduino.h>

#include <string>

// Passes when the frame holds exactly what tft.drawString(text, x, y) leaves
// with that font, datum and colours (every pixel of the text's box). On a
// mismatch the message says what the frame reads there instead.
testing::AssertionResult frameShowsText(const String& text, uint8_t font, uint8_t datum, int x, int y,
                                        uint16_t fg, uint16_t bg);

// The glyphs in `cells` cells of `font` from the top left (left, top), read in
// colour fg; letters read as capitals, "?" where no glyph matches.
std::string readGlyphs(int left, int top, uint8_t font, uint16_t fg, int cells);

// Pixels of the colour inside the box (clipped to the frame).
int countColorIn(int x, int y, int w, int h, uint16_t color);
bool pixelIs(int x, int y, uint16_t color);
// Pixels of the frame outside the box (x, y, w, h) that are not `background`:
// what a drawing left outside the place it was given.
int changedPixelsOutside(int x, int y, int w, int h, uint16_t background);

// Writes the frame as an 8-bit RGB PNG; false when the file cannot be written.
bool writeFramePng(const std::string& path);
