// Word wrap, line counts and line windows of the popups' texts.
#include "rich_text.h"

#include <cstring>
#include <string>
#include <utility>

#include "state/globals.h"
#include "state/text_helpers.h"
#include "ui/chrome.h"
#include "ui/widgets.h"

namespace {

// Only lines whose label, trimmed and lowercased, equals one of these entries are laid out as
// label and value; multi-word labels such as "last heard" must match exactly.
const char* const kKnownFieldLabels[] = {
    "severity", "area",     "event",    "description", "instruction", "urgency",  "certainty", "effective",
    "onset",    "expires",  "sender",   "web",         "callsign",    "last heard", "distance", "position",
    "speed",    "course",   "altitude", "message",     "comment",     "status",   "path",      "source",
    "type",     "name",     "mode",     "dest",        "target",      "timeslot", "grid",      "country",
    "quality",  "rssi",     "ber",      "loss",        "duration",    "time",     "local",     "utc",
    "rx freq",  "tx freq",  "hex",      "flight",      "squawk",      "aircraft", "heading",   "track",
    "seen",     "last seen"};

// Where the label column ends: the value's first line starts labelW to the right.
struct FieldGeometry {
  String labelText;
  // labelW is the width of the label and its colon in the label font, plus a 13-pixel gap.
  int labelW;
  // firstW is at least 60, even when a long label leaves less, so a value's first line may reach
  // past maxWidth. For example, maxWidth 500 with an 80-pixel label gives labelW 93 and firstW
  // 407.
  int firstW;
};

FieldGeometry fieldGeometry(const String& label, int maxWidth) {
  FieldGeometry g;
  g.labelText = label + ":";
  // The label font is set before measuring, so the width matches the font that draws the label.
  tft.setTextFont(alertPopupLabelFont());
  g.labelW = tft.textWidth(g.labelText) + 13;
  g.firstW = max(60, maxWidth - g.labelW);
  return g;
}

// Values sit centred on the label's line when the label font is the taller.
int valueYOffset() {
  // Both fonts resolve to popupTextFont, so as they stand this offset is 0.
  return max(0, (alertPopupLineHeightForFont(alertPopupLabelFont()) -
                 alertPopupLineHeightForFont(alertPopupValueFont())) /
                    2);
}

}  // namespace

String normalizeWrappedPopupText(const String& input) {
  std::string out;
  // The output is reserved at the input's length and moved into the String at the end, not copied.
  out.reserve(input.length());
  ShownTextFold fold(out);
  fold.add(input.c_str(), input.length());
  return String(std::move(out));
}

// pos is read and advanced: each call returns the next line that fits maxWidth in the current font
// and leaves pos at the start of the rest. It returns "" only when nothing but blanks and line
// feeds remain.
String nextWrappedLine(const String& text, int& pos, int maxWidth) {
  const int len = static_cast<int>(text.length());
  if (pos < 0) pos = 0;
  while (pos < len && (text[pos] == ' ' || text[pos] == '\n')) ++pos;
  if (pos >= len) return "";
  String out;
  for (;;) {
    while (pos < len && text[pos] == ' ') ++pos;
    if (pos >= len) break;
    if (text[pos] == '\n') {
      ++pos;
      // A feed ends a line that has words; a feed with nothing before it is an empty line and is
      // skipped.
      if (out.length() > 0) break;
      continue;
    }
    // The word ends at the first blank or line feed. The feed is looked for
    // only up to the blank: a look to the end of a long paragraph for each of
    // its words would cost a redraw the paragraph's length times its words.
    const char* s = text.c_str();
    const void* blank = std::memchr(s + pos, ' ', static_cast<size_t>(len - pos));
    int nextBreak = blank ? static_cast<int>(static_cast<const char*>(blank) - s) : len;
    const void* feed = std::memchr(s + pos, '\n', static_cast<size_t>(nextBreak - pos));
    if (feed) nextBreak = static_cast<int>(static_cast<const char*>(feed) - s);
    const bool forced = nextBreak < len && text[nextBreak] == '\n';
    const String word = text.substring(pos, nextBreak);
    const String candidate = out.length() == 0 ? word : out + " " + word;
    if (tft.textWidth(candidate) <= maxWidth) {
      out = candidate;
      pos = nextBreak;
      if (forced) {
        ++pos;
        break;
      }
      // For example, if "hello world" fits but "hello world again" does not, the call returns
      // "hello world" and leaves pos at "again".
      if (pos < len && text[pos] == ' ') ++pos;
      continue;
    }
    // A word that fits on a line that already has text is left for the next call; pos still points
    // at it.
    if (out.length() == 0) {
      out = fitTextSliceInCurrentFont(word, maxWidth);
      if (out.length() == 0) {
        // Not even one character fits: it goes alone, whole, so the text moves on.
        const int end = static_cast<int>(DisplayCompat::characterEnd(text, static_cast<size_t>(pos)));
        out = text.substring(pos, end);
        pos = end;
      } else {
        // A first word wider than the line is cut to the slice that fits, and the next line
        // continues mid-word.
        pos += static_cast<int>(out.length());
      }
    }
    break;
  }
  return out;
}

