// Panels, label/value rows and texts fitted to a width in pixels.
#include "widgets.h"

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

// The bytes of a text that trimSafe keeps, found without copying it.
struct TrimmedSpan {
  size_t begin = 0;
  size_t end = 0;
  bool empty() const { return begin == end; }
};

TrimmedSpan trimmedSpan(const String& text) {
  const std::string& s = text.str();
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };  // as String::trim
  TrimmedSpan span{0, s.size()};
  while (span.begin < span.end && blank(s[span.begin])) ++span.begin;
  while (span.end > span.begin && blank(s[span.end - 1])) --span.end;
  return span;
}

String bytesOf(const String& text, size_t from, size_t to) { return String(text.str().substr(from, to - from)); }

// Whether the span is at most maxWidth wide: measured only as far as the width
// allows.
bool spanFits(const String& text, const TrimmedSpan& span, int maxWidth) {
  return longestFittingTextRun(text, span.begin, span.end, "", maxWidth) == span.end;
}

// Where the character at i ends, as DisplayCompat::characterEnd says; an ASCII
// byte is one character without asking.
size_t nextCharacter(const String& text, size_t i) {
  return static_cast<unsigned char>(text.str()[i]) < 0x80 ? i + 1 : DisplayCompat::characterEnd(text, i);
}

// A text scrolls through at most this many bytes of its start: a longer one
// would not come round in hours, and each step would count through it.
constexpr size_t kMarqueeTextMaxBytes = 1024;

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
  const TrimmedSpan span = trimmedSpan(input);
  if (span.empty()) return fitTextInCurrentFont(String("-"), maxWidth);
  if (maxWidth <= 0 || spanFits(input, span, maxWidth)) return bytesOf(input, span.begin, span.end);
  // At least one character is cut (the whole text with "~" is wider still), and at least one is kept.
  const size_t keep = longestFittingTextRun(input, span.begin, span.end, "~", maxWidth);
  if (keep == span.begin) return "~";
  return bytesOf(input, span.begin, keep) + "~";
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
  const TrimmedSpan span = trimmedSpan(input);
  if (span.empty()) return scrollingTextFrameInCurrentFont(String("-"), maxWidth);
  if (maxWidth <= 0) return "";
  if (spanFits(input, span, maxWidth)) return bytesOf(input, span.begin, span.end);
  if (!cfg.scrollingTextEnabled) return fitTextInCurrentFont(input, maxWidth);
  scrollingTextActiveFrame = true;
  // The text goes round as text, gap, text, ... one character a step (a step
  // inside a character would show a stray "?"). A step reads the characters
  // up to where the frame starts and those it shows, never the rest.
  size_t end = span.end;
  String gap = "   ";
  if (end - span.begin > kMarqueeTextMaxBytes) {
    end = span.begin;
    for (size_t next; (next = nextCharacter(input, end)) - span.begin <= kMarqueeTextMaxBytes;) {
      end = next;
    }
    gap = String("~") + gap;  // cut, as a fitted text is
  }
  size_t characters = 0;
  for (size_t i = span.begin; i < end; i = nextCharacter(input, i)) ++characters;
  const size_t step = (millis() / SCROLL_TEXT_STEP_MS) % (characters + gap.length());
  // The frame: whole characters from the step's one on, text and gap in turn,
  // as many as fit.
  const String* part = &input;
  size_t from = span.begin;
  size_t to = end;
  if (step < characters) {
    for (size_t k = 0; k < step; ++k) from = nextCharacter(input, from);
  } else {
    part = &gap;
    from = step - characters;
    to = gap.length();
  }
  std::string frame;
  int room = maxWidth;
  while (true) {
    const size_t kept = longestFittingTextRun(*part, from, to, "", room);
    frame += part->str().substr(from, kept - from);
    if (kept < to) break;
    room -= tft.textWidth(bytesOf(*part, from, to));
    const bool inText = part == &input;
    part = inText ? &gap : &input;
    from = inText ? 0 : span.begin;
    to = inText ? gap.length() : end;
  }
  return String(frame);
}

void drawScrollingTextInCurrentFont(const String& value, int x, int y, int maxWidth) {
  tft.drawString(scrollingTextFrameInCurrentFont(value, maxWidth), x, y);
}
