// Panels, label/value rows and texts fitted to a width in pixels.
#include "widgets.h"

#include <vector>

#include "state/globals.h"
#include "state/text_helpers.h"
#include "state/theme_palette.h"

namespace {

const uint16_t kWhite = 0xFFFF;

// Radii are given for the 320 x 240 reference screen; each axis is scaled with
// rounding and the smaller result wins.
int scaledRadius(int radius) {
  const int rx = (radius * SCREEN_W + UI_REF_W / 2) / UI_REF_W;
  const int ry = (radius * SCREEN_H + UI_REF_H / 2) / UI_REF_H;
  return max(1, min(rx, ry));
}

}  // namespace

void fillSoftPanel(int x, int y, int w, int h, uint16_t fill, uint16_t border, int radius) {
  const int rr = scaledRadius(radius);
  tft.fillRoundRect(x, y, w, h, rr, fill);
  tft.drawRoundRect(x, y, w, h, rr, border);
  if (w >= 3 && h >= 3) tft.drawRoundRect(x + 1, y + 1, w - 2, h - 2, rr, mix565(fill, kWhite, 0.1f));
}

void fillPanel(int x, int y, int w, int h, uint16_t fill, uint16_t border) {
  tft.fillRoundRect(x, y, w, h, 16, fill);
  tft.drawRoundRect(x, y, w, h, 16, border);
}

void drawInfoRow(int x, int y, int w, const String& label, const String& value, uint16_t labelBg,
                 uint16_t valueBg, uint16_t labelColor, uint16_t valueColor) {
  const int labelW = 190;
  const int rowH = 44;
  const int valueX = x + 200;
  fillSoftPanel(x, y, labelW, rowH, labelBg, theme.border, 5);
  fillSoftPanel(valueX, y, w - 200, rowH, valueBg, theme.border, 5);
  tft.setTextDatum(3);
  tft.setTextFont(2);
  tft.setTextColor(labelColor, labelBg);
  tft.drawString(label, x + 20, y + rowH / 2);
  tft.setTextColor(valueColor, valueBg);
  // The value box ends at x + w; the text keeps the same 20 pixels from its right edge.
  tft.drawString(fitTextInCurrentFont(value, max(20, w - 240)), x + 220, y + rowH / 2);
}

void drawInfoRowSized(int x, int y, int w, int labelW, const String& label, const String& value,
                      uint16_t labelBg, uint16_t valueBg, uint16_t labelColor, uint16_t valueColor) {
  labelW = constrain(labelW, 70, max(70, w - 100));
  const int valueX = x + labelW + 10;
  const int valueW = max(60, w - labelW - 10);
  fillSoftPanel(x, y, labelW, 44, labelBg, theme.border, 5);
  fillSoftPanel(valueX, y, valueW, 44, valueBg, theme.border, 5);
  tft.setTextDatum(3);
  tft.setTextFont(2);
  tft.setTextColor(labelColor, labelBg);
  tft.drawString(fitTextInCurrentFont(label, max(20, labelW - 30)), x + 15, y + 22);
  tft.setTextColor(valueColor, valueBg);
  // fitTextInCurrentFont shows an empty value as "-".
  tft.drawString(fitTextInCurrentFont(value, max(20, valueW - 35)), valueX + 18, y + 22);
}

void drawLabelValue(int x, int y, const String& label, const String& value, uint16_t labelColor,
                    uint16_t valueColor, uint16_t bg) {
  tft.setTextDatum(0);
  tft.setTextFont(2);
  tft.setTextColor(labelColor, bg);
  tft.drawString(label, x, y);
  tft.setTextColor(valueColor, bg);
  tft.drawString(value, x + 195, y);
}

void drawLabelValueFitted(int x, int y, const String& label, const String& value, uint16_t labelColor,
                          uint16_t valueColor, uint16_t bg, int valueRight) {
  tft.setTextFont(2);  // drawLabelValue's font, which the fit measures in
  drawLabelValue(x, y, label, fitTextInCurrentFont(value, max(1, valueRight - (x + 195))), labelColor, valueColor,
                 bg);
}

String fitTextInCurrentFont(const String& input, int maxWidth) {
  String value = trimSafe(input);
  if (value.length() == 0) value = "-";
  if (maxWidth <= 0 || tft.textWidth(value) <= maxWidth) return value;
  // At least one character is cut, and at least one is kept.
  const size_t keep = longestFittingTextPrefix(value, lastCharacterStart(value), "~", maxWidth);
  if (keep == 0) return "~";
  return value.substring(0, static_cast<int>(keep)) + "~";
}

String fitTextSliceInCurrentFont(const String& input, int maxWidth) {
  if (maxWidth <= 0) return "";
  const size_t keep = longestFittingTextPrefix(input, input.length(), "", maxWidth);
  return input.substring(0, static_cast<int>(keep));
}

void drawWrappedTextInCurrentFont(const String& input, int x, int y, int maxWidth, int maxLines,
                                  int lineHeight) {
  String text = normalizeSingleLineText(input);
  if (text.length() == 0) text = "-";
  if (maxWidth < 1 || maxLines < 1) return;
  const int len = static_cast<int>(text.length());
  auto skipBlanks = [&](int p) {
    while (p < len && text[p] == ' ') ++p;
    return p;
  };
  int pos = 0;
  for (int line = 0; line < maxLines; ++line) {
    pos = skipBlanks(pos);
    if (pos >= len) return;
    const int lineY = y + line * lineHeight;
    if (line == maxLines - 1) {
      tft.drawString(fitTextInCurrentFont(text.substring(pos), maxWidth), x, lineY);
      return;
    }
    String out;
    while (true) {
      pos = skipBlanks(pos);
      if (pos >= len) break;
      int end = text.indexOf(' ', pos);
      if (end < 0) end = len;
      const String word = text.substring(pos, end);
      const String candidate = out.length() == 0 ? word : out + " " + word;
      if (tft.textWidth(candidate) <= maxWidth) {
        out = candidate;
        pos = end < len ? end + 1 : end;
        continue;
      }
      if (out.length() == 0) {
        out = fitTextSliceInCurrentFont(word, maxWidth);
        pos += static_cast<int>(out.length());
      }
      break;
    }
    if (out.length() == 0) return;
    tft.drawString(out, x, lineY);
  }
}

String scrollingTextFrameInCurrentFont(const String& input, int maxWidth) {
  String value = trimSafe(input);
  if (value.length() == 0) value = "-";
  if (maxWidth <= 0) return "";
  if (tft.textWidth(value) <= maxWidth) return value;
  if (!cfg.scrollingTextEnabled) return fitTextInCurrentFont(value, maxWidth);
  scrollingTextActiveFrame = true;
  // One character a step: a step inside a character would show a stray "?".
  const String loopText = value + "   ";
  std::vector<size_t> starts;
  for (size_t i = 0; i < loopText.length(); i = DisplayCompat::characterEnd(loopText, i)) starts.push_back(i);
  const int offset = static_cast<int>(starts[(millis() / SCROLL_TEXT_STEP_MS) % starts.size()]);
  const String rotated = loopText.substring(offset) + loopText.substring(0, offset) + loopText;
  return fitTextSliceInCurrentFont(rotated, maxWidth);
}

void drawScrollingTextInCurrentFont(const String& value, int x, int y, int maxWidth) {
  tft.drawString(scrollingTextFrameInCurrentFont(value, maxWidth), x, y);
}