int countWrappedLinesForCurrentFont(const String& input, int maxWidth) {
  const String text = normalizeWrappedPopupText(input);
  // Empty text still counts one line, the one that draws "-".
  if (text.length() == 0) return 1;
  const int len = static_cast<int>(text.length());
  int pos = 0;
  int count = 0;
  // The count stops at WRAPPED_TEXT_MAX_LINES, so very long texts cost at most that many wraps.
  while (pos < len && count < WRAPPED_TEXT_MAX_LINES) {
    if (nextWrappedLine(text, pos, maxWidth).length() == 0) break;
    ++count;
  }
  return max(1, count);
}

int countWrappedLinesForFont(const String& input, int maxWidth, uint8_t font) {
  tft.setTextFont(font);
  return countWrappedLinesForCurrentFont(input, maxWidth);
}

void drawWrappedTextWindowCurrentFont(const String& input, int x, int y, int maxWidth, int firstLine,
                                      int visibleLines, int lineHeight) {
  String text = normalizeWrappedPopupText(input);
  if (text.length() == 0) text = "-";
  const int len = static_cast<int>(text.length());
  int pos = 0;
  int lineNo = 0;
  int drawn = 0;
  while (pos < len && lineNo < WRAPPED_TEXT_MAX_LINES && drawn < visibleLines) {
    const String line = nextWrappedLine(text, pos, maxWidth);
    if (line.length() == 0) break;
    if (lineNo >= firstLine) {
      // The caller's font, colour and datum are used as set.
      tft.drawString(line, x, y + drawn * lineHeight);
      ++drawn;
    }
    ++lineNo;
  }
}

int alertPopupLineHeightForFont(uint8_t font) {
  // Fonts 0–1 use 24 pixels, 2–3 use 36, 4–5 use 60, 6 uses 80, 7 uses 104, and any other uses
  // 128.
  if (font <= 1) return 24;
  if (font <= 3) return 36;
  if (font <= 5) return 60;
  if (font == 6) return 80;
  if (font == 7) return 104;
  return 128;
}

uint8_t alertPopupBodyFont() { return popupTextFont(); }
uint8_t alertPopupLabelFont() { return popupTextFont(); }
uint8_t alertPopupValueFont() { return alertPopupBodyFont(); }

// The two extra pixels separate lines. With both fonts at font 2 the step is 38.
int alertPopupRichLineHeight() {
  return max(alertPopupLineHeightForFont(alertPopupLabelFont()),
             alertPopupLineHeightForFont(alertPopupValueFont())) +
         2;
}

// The label is taken by value, so the trim and lowercase change only this copy.
bool alertPopupIsKnownFieldLabel(String label) {
  label.trim();
  label.toLowerCase();
  for (const char* known : kKnownFieldLabels) {
    if (label == known) return true;
  }
  return false;
}

bool alertPopupSplitFieldLine(const String& line, String& label, String& value) {
  const int colon = line.indexOf(':');
  // Only the first colon counts, and it must be at index 1 to 18. For example, "Expires: 10:00"
  // splits at index 7 into "Expires" and "10:00".
  if (colon < 1 || colon > 18) return false;
  // label is written before the check, so a false return may still leave it changed.
  label = trimSafe(line.substring(0, colon));
  if (!alertPopupIsKnownFieldLabel(label)) return false;
  value = trimSafe(line.substring(colon + 1));
  return true;
}

String alertPopupNextSourceLine(const String& text, int& pos) {
  const int len = static_cast<int>(text.length());
  if (pos < 0 || pos >= len) return "";
  const int feed = text.indexOf('\n', pos);
  const int end = feed < 0 ? len : feed;
  const String line = text.substring(pos, end);
  // pos always moves past the line and its feed, even for a blank line that returns "". This is
  // what lets the callers' `continue` move on.
  pos = feed < 0 ? len : feed + 1;
  return trimSafe(line);
}

namespace {

// The lines of a value or paragraph in the value font, at least 1 and at most maxLines.
int countValueLines(const String& value, int firstWidth, int fullWidth, int maxLines) {
  const String text = normalizeWrappedPopupText(value);
  // An empty value counts one line, the line where its label is drawn alone.
  if (text.length() == 0) return 1;
  tft.setTextFont(alertPopupValueFont());
  const int len = static_cast<int>(text.length());
  int pos = 0;
  int count = 0;
  while (pos < len && count < maxLines) {
    // Only the first line is limited to firstWidth, beside the label; the lines after it use the
    // full width.
    if (nextWrappedLine(text, pos, count == 0 ? firstWidth : fullWidth).length() == 0) break;
    ++count;
  }
  return max(1, count);
}

}  // namespace

