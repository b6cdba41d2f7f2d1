#include "display_compat.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "desktop_trace.h"
#include "desktop_window.h"

DisplayCompat tft;

namespace {

constexpr int W = DisplayCompat::kWidth;
constexpr int H = DisplayCompat::kHeight;

// Rows top first, bit 4 the left column. Index: byte - 0x20 for ' ' to '`',
// then 65..68 for '{' '|' '}' '~' (lower case maps to upper case first).
const uint8_t kGlyphs[69][7] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // space
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04},  // !
    {0x0A, 0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00},  // "
    {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A},  // #
    {0x04, 0x0F, 0x14, 0x0E, 0x05, 0x1E, 0x04},  // $
    {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03},  // %
    {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D},  // &
    {0x04, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00},  // '
    {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02},  // (
    {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08},  // )
    {0x00, 0x04, 0x15, 0x0E, 0x15, 0x04, 0x00},  // *
    {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00},  // +
    {0x00, 0x00, 0x00, 0x00, 0x04, 0x04, 0x08},  // ,
    {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00},  // -
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C},  // .
    {0x01, 0x02, 0x02, 0x04, 0x08, 0x08, 0x10},  // /
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E},  // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},  // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},  // 2
    {0x1E, 0x01, 0x01, 0x0E, 0x01, 0x01, 0x1E},  // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},  // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},  // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},  // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},  // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},  // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},  // 9
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00},  // :
    {0x00, 0x0C, 0x0C, 0x00, 0x04, 0x04, 0x08},  // ;
    {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02},  // <
    {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00},  // =
    {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08},  // >
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04},  // ?
    {0x0E, 0x11, 0x17, 0x15, 0x17, 0x10, 0x0E},  // @
    {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},  // A
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E},  // B
    {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E},  // C
    {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E},  // D
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F},  // E
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10},  // F
    {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F},  // G
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},  // H
    {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},  // I
    {0x07, 0x02, 0x02, 0x02, 0x12, 0x12, 0x0C},  // J
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11},  // K
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F},  // L
    {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11},  // M
    {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11},  // N
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // O
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10},  // P
    {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D},  // Q
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11},  // R
    {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E},  // S
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},  // T
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // U
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04},  // V
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A},  // W
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11},  // X
    {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04},  // Y
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F},  // Z
    {0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E},  // [
    {0x10, 0x08, 0x08, 0x04, 0x02, 0x02, 0x01},  // backslash
    {0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E},  // ]
    {0x04, 0x0A, 0x11, 0x00, 0x00, 0x00, 0x00},  // ^
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F},  // _
    {0x08, 0x04, 0x02, 0x00, 0x00, 0x00, 0x00},  // `
    {0x02, 0x04, 0x04, 0x08, 0x04, 0x04, 0x02},  // {
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},  // |
    {0x08, 0x04, 0x04, 0x02, 0x04, 0x04, 0x08},  // }
    {0x00, 0x00, 0x08, 0x15, 0x02, 0x00, 0x00},  // ~
};
constexpr int kQuestionMark = '?' - 0x20;

#include "latin_base_table.inc"
static_assert(sizeof kLatinBase00C0 == 0x250 - 0xC0 + 1, "one entry per code point");
static_assert(sizeof kLatinBase1E00 == 0x1F00 - 0x1E00 + 1, "one entry per code point");

// How a character takes part in the case of a German letter pair beside it.
enum class LetterCase : uint8_t { None, Caseless, Upper, Lower };

// One character of a text as the panel shows it: one glyph, or for the
// German letters a pair ("ae" for ä, "ss" for ß) whose case the words around
// it decide.
struct ShownChar {
  char glyph;  // the glyph shown, or the first letter of the pair
  char pair;   // the second letter of the pair, 0 for one glyph
  LetterCase letter;
};

