// The popups' text engine on arbitrary text (alerts, comments and names come
// from the network): the first byte picks the width, the second the font.
// Lines never run past the width (a single character aside), every line moves
// on, and the counts stay within what the windows draw.
#include <Arduino.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "ui/rich_text.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 64 * 1024) return 0;
  const int width = static_cast<int>(data[0]) * 4 - 40;
  const uint8_t font = static_cast<uint8_t>(1 + data[1] % 4);
  const String text(std::string(reinterpret_cast<const char*>(data) + 2, size - 2));

  tft.setTextFont(font);
  const String normal = normalizeWrappedPopupText(text);
  check(normal.length() <= text.length());
  check(normal.indexOf("  ") < 0 && normal.indexOf("\n\n\n") < 0 && normal.indexOf('\r') < 0);

  int pos = 0;
  for (int lines = 0; lines < 100000; ++lines) {
    const int before = pos;
    const String line = nextWrappedLine(normal, pos, width);
    if (line.length() == 0) break;
    check(pos > before && pos <= static_cast<int>(normal.length()));
    // Only a character wider than the line itself may pass it, alone ("ue" for an umlaut).
    check(DisplayCompat::characterEnd(line, 0) == line.length() || tft.textWidth(line) <= width);
    check(line[0] != ' ' && line[static_cast<int>(line.length()) - 1] != ' ');
  }

  const int plain = countWrappedLinesForCurrentFont(text, width);
  check(plain >= 1 && plain <= WRAPPED_TEXT_MAX_LINES);
  const int rich = countAlertPopupRichLines(text, width);
  check(rich >= 1 && rich <= RICH_TEXT_MAX_LINES);
  tft.setTextFont(font);
  drawWrappedTextWindowCurrentFont(text, 10, 10, width, plain - 1, 4, 24);
  drawAlertPopupRichTextWindow(text, 10, 10, width, rich - 1, 4, 38, 0xFFFF, 0x07E0, 0);
  return 0;
}