int countAlertPopupFieldValueLines(const String& value, int firstWidth, int fullWidth) {
  return countValueLines(value, firstWidth, fullWidth, WRAPPED_TEXT_MAX_LINES);
}

int countAlertPopupRichLines(const String& input, int maxWidth) {
  const String text = normalizeWrappedPopupText(input);
  if (text.length() == 0) return 1;
  const int len = static_cast<int>(text.length());
  int pos = 0;
  int total = 0;
  while (pos < len && total < RICH_TEXT_MAX_LINES) {
    const String source = alertPopupNextSourceLine(text, pos);
    // Blank source lines take no line in the count, as in the drawing.
    if (source.length() == 0) continue;
    // A long value or paragraph counts every line the window draws of it, up
    // to the cap: a count that stopped short would name lines after it that
    // the window never reaches.
    String label, value;
    if (alertPopupSplitFieldLine(source, label, value)) {
      const FieldGeometry g = fieldGeometry(label, maxWidth);
      // The remaining room under RICH_TEXT_MAX_LINES is passed on, so the total never passes the
      // cap. The room is at least 1 whenever the loop runs.
      total += countValueLines(value, g.firstW, maxWidth, RICH_TEXT_MAX_LINES - total);
    } else {
      total += countValueLines(source, maxWidth, maxWidth, RICH_TEXT_MAX_LINES - total);
    }
  }
  return max(1, total);
}

void drawAlertPopupRichTextWindow(const String& input, int x, int y, int maxWidth, int firstLine,
                                  int visibleLines, int lineHeight, uint16_t labelColor, uint16_t valueColor,
                                  uint16_t bgColor) {
  // The text is split the same way as in countAlertPopupRichLines, so a firstLine taken from that
  // count points at the same line here.
  String text = normalizeWrappedPopupText(input);
  if (text.length() == 0) text = "-";
  const int len = static_cast<int>(text.length());
  const int dy = valueYOffset();
  int pos = 0;
  int lineNo = 0;
  int drawn = 0;
  while (pos < len && drawn < visibleLines && lineNo < RICH_TEXT_MAX_LINES) {
    const String source = alertPopupNextSourceLine(text, pos);
    if (source.length() == 0) continue;
    String label, value;
    if (alertPopupSplitFieldLine(source, label, value)) {
      const FieldGeometry g = fieldGeometry(label, maxWidth);
      const String v = normalizeWrappedPopupText(value);
      const int vlen = static_cast<int>(v.length());
      int vpos = 0;
      int localLine = 0;
      // An empty value passes once, with localLine 0, so its label is still drawn on a line of its
      // own.
      while ((vlen == 0 ? localLine == 0 : vpos < vlen) && lineNo < RICH_TEXT_MAX_LINES && drawn < visibleLines) {
        String slice;
        if (vlen > 0) {
          tft.setTextFont(alertPopupValueFont());
          slice = nextWrappedLine(v, vpos, localLine == 0 ? g.firstW : maxWidth);
          if (slice.length() == 0) break;
        }
        if (lineNo >= firstLine) {
          const int yy = y + drawn * lineHeight;
          // The label goes only on the value's first line; continuation lines start at x, under
          // the label.
          if (localLine == 0) {
            tft.setTextFont(alertPopupLabelFont());
            tft.setTextColor(labelColor, bgColor);
            tft.drawString(g.labelText, x, yy);
          }
          if (slice.length() > 0) {
            tft.setTextFont(alertPopupValueFont());
            tft.setTextColor(valueColor, bgColor);
            tft.drawString(slice, localLine == 0 ? x + g.labelW : x, yy + dy);
          }
          ++drawn;
        }
        ++lineNo;
        ++localLine;
      }
    } else {
      tft.setTextFont(alertPopupValueFont());
      // A paragraph wraps across the full width, from x, with the same vertical offset as values.
      const String paragraph = normalizeWrappedPopupText(source);
      const int plen = static_cast<int>(paragraph.length());
      int ppos = 0;
      while (ppos < plen && lineNo < RICH_TEXT_MAX_LINES && drawn < visibleLines) {
        const String line = nextWrappedLine(paragraph, ppos, maxWidth);
        if (line.length() == 0) break;
        if (lineNo >= firstLine) {
          tft.setTextColor(valueColor, bgColor);
          tft.drawString(line, x, y + drawn * lineHeight + dy);
          ++drawn;
        }
        ++lineNo;
      }
    }
  }
}
