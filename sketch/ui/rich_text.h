#pragma once
// The text engine of every scrollable popup (detail, alert, APRS, ADS-B):
// normalising a multi-line text, greedy word wrap to a pixel width in the
// current font, line counts for a scroll range, and drawing a window of lines.
// The rich form draws "Label: value" lines with a known label as a label
// column with the value wrapping under it; other lines are paragraphs.
//
// Callers measure with the font and width they draw with, and pass firstLine
// from their own scroll position. Line numbers of the counts and the windows
// agree, and no count exceeds what its window can draw.

#include <Arduino.h>

// Most lines the plain counters and window produce, and the rich ones.
constexpr int WRAPPED_TEXT_MAX_LINES = 160;
constexpr int RICH_TEXT_MAX_LINES = 180;

// The text as ShownTextFold folds it: trimmed; CR gone, TAB and "&nbsp;" as
// blanks, runs of blanks as one, no blank beside a line feed, at most one empty
// line in a row.
String normalizeWrappedPopupText(const String& input);
// The next display line from pos (advanced past it); "" when the text is used
// up. A word wider than a line is sliced without a marker.
String nextWrappedLine(const String& text, int& pos, int maxWidth);
// At least 1.
int countWrappedLinesForCurrentFont(const String& input, int maxWidth);
int countWrappedLinesForFont(const String& input, int maxWidth, uint8_t font);
// Lines firstLine onward, at most visibleLines, in the current font, datum and colours; "-" for an empty text.
void drawWrappedTextWindowCurrentFont(const String& input, int x, int y, int maxWidth, int firstLine,
                                      int visibleLines, int lineHeight);

int alertPopupLineHeightForFont(uint8_t font);
uint8_t alertPopupBodyFont();
uint8_t alertPopupLabelFont();
uint8_t alertPopupValueFont();
int alertPopupRichLineHeight();

bool alertPopupIsKnownFieldLabel(String label);
// True for "Label: value" with the colon at index 1 to 18 and a known label.
bool alertPopupSplitFieldLine(const String& line, String& label, String& value);
// The trimmed source line at pos (advanced past its line feed); "" at the end.
String alertPopupNextSourceLine(const String& text, int& pos);
// At least 1; the first line may be firstWidth wide, later ones fullWidth.
int countAlertPopupFieldValueLines(const String& value, int firstWidth, int fullWidth);
// At least 1, at most RICH_TEXT_MAX_LINES.
int countAlertPopupRichLines(const String& input, int maxWidth);
void drawAlertPopupRichTextWindow(const String& input, int x, int y, int maxWidth, int firstLine,
                                  int visibleLines, int lineHeight, uint16_t labelColor, uint16_t valueColor,
                                  uint16_t bgColor);
