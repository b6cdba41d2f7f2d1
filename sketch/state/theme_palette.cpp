// The palette: built-in colours, derivation from one base colour, blending.
#include "theme_palette.h"

#include "theme.h"

// Sets all 15 members; some are given as raw RGB565 constants rather than channel values.
void setDefaultTheme() {
  theme.bg = color565(0, 0, 0);
  theme.panel = 0x18C3;
  theme.panel2 = 0x2104;
  theme.border = color565(64, 64, 64);
  theme.text = color565(255, 255, 255);
  theme.subtext = color565(192, 192, 192);
  theme.accent = color565(0, 255, 255);
  theme.good = color565(0, 255, 0);
  theme.warn = color565(255, 255, 0);
  theme.bad = color565(255, 0, 0);
  theme.live = 0xFBE0;
  theme.rx = color565(0, 255, 0);
  theme.tx = color565(0, 0, 255);
  theme.tabIdle = 0x39C7;
  theme.tabActive = 0x059F;
}

namespace {

// Single precision on purpose: 20 * 0.35f gives 7 here, where double gives 6,
// and the derived colours depend on it.
int mixChannel(int a, int b, float t) {
  // The cast truncates toward zero in both directions: mixChannel(31, 0, 0.5f) gives 31 + (-15) =
  // 16.
  const float step = static_cast<float>(b - a) * t;
  return a + static_cast<int>(step);
}

}  // namespace

uint16_t mix565(uint16_t a, uint16_t b, float t) {
  // Written so that a t that is not a number counts as 0 as well.
  if (!(t > 0.0f)) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  // Each channel is mixed within its own field width, and t in [0, 1] keeps the result inside that
  // field, so the recombination below needs no masking.
  const int r = mixChannel(a >> 11, b >> 11, t);
  const int g = mixChannel((a >> 5) & 63, (b >> 5) & 63, t);
  const int bl = mixChannel(a & 31, b & 31, t);
  return static_cast<uint16_t>((r << 11) | (g << 5) | bl);
}

void applyBaseThemeColor(const String& baseColorHex) {
  uint16_t base = 0;
  // An unreadable base colour leaves the whole theme unchanged.
  if (!parseHexColor(baseColorHex, base)) return;
  const uint16_t black = color565(0, 0, 0);
  const uint16_t white = color565(255, 255, 255);
  // Neither bg nor text is touched. Panels are blends from black: for base 0xFFFF, panel gets
  // fields 4/10/4, which is 0x2144.
  theme.accent = base;
  theme.tabActive = base;
  theme.warn = mix565(base, color565(255, 255, 0), 0.35f);
  theme.good = mix565(base, color565(0, 255, 0), 0.6f);
  theme.bad = mix565(base, color565(255, 0, 0), 0.65f);
  theme.live = mix565(base, white, 0.4f);
  theme.tx = mix565(base, color565(0, 0, 255), 0.55f);
  theme.rx = mix565(base, color565(0, 255, 0), 0.45f);
  theme.panel = mix565(black, base, 0.16f);
  theme.panel2 = mix565(black, base, 0.1f);
  theme.border = mix565(base, white, 0.22f);
  theme.tabIdle = mix565(black, base, 0.24f);
  theme.subtext = mix565(color565(192, 192, 192), base, 0.08f);
}

// Uses the same scaling as color565ToHex, delivered as separate components.
void rgb565To888Components(uint16_t c, uint8_t& r, uint8_t& g, uint8_t& b) {
  r = static_cast<uint8_t>((c >> 11) * 255 / 31);
  g = static_cast<uint8_t>(((c >> 5) & 63) * 255 / 63);
  b = static_cast<uint8_t>((c & 31) * 255 / 31);
}

// Returns the colour unchanged.
uint16_t pngBufferColor565(uint16_t c) { return c; }
