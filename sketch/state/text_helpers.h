#pragma once
// Text functions every part of the sketch uses. Lengths and character counts
// are bytes of the String; widths are what the display measures, in the font
// set on tft.

#include <Arduino.h>
#include <desktop_json.h>

#include <cstddef>
#include <string>

// Where the run of c starting at s[from] ends in s[0, n) (from itself when
// s[from] is not c). Eight bytes at a time: a reply made of one byte is passed
// at the speed of a library search, not a byte per step.
size_t byteRunEnd(const char* s, size_t from, size_t n, char c);
// Whether a[0, len) and b[0, len) hold the same bytes, compared in place: for
// names of a few bytes, asked at every name of a reply, a library call costs
// more than the name.
inline bool sameShortBytes(const char* a, const char* b, size_t len) {
  for (size_t i = 0; i < len; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}
// One line: CR and LF as blanks, runs of blanks as one, trimmed.
String normalizeSingleLineText(String input);
// A text as the popups lay it out, built a piece at a time: CR gone, TAB and
// "&nbsp;" as blanks, a run of blanks as one, no blank beside a line feed, at
// most two line feeds in a row, nothing blank at either end. A run of any
// length is drawn as its fold is, so it costs the output one or two bytes.
class ShownTextFold {
 public:
  explicit ShownTextFold(std::string& out) : out_(out) {}
  // Adds s[0, n) until out holds `limit` bytes (the rest is not read); false
  // when it stopped there. An "&nbsp;" counts only within one piece.
  bool add(const char* s, size_t n, size_t limit = static_cast<size_t>(-1));

 private:
  std::string& out_;
  bool blank_ = false;  // the run since the last byte kept holds a blank
  size_t feeds_ = 0;    // and so many line feeds
};
// A trimmed copy; the argument stays as it is.
String trimSafe(const String& s);
// The same for a temporary, taken over without a copy when it has nothing to trim.
String trimSafe(String&& s);
// Whether text begins with prefix in any letter case.
bool startsWithIgnoreCase(const String& text, const char* prefix);
// `word` (upper case) standing alone in `upper`, not inside a longer word of
// letters and digits.
bool containsWord(const String& upper, const char* word);
// One shell word that stands for exactly `s` inside a remote shell command.
String shellSingleQuote(const String& s);
String buildOperatorName(const String& firstName, const String& lastName);
// The trimmed text, cut to maxChars bytes with "~" as its last character (0: no
// limit); a cut falls only where the display ends a character
// (DisplayCompat::characterEnd). For texts kept or passed on: a
// drawn text is fitted to its box in pixels (fitTextInCurrentFont).
String clipWithTilde(String input, size_t maxChars);
// "CALL - Name", or the call alone without a name; "-" for an unusable call.
// A limit of 0 leaves that part whole.
String formatCallsignName(const String& callsign, const String& name, size_t maxNameChars,
                          size_t maxCallsignChars);
// The longest start of `text`, at most `limit` bytes and ending where the
// display ends a character, that is at most maxWidth pixels wide with `suffix`
// after it in the current font; 0 when none is.
size_t longestFittingTextPrefix(const String& text, size_t limit, const char* suffix, int maxWidth);
// The same for the characters from `from` (where one begins) on: the end of
// the longest run of them, at most `limit`, that fits with `suffix`; `from`
// when none does. Reads only the characters it keeps and the one after.
size_t longestFittingTextRun(const String& text, size_t from, size_t limit, const char* suffix, int maxWidth);
// Where the text's last character, as the display reads it, begins (0 for an
// empty text).
size_t lastCharacterStart(const String& text);
// The big line of the live panel: the largest of fonts 4, 2, 1 that fits the
// width, else font 1 with the text cut to end in "~". Leaves `font` selected on tft.
String fitLivePanelPrimaryText(const String& input, int availableWidth, int& font);
// The configured call sign, or DEVICE_CALLSIGN when none is set.
String getDeviceCallsign();
// Canonical mode name: "DMR", "DSTAR", "YSF", "P25", "NXDN", "POCSAG", "SVXLINK",
// or the trimmed, upper-cased text itself.
String normalizeModeName(String s);
// Words such as "on", "no", "Enabled", "1"; false (and `out` untouched) for any other text.
bool strToBoolLoose(String v, bool& out);

// Loose values read from a dashboard's JSON document.
String extractFreqString(JsonVariantConst v);
void setFreqIfPresent(String& dst, JsonVariantConst v);
bool jsonValueToBoolLoose(JsonVariantConst v, bool& out);

// The canonical call sign every comparison uses: upper case, no blanks, the
// call itself without portable prefixes or suffixes.
String normalizeHamCallsign(const String& input);