ShownChar shownForCodePoint(uint32_t cp) {
  switch (cp) {
    case 0xC4: return {'a', 'e', LetterCase::Upper};
    case 0xD6: return {'o', 'e', LetterCase::Upper};
    case 0xDC: return {'u', 'e', LetterCase::Upper};
    case 0xE4: return {'a', 'e', LetterCase::Lower};
    case 0xF6: return {'o', 'e', LetterCase::Lower};
    case 0xFC: return {'u', 'e', LetterCase::Lower};
    case 0xDF: return {'s', 's', LetterCase::Caseless};
    case 0x1E9E: return {'s', 's', LetterCase::Upper};  // capital sharp s
    default: break;
  }
  char base = '.';
  if (cp >= 0xC0 && cp < 0x250) base = kLatinBase00C0[cp - 0xC0];
  if (cp >= 0x1E00 && cp < 0x1F00) base = kLatinBase1E00[cp - 0x1E00];
  if (base == '.') return {'?', 0, LetterCase::None};
  if (base == '?') return {'?', 0, LetterCase::Caseless};
  return {base, 0, base >= 'a' ? LetterCase::Lower : LetterCase::Upper};
}

// The UTF-8 character at i; i moves past it. A broken sequence is read as far
// as it is well formed and stands as one "?", so a text cut inside a
// character never grows wider than the whole one.
ShownChar readShownChar(const std::string& s, size_t& i) {
  const unsigned char lead = static_cast<unsigned char>(s[i++]);
  if (lead < 0x80) {
    if (lead < 0x20 || lead == 0x7F) return {'?', 0, LetterCase::None};
    const bool upper = lead >= 'A' && lead <= 'Z';
    const bool lower = lead >= 'a' && lead <= 'z';
    return {static_cast<char>(lead), 0,
            upper ? LetterCase::Upper : lower ? LetterCase::Lower : LetterCase::None};
  }
  const ShownChar broken = {'?', 0, LetterCase::None};
  int more = 0;
  uint32_t cp = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the byte after the lead
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1;
    cp = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
    cp = lead & 0x0Fu;
    if (lead == 0xE0) lo = 0xA0;  // no overlong forms
    if (lead == 0xED) hi = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3;
    cp = lead & 0x07u;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
  } else {
    return broken;
  }
  for (; more > 0; --more) {
    if (i >= s.size()) return broken;
    const unsigned char next = static_cast<unsigned char>(s[i]);
    if (next < lo || next > hi) return broken;
    cp = (cp << 6) | (next & 0x3Fu);
    ++i;
    lo = 0x80;
    hi = 0xBF;
  }
  return shownForCodePoint(cp);
}

bool isCased(LetterCase c) { return c == LetterCase::Upper || c == LetterCase::Lower; }

// The case of a German pair comes from its word: the nearest cased letter
// after it, else the nearest before it (a capital first letter says nothing,
// "Dü" is a name, not a shout). Upper case there spells "AE"; lower case
// "ae", or "Ae" for a capital umlaut ("Ärger"). Text upper-cased by
// String::toUpperCase keeps its ä ö ü ß small, so "MäßIGER" reads "MAESSIGER".
// Without a cased neighbour a small letter spells "ae" and a capital "Ae" at
// the start of its word (a lone "Ö") or else "AE".
void appendPair(const std::vector<ShownChar>& chars, size_t k, std::string& out) {
  size_t first = k;
  while (first > 0 && chars[first - 1].letter != LetterCase::None) --first;
  LetterCase neighbour = LetterCase::None;
  for (size_t j = k + 1; j < chars.size() && chars[j].letter != LetterCase::None; ++j) {
    if (isCased(chars[j].letter)) {
      neighbour = chars[j].letter;
      break;
    }
  }
  for (size_t j = k; neighbour == LetterCase::None && j > first;) {
    --j;
    if (!isCased(chars[j].letter)) continue;
    if (j != first || chars[j].letter == LetterCase::Lower) neighbour = chars[j].letter;
    break;
  }
  const ShownChar& c = chars[k];
  const bool capital = c.letter == LetterCase::Upper;
  const bool upperFirst = capital || neighbour == LetterCase::Upper;
  const bool upperSecond =
      neighbour == LetterCase::Upper || (neighbour == LetterCase::None && capital && k != first);
  const auto up = [](char ch) { return static_cast<char>(ch - 'a' + 'A'); };
  out += upperFirst ? up(c.glyph) : c.glyph;
  out += upperSecond ? up(c.pair) : c.pair;
}

