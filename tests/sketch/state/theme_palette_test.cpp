// The palette: built-in colours, the blending rule and the derivation from one
// base colour.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../state/state_fixture.h"
#include "state/theme.h"
#include "state/theme_palette.h"

namespace {

// The members in their declared order, for whole-palette comparisons.
std::vector<uint16_t> members(const Theme& t) {
  return {t.bg,   t.panel, t.panel2, t.border, t.text, t.subtext, t.accent,  t.good,
          t.warn, t.bad,   t.live,   t.rx,     t.tx,   t.tabIdle, t.tabActive};
}

Theme distinctTheme() {
  Theme t;
  uint16_t* m[] = {&t.bg,   &t.panel, &t.panel2, &t.border, &t.text, &t.subtext, &t.accent,  &t.good,
                   &t.warn, &t.bad,   &t.live,   &t.rx,     &t.tx,   &t.tabIdle, &t.tabActive};
  uint16_t v = 0x1111;
  for (uint16_t* p : m) *p = v++;
  return t;
}

using ThemePaletteTest = SketchStateTest;

TEST_F(ThemePaletteTest, DefaultsAreTheBuiltInDarkPalette) {
  theme = distinctTheme();
  setDefaultTheme();
  EXPECT_EQ(members(theme), (std::vector<uint16_t>{0x0000, 0x18C3, 0x2104, 0x4208, 0xFFFF, 0xC618,
                                                   0x07FF, 0x07E0, 0xFFE0, 0xF800, 0xFBE0, 0x07E0,
                                                   0x001F, 0x39C7, 0x059F}));
}

TEST(ColourMix, ChannelsMoveTowardTheTargetAndStopThere) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    uint16_t a, b;
    float t;
    uint16_t expected;
  } cases[] = {
      {0x0000, 0xFFFF, 0.5f, 0x7BEF},  // fractional steps are dropped ...
      {0xFFFF, 0x0000, 0.5f, 0x8410},  // ... toward zero, on the way down too
      {0x1234, 0xABCD, 0.0f, 0x1234},  {0x1234, 0xABCD, -0.5f, 0x1234},
      {0x1234, 0xABCD, -inf, 0x1234},  {0x1234, 0xABCD, 1.0f, 0xABCD},
      {0x1234, 0xABCD, 1.5f, 0xABCD},  {0x1234, 0xABCD, inf, 0xABCD},
      {0xABCD, 0xABCD, 0.3f, 0xABCD},
      // Single precision: 20 x 0.35 is 7 here (6 in double precision).
      {0x0000, 20 << 5, 0.35f, 7 << 5},  {20 << 5, 0x0000, 0.35f, 13 << 5},
      // Not a number moves nothing.
      {0x1234, 0xABCD, nan, 0x1234},
  };
  for (const Case& c : cases)
    EXPECT_EQ(mix565(c.a, c.b, c.t), c.expected)
        << std::hex << c.a << " -> " << c.b << " at " << c.t;
}

TEST_F(ThemePaletteTest, BaseColourDerivesEverythingButBackgroundAndText) {
  struct Case {
    const char* base;
    std::vector<uint16_t> expected;  // members in declared order, bg and text kept
  } cases[] = {
      // bg, panel, panel2, border, text, subtext, accent, good, warn, bad, live, rx, tx,
      // tabIdle, tabActive
      {"#00FFFF", {0x1111, 0x0144, 0x00C3, 0x37FF, 0x1115, 0xBE38, 0x07FF, 0x07ED, 0x57F5,
                   0xA2EB, 0x67FF, 0x07F2, 0x03BF, 0x01E7, 0x07FF}},
      {"0xff0000", {0x1111, 0x2000, 0x1800, 0xF9A6, 0x1115, 0xC5B7, 0xF800, 0x6CA0, 0xFAC0,
                    0xF800, 0xFB2C, 0x9380, 0x7011, 0x3800, 0xF800}},
  };
  for (const Case& c : cases) {
    theme = distinctTheme();
    applyBaseThemeColor(c.base);
    EXPECT_EQ(members(theme), c.expected) << c.base;
  }
}

TEST_F(ThemePaletteTest, TextThatIsNoColourLeavesThePaletteAlone) {
  for (const char* text : {"", "#35C2F", "cyan", "#0x1234"}) {
    theme = distinctTheme();
    applyBaseThemeColor(text);
    EXPECT_EQ(members(theme), members(distinctTheme())) << '"' << text << '"';
  }
}

TEST(ColourExpansion, MatchesTheFrameColourOfThePanelForEveryColour) {
  uint8_t r = 0, g = 0, b = 0;
  rgb565To888Components(0x8410, r, g, b);
  EXPECT_EQ(r, 131);
  EXPECT_EQ(g, 129);
  EXPECT_EQ(b, 131);
  for (uint32_t c = 0; c <= 0xFFFF; ++c) {
    rgb565To888Components(static_cast<uint16_t>(c), r, g, b);
    const uint32_t pixel = 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
    ASSERT_EQ(pixel, sdlSetColor565(static_cast<uint16_t>(c))) << c;
    ASSERT_EQ(pngBufferColor565(static_cast<uint16_t>(c)), c);
  }
}

}  // namespace
