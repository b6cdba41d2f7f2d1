// Colour values: RGB565 and the colour texts of the configuration file.
#include "theme.h"

namespace {

// Returns -1 for any character that is not a hexadecimal digit of either case, which parseHexColor
// takes as its signal to reject the whole text.
int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Keeps the top 5 bits of red, 6 of green and 5 of blue, each shifted into its field. For example
// (255, 255, 0) gives 0xF800 | 0x07E0 | 0 = 0xFFE0.
uint16_t rgb888To565(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint16_t>(((r << 8) & 0xF800) | ((g << 3) & 0x07E0) | (b >> 3));
}

String color565ToHex(uint16_t c) {
  // Scales each field back to 0–255 by multiplying by 255 and dividing by its maximum. The round
  // trip is not exact: "#808080" becomes fields 16/32/16 and is written back as "#838183".
  const unsigned r = ((c >> 11) & 0x1F) * 255 / 31;
  const unsigned g = ((c >> 5) & 0x3F) * 255 / 63;
  const unsigned b = (c & 0x1F) * 255 / 31;
  // Holds "#", six digits and the terminating NUL.
  char text[8];
  snprintf(text, sizeof(text), "#%02X%02X%02X", r, g, b);
  return String(text);
}

bool parseHexColor(String s, uint16_t& out565) {
  s.trim();
  if (s.startsWith("#")) {
    s = s.substring(1);
  } else if (s.startsWith("0x") || s.startsWith("0X")) {
    s = s.substring(2);
  }
  // Checked after the prefix is removed, so "#12345" and "0x1234567" both fail here.
  if (s.length() != 6) return false;
  // Digits only: a base-16 conversion alone would also take a sign, blanks or
  // a second "0x" inside the six characters.
  uint32_t value = 0;
  for (unsigned i = 0; i < 6; ++i) {
    const int digit = hexDigitValue(s.charAt(i));
    if (digit < 0) return false;
    value = (value << 4) | static_cast<uint32_t>(digit);
  }
  out565 = rgb888To565(static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
                       static_cast<uint8_t>(value));
  return true;
}

void loadThemeColor(JsonObject themeObj, const char* key, uint16_t& target) {
  // An absent key, a value that is not a string, or an unreadable text all leave target as it was.
  if (!themeObj.containsKey(key)) return;
  JsonVariantConst value = themeObj[key];
  const String text = value.is<const char*>() ? String(value.as<const char*>()) : String();
  uint16_t parsed = 0;
  if (parseHexColor(text, parsed)) target = parsed;
}

// Each key overrides only its own member, so a partial theme object keeps the other colours.
void loadThemeFromJson(JsonObject themeObj) {
  loadThemeColor(themeObj, "bg", theme.bg);
  loadThemeColor(themeObj, "panel", theme.panel);
  loadThemeColor(themeObj, "panel2", theme.panel2);
  loadThemeColor(themeObj, "border", theme.border);
  loadThemeColor(themeObj, "text", theme.text);
  loadThemeColor(themeObj, "subtext", theme.subtext);
  loadThemeColor(themeObj, "accent", theme.accent);
  loadThemeColor(themeObj, "good", theme.good);
  loadThemeColor(themeObj, "warn", theme.warn);
  loadThemeColor(themeObj, "bad", theme.bad);
  loadThemeColor(themeObj, "live", theme.live);
  loadThemeColor(themeObj, "rx", theme.rx);
  loadThemeColor(themeObj, "tx", theme.tx);
  loadThemeColor(themeObj, "tabIdle", theme.tabIdle);
  loadThemeColor(themeObj, "tabActive", theme.tabActive);
}