// Whether every byte is printable ASCII, which the panel shows as it is.
bool plainAscii(const std::string& s) {
  for (char ch : s) {
    if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) >= 0x7F) return false;
  }
  return true;
}

std::string spelled(const std::string& s) {
  if (plainAscii(s)) return s;
  std::vector<ShownChar> chars;
  for (size_t i = 0; i < s.size();) chars.push_back(readShownChar(s, i));
  std::string out;
  out.reserve(chars.size() + 8);
  for (size_t k = 0; k < chars.size(); ++k) {
    if (chars[k].pair) {
      appendPair(chars, k, out);
    } else {
      out += chars[k].glyph;
    }
  }
  return out;
}

// As spelled(s).size(), without building the text: the case of a pair never
// changes how many glyphs it takes.
size_t shownGlyphCount(const std::string& s) {
  if (plainAscii(s)) return s.size();
  size_t count = 0;
  for (size_t i = 0; i < s.size();) count += readShownChar(s, i).pair ? 2 : 1;
  return count;
}

// Largest d with d * d <= n (n >= 0).
int isqrtFloor(long long n) {
  long long d = static_cast<long long>(std::sqrt(static_cast<double>(n)));
  while (d * d > n) --d;
  while ((d + 1) * (d + 1) <= n) ++d;
  return static_cast<int>(d);
}

struct CirclePoints {
  double cosA[90];
  double sinA[90];
  CirclePoints() {
    const double kPi = 3.14159265358979323846;
    for (int i = 0; i < 90; ++i) {
      cosA[i] = std::cos(i * 4 * kPi / 180.0);
      sinA[i] = std::sin(i * 4 * kPi / 180.0);
    }
  }
};

const CirclePoints& circlePoints() {
  static const CirclePoints points;
  return points;
}

}  // namespace

uint16_t color565(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
}

uint32_t sdlSetColor565(uint16_t c) {
  const uint32_t r = (c >> 11) * 255u / 31u;
  const uint32_t g = ((c >> 5) & 63u) * 255u / 63u;
  const uint32_t b = (c & 31u) * 255u / 31u;
  return 0xFF000000u | (r << 16) | (g << 8) | b;
}

namespace {
// Set by the host cycle between its turn's event read and the end of the turn.
bool gInCycleTurn = false;
}  // namespace

void desktopBeginTurnEvents(bool windowQuiet) {
  if (!windowQuiet || desktopWindowEventsQueued()) desktopPollEventsOnly();
  gInCycleTurn = true;
  // Content the window lost comes back now: an idle page may draw nothing for a long time.
  if (desktopWindowExists() && desktopWindowTakeRepaintRequest()) {
    desktopWindowPresent(nullptr, false, DesktopFrameRect{0, 0, W, H});
  }
}

void desktopEndTurnEvents() { gInCycleTurn = false; }

void desktopPollEventsOutsideTurn() {
  if (!gInCycleTurn) desktopPollEventsOnly();
}

DesktopFrameRect desktopWindowRectOf(const DesktopFrameRect& part, bool rotate180) {
  if (!rotate180) return part;
  return {W - part.x - part.w, H - part.y - part.h, part.w, part.h};
}

void desktopCopyFrameRect(const uint32_t* frame, bool rotate180, const DesktopFrameRect& part,
                          uint32_t* dst, int dstPitchBytes) {
  for (int row = 0; row < part.h; ++row) {
    uint32_t* out = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dst) +
                                                static_cast<size_t>(row) * dstPitchBytes);
    if (!rotate180) {
      const uint32_t* in = frame + static_cast<size_t>(part.y + row) * W + part.x;
      std::memcpy(out, in, static_cast<size_t>(part.w) * sizeof(uint32_t));
      continue;
    }
    // Turned: the part's last row lands first, each row read backwards.
    const uint32_t* in = frame + static_cast<size_t>(part.y + part.h - 1 - row) * W + part.x;
    std::reverse_copy(in, in + part.w, out);
  }
}

DisplayCompat::DisplayCompat() : frame_(static_cast<size_t>(W) * H, 0xFF000000u) {}

void DisplayCompat::init() {
  if (!desktopWindowExists()) {
    desktopInitLog();
    if (!desktopWindowOpen()) return;
  }
  fillScreen(0x0000);
  present(DesktopFrameRect{0, 0, W, H});
}

