/*
 * Supplies the malformed texts that the text routines are tested with, and finds character
 * boundaries only by measuring how DisplayCompat::spelledText spells pieces of a text. A cut
 * counts as falling between characters when the glyph and "?" counts of its two pieces add up to
 * those of the whole. nextShownCharacterCut applies that test one byte at a time, moving forward.
 */
#include "hostile_text.h"

namespace {

// The glyphs a text spells, and how many of them stand for a broken sequence
// or a character the font lacks.
struct Spelling {
  size_t glyphs = 0;
  size_t questionMarks = 0;
};

// Counts the bytes of the spelled text as its glyphs, and its '?' bytes among them.
Spelling spellingOf(const std::string& bytes) {
  const std::string shown = DisplayCompat::spelledText(String(bytes)).str();
  Spelling s;
  s.glyphs = shown.size();
  for (char c : shown) s.questionMarks += c == '?';
  return s;
}

}  // namespace

const std::vector<HostileText>& hostileTexts() {
  // Built once, on the first call; the returned reference stays valid for the rest of the program.
  static const std::vector<HostileText> texts = {
      {"sixty continuation bytes 0x94", std::string(60, '\x94')},
      {"one continuation byte", "\x80"},
      {"continuation bytes before the words", "\x94\xBF\x80Rain and wind"},
      {"stray continuation bytes after whole letters", "Gr\xC3\xBC\x94\x94ss aus K\xC3\xB6\x80ln"},
      {"sequences cut short", "\xE2\x82 light \xF0\x9F\x93 rain \xC3"},
      {"lead bytes before letters", "\xC3Z\xE2Y\xF0\x9FX\xE2\x82"},
      {"overlong forms", "\xC0\xAF \xE0\x80\xAF \xC1\xBF \xF0\x80\x80\xAF"},
      {"bytes UTF-8 never has", "\xFF\xFE drizzle \xFE\xFF"},
      {"surrogates and code points past the last", "\xED\xA0\x80\xED\xBF\xBF \xF4\x90\x80\x80 \xF5\x80"},
      {"words of continuation bytes", "\x94\x94 " + std::string(40, '\x94') + " \x94\n\x94\x80\x94 end"},
      {"a long run of continuation bytes", std::string(300, '\x80')},
      {"a field line with a broken value", "Description: \x94\x94\x94 \xC3\nArea: \xFFParis"},
  };
  return texts;
}

bool cutsBetweenShownCharacters(const String& text, size_t at) {
  const std::string& s = text.str();
  // A cut at 0 or at or past the end leaves one piece empty, so it never splits a character.
  if (at == 0 || at >= s.size()) return true;
  // Each candidate cut spells the text three times: the whole and both pieces.
  const Spelling whole = spellingOf(s), before = spellingOf(s.substr(0, at)), after = spellingOf(s.substr(at));
  return before.glyphs + after.glyphs == whole.glyphs &&
         before.questionMarks + after.questionMarks == whole.questionMarks;
}

size_t nextShownCharacterCut(const String& text, size_t at) {
  size_t next = at + 1;
  while (next < text.length() && !cutsBetweenShownCharacters(text, next)) ++next;
  // When no inner cut passes before the end, the text's length is returned.
  return next < text.length() ? next : text.length();
}
