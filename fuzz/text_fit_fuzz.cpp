// Fitting, slicing, clipping, wrapping and the marquee on arbitrary text
// (names, targets, comments and descriptions come from the network): the
// first byte picks the width, the second the font, the third a clip limit.
// Every result is a start of the text cut between two characters as the
// panel shows them, measures as it draws, and stays inside its box.
#include <Arduino.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "hostile_text.h"
#include "state/text_helpers.h"
#include "ui/widgets.h"

namespace {

constexpr uint16_t kBackground = 0x1234;
constexpr int kLeft = 20;
constexpr int kTop = 100;

void check(bool ok) {
  if (!ok) std::abort();
}

// A start of `text` that is `kept` bytes long and ends between two characters.
void checkCut(const String& text, const String& cut, size_t kept) {
  check(kept <= text.length() && kept <= cut.length());
  check(text.str().compare(0, kept, cut.str(), 0, kept) == 0);
  check(cutsBetweenShownCharacters(text, kept));
}

// Every pixel a drawing changed lies in the box of `height` rows and `width` columns at (kLeft, kTop).
void checkFrameInBox(int width, int height) {
  const uint32_t background = sdlSetColor565(kBackground);
  const uint32_t* frame = tft.frameData();
  for (int y = 0; y < DisplayCompat::kHeight; ++y) {
    const bool rowInside = y >= kTop && y < kTop + height;
    for (int x = 0; x < DisplayCompat::kWidth; ++x) {
      if (frame[y * DisplayCompat::kWidth + x] != background) check(rowInside && x >= kLeft && x < kLeft + width);
    }
  }
}

void checkDrawnInBox(const String& text, int width) {
  tft.fillScreen(kBackground);
  tft.setTextDatum(0);
  tft.setTextColor(0xFFFF, 0x0000);
  const int drawn = tft.drawString(text, kLeft, kTop);
  check(drawn == tft.textWidth(text));
  check(drawn == static_cast<int>(DisplayCompat::spelledText(text).length()) * tft.glyphW());
  check(drawn <= width);
  checkFrameInBox(width, tft.glyphH());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 2048) return 0;
  const int width = static_cast<int>(data[0]) * 3 - 6;
  const uint8_t font = static_cast<uint8_t>(1 + data[1] % 4);
  const size_t clipLimit = data[2];
  const String text(std::string(reinterpret_cast<const char*>(data) + 3, size - 3));
  const String trimmed = trimSafe(text);
  tft.setTextFont(font);
  const int cell = tft.glyphW();

  // The characters, walked one by one, spell the text glyph for glyph: no
  // step ends inside a character, none is left out, none passes the end.
  size_t glyphs = 0;
  for (size_t at = 0; at < text.length();) {
    const size_t end = DisplayCompat::characterEnd(text, at);
    check(end > at && end <= text.length());
    const size_t spelled = DisplayCompat::spelledText(text.substring(at, end)).length();
    check(spelled == 1 || spelled == 2);
    glyphs += spelled;
    at = end;
  }
  check(glyphs == DisplayCompat::spelledText(text).length());

  const String shown = trimmed.length() > 0 ? trimmed : String("-");
  const String fitted = fitTextInCurrentFont(text, width);
  if (width <= 0 || tft.textWidth(shown) <= width) {
    check(fitted == shown);
  } else if (width < cell) {
    check(fitted == "~");
  } else {
    check(fitted.endsWith("~"));
    const size_t kept = fitted.length() - 1;
    checkCut(trimmed, fitted, kept);
    checkDrawnInBox(fitted, width);
    // The longest such cut: one character more does not fit.
    const size_t next = DisplayCompat::characterEnd(trimmed, kept);
    check(tft.textWidth(trimmed.substring(0, static_cast<int>(next)) + "~") > width);
  }

  if (width >= cell) {
    const String sliced = fitTextSliceInCurrentFont(text, width);
    checkCut(text, sliced, sliced.length());
    checkDrawnInBox(sliced, width);
    if (sliced.length() < text.length()) {
      const size_t next = DisplayCompat::characterEnd(text, sliced.length());
      check(tft.textWidth(text.substring(0, static_cast<int>(next))) > width);
    }

    const String frame = scrollingTextFrameInCurrentFont(text, width);
    checkDrawnInBox(frame, width);

    tft.fillScreen(kBackground);
    tft.setTextFont(font);
    const int lineHeight = tft.glyphH() + 2;
    drawWrappedTextInCurrentFont(text, kLeft, kTop, width, 3, lineHeight);
    checkFrameInBox(width, 2 * lineHeight + tft.glyphH());
  }

  const String clipped = clipWithTilde(text, clipLimit);
  if (clipped != trimmed) {
    check(clipLimit > 0 && clipped.length() <= clipLimit && clipped.endsWith("~"));
    checkCut(trimmed, clipped, clipped.length() - 1);
  }

  int panelFont = 0;
  const String panel = fitLivePanelPrimaryText(text, width, panelFont);
  if (width >= tft.glyphW()) {
    check(tft.textWidth(panel) <= width);
    if (panel != shown) checkCut(trimmed, panel, panel.length() - 1);
  }
  return 0;
}