void DisplayCompat::flush() {
  desktopPollEventsOutsideTurn();
  if (!desktopWindowExists()) return;
  const bool repaint = desktopWindowTakeRepaintRequest();
  // Drawing the same picture again (a redraw after a poll that changed
  // nothing) sends nothing to the window.
  DesktopFrameRect changed = changedSinceShown();
  if (changed.w > 0) {
    // A window that lost its picture gets all of it, not just the change.
    if (repaint) changed = DesktopFrameRect{0, 0, W, H};
    present(changed);
    return;
  }
  forgetTouched();
  if (repaint) desktopWindowPresent(nullptr, rotated_, DesktopFrameRect{0, 0, W, H});
}

void DisplayCompat::forgetTouched() {
  touchedLeft_ = W;
  touchedTop_ = H;
  touchedRight_ = -1;
  touchedBottom_ = -1;
}

DesktopFrameRect DisplayCompat::changedSinceShown() const {
  const DesktopFrameRect whole = {0, 0, W, H};
  if (shown_.size() != frame_.size() || rotated_ != shownRotated_) return whole;
  DesktopFrameRect none = {0, 0, 0, 0};
  if (touchedLeft_ > touchedRight_ || touchedTop_ > touchedBottom_) return none;
  // Only the touched box can differ: its rows are compared, and in each
  // changed row the first and last changed pixel are found.
  int left = W, right = -1, top = -1, bottom = -1;
  const size_t spanBytes = static_cast<size_t>(touchedRight_ - touchedLeft_ + 1) * sizeof(uint32_t);
  for (int y = touchedTop_; y <= touchedBottom_; ++y) {
    const uint32_t* now = &frame_[static_cast<size_t>(y) * W];
    const uint32_t* was = &shown_[static_cast<size_t>(y) * W];
    if (std::memcmp(now + touchedLeft_, was + touchedLeft_, spanBytes) == 0) continue;
    if (top < 0) top = y;
    bottom = y;
    int x = touchedLeft_;
    while (now[x] == was[x]) ++x;
    left = std::min(left, x);
    x = touchedRight_;
    while (now[x] == was[x]) --x;
    right = std::max(right, x);
  }
  if (top < 0) return none;
  return {left, top, right - left + 1, bottom - top + 1};
}

void DisplayCompat::present(const DesktopFrameRect& changed) {
  forgetTouched();
  if (!desktopWindowPresent(frame_.data(), rotated_, changed)) {
    shown_.clear();  // the window may show anything: the next drawing is sent whole
    return;
  }
  if (shown_.size() != frame_.size()) {
    shown_ = frame_;
  } else {
    for (int y = changed.y; y < changed.y + changed.h; ++y) {
      const size_t at = static_cast<size_t>(y) * W + changed.x;
      std::copy(frame_.begin() + static_cast<ptrdiff_t>(at),
                frame_.begin() + static_cast<ptrdiff_t>(at + changed.w),
                shown_.begin() + static_cast<ptrdiff_t>(at));
    }
  }
  shownRotated_ = rotated_;
}

void DisplayCompat::setRotation(uint8_t rotation) {
  // The turn is applied when the frame is uploaded; a new turn sends it whole.
  rotated_ = rotation == 2;
}

void DisplayCompat::setTextFont(uint8_t font) { font_ = font == 0 ? 1 : font; }

void DisplayCompat::setTextColor(uint16_t fg, uint16_t bg) {
  fg_ = fg;
  bg_ = bg;
}

void DisplayCompat::setTextDatum(uint8_t datum) { datum_ = datum; }

uint32_t DisplayCompat::framePixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= W || y >= H) return 0;
  return frame_[static_cast<size_t>(y) * W + x];
}

void DisplayCompat::plot(int x, int y, uint32_t pixel) {
  if (x < 0 || y < 0 || x >= W || y >= H) return;
  frame_[static_cast<size_t>(y) * W + x] = pixel;
  touch(x, y, x, y);
}

void DisplayCompat::fillSpan(int x0, int x1, int y, uint32_t pixel) {
  if (y < 0 || y >= H) return;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, W - 1);
  if (x0 > x1) return;
  uint32_t* row = frame_.data() + static_cast<size_t>(y) * W;
  std::fill(row + x0, row + x1 + 1, pixel);
  touch(x0, y, x1, y);
}

void DisplayCompat::fillBox(int x, int y, int w, int h, uint32_t pixel) {
  if (w <= 0 || h <= 0) return;
  const int top = std::max(y, 0);
  const int bottom = std::min(y + h, H);
  for (int row = top; row < bottom; ++row) fillSpan(x, x + w - 1, row, pixel);
}

void DisplayCompat::fillScreen(uint16_t color) {
  std::fill(frame_.begin(), frame_.end(), sdlSetColor565(color));
  touch(0, 0, W - 1, H - 1);
}

void DisplayCompat::drawPixel(int16_t x, int16_t y, uint16_t color) {
  plot(x, y, sdlSetColor565(color));
}

void DisplayCompat::drawLine(int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint16_t color) {
  const uint32_t pixel = sdlSetColor565(color);
  // Bresenham over the whole line, both end points included; only the points
  // on the surface are kept, so a clipped line keeps its slope. At most 65536
  // steps, since coordinates are 16 bits.
  const int dx = std::abs(x1 - x0);
  const int dy = std::abs(y1 - y0);
  const int stepX = x1 < x0 ? -1 : 1;
  const int stepY = y1 < y0 ? -1 : 1;
  const bool xMajor = dx >= dy;
  const int major = xMajor ? dx : dy;
  const int minor = xMajor ? dy : dx;
  int x = x0;
  int y = y0;
  int d = 2 * minor - major;
  for (int i = 0; i <= major; ++i) {
    plot(x, y, pixel);
    if (d < 0) {
      d += 2 * minor;
      if (xMajor) x += stepX;
      else y += stepY;
    } else {
      d += 2 * (minor - major);
      x += stepX;
      y += stepY;
    }
  }
}

void DisplayCompat::drawFastHLine(int16_t x, int16_t y, int16_t w, uint16_t color) {
  if (w <= 0) return;
  fillSpan(x, x + w - 1, y, sdlSetColor565(color));
}

void DisplayCompat::drawFastVLine(int16_t x, int16_t y, int16_t h, uint16_t color) {
  fillBox(x, y, 1, h, sdlSetColor565(color));
}

void DisplayCompat::drawRect(int16_t x, int16_t y, int16_t w, int16_t h, uint16_t color) {
  if (w <= 0 || h <= 0) return;
  const uint32_t pixel = sdlSetColor565(color);
  const int right = x + w - 1;
  const int bottom = y + h - 1;
  fillSpan(x, right, y, pixel);
  fillSpan(x, right, bottom, pixel);
  fillBox(x, y + 1, 1, h - 2, pixel);
  fillBox(right, y + 1, 1, h - 2, pixel);
}

void DisplayCompat::fillRect(int16_t x, int16_t y, int16_t w, int16_t h, uint16_t color) {
  fillBox(x, y, w, h, sdlSetColor565(color));
}

void DisplayCompat::drawRoundRect(int16_t x, int16_t y, int16_t w, int16_t h, int16_t,
                                  uint16_t color) {
  drawRect(x, y, w, h, color);
}

void DisplayCompat::fillRoundRect(int16_t x, int16_t y, int16_t w, int16_t h, int16_t,
                                  uint16_t color) {
  fillRect(x, y, w, h, color);
}

void DisplayCompat::drawCircle(int16_t cx, int16_t cy, int16_t r, uint16_t color) {
  const uint32_t pixel = sdlSetColor565(color);
  const CirclePoints& points = circlePoints();
  for (int i = 0; i < 90; ++i) {
    // Truncation toward zero, as the board's integer cast does.
    plot(cx + static_cast<int>(points.cosA[i] * r), cy + static_cast<int>(points.sinA[i] * r),
         pixel);
  }
}

void DisplayCompat::fillCircle(int16_t cx, int16_t cy, int16_t r, uint16_t color) {
  if (r < 0) return;
  const uint32_t pixel = sdlSetColor565(color);
  const long long rr = static_cast<long long>(r) * r;
  const int top = std::max(cy - r, 0);
  const int bottom = std::min(cy + r, H - 1);
  for (int y = top; y <= bottom; ++y) {
    const long long dy = y - cy;
    const int half = isqrtFloor(rr - dy * dy);
    fillSpan(cx - half, cx + half, y, pixel);
  }
}

void DisplayCompat::pushImage(int16_t x, int16_t y, int16_t w, int16_t h, const uint16_t* data) {
  if (!data || w <= 0 || h <= 0) return;
  const int left = std::max<int>(x, 0);
  const int right = std::min<int>(x + w, W);
  const int top = std::max<int>(y, 0);
  const int bottom = std::min<int>(y + h, H);
  if (left >= right || top >= bottom) return;
  for (int row = top; row < bottom; ++row) {
    const uint16_t* in = data + static_cast<size_t>(row - y) * w + (left - x);
    uint32_t* out = frame_.data() + static_cast<size_t>(row) * W + left;
    for (int col = left; col < right; ++col) *out++ = sdlSetColor565(*in++);
  }
  touch(left, top, right - 1, bottom - 1);
}

int DisplayCompat::fontScale() const {
  const int base = font_ <= 1 ? 1 : font_ <= 3 ? 2 : 3;
  return std::max(1, base * textSize_);
}

int16_t DisplayCompat::textWidth(const String& text) const {
  const long long w = static_cast<long long>(shownGlyphCount(text.str())) * glyphW();
  // A text wider than the coordinate range reports the largest width rather than a wrapped one.
  return static_cast<int16_t>(std::min<long long>(w, INT16_MAX));
}

const uint8_t* DisplayCompat::glyphRows(char c) {
  int code = static_cast<unsigned char>(c);
  if (code >= 'a' && code <= 'z') code -= 'a' - 'A';
  if (code >= 0x20 && code <= 0x60) return kGlyphs[code - 0x20];
  if (code >= '{' && code <= '~') return kGlyphs[65 + code - '{'];
  return kGlyphs[kQuestionMark];
}

void DisplayCompat::drawGlyphBitmap(char c, int x, int y, uint16_t color) {
  if (c == ' ') return;
  const uint8_t* rows = glyphRows(c);
  const uint32_t pixel = sdlSetColor565(color);
  const int scale = fontScale();
  for (int row = 0; row < 7; ++row) {
    for (int col = 0; col < 5; ++col) {
      if (rows[row] & (0x10 >> col)) {
        fillBox(x + col * scale, y + row * scale, scale, scale, pixel);
      }
    }
  }
}

String DisplayCompat::spelledText(const String& text) { return String(spelled(text.str())); }

size_t DisplayCompat::characterEnd(const String& text, size_t i) {
  const std::string& s = text.str();
  if (i >= s.size()) return s.size();
  readShownChar(s, i);
  return i;
}

int16_t DisplayCompat::drawString(const String& text, int16_t x, int16_t y) {
  const std::string glyphs = spelled(text.str());
  const long long cell = glyphW();
  const long long w = static_cast<long long>(glyphs.size()) * cell;
  const int h = glyphH();
  long long left = x;
  int top = y;
  switch (datum_) {
    case 1: left -= w / 2; break;
    case 2: left -= w; break;
    case 3: top -= h / 2; break;
    case 4: left -= w / 2; top -= h / 2; break;
    case 5: left -= w; top -= h / 2; break;
    default: break;
  }
  // Only the part of the text that can reach the surface is drawn.
  const long long boxLeft = std::max(left, -1LL);
  const long long boxRight = std::min(left + w, static_cast<long long>(W));
  if (boxLeft < boxRight) {
    fillBox(static_cast<int>(boxLeft), top, static_cast<int>(boxRight - boxLeft), h,
            sdlSetColor565(bg_));
  }
  const size_t first = left < 0 ? static_cast<size_t>(-left / cell) : 0;
  for (size_t cellIndex = first; cellIndex < glyphs.size(); ++cellIndex) {
    const long long glyphX = left + static_cast<long long>(cellIndex) * cell;
    if (glyphX >= W) break;
    drawGlyphBitmap(glyphs[cellIndex], static_cast<int>(glyphX), top, fg_);
  }
  return static_cast<int16_t>(std::min<long long>(w, INT16_MAX));  // as textWidth gives it
}
