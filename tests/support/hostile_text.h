#pragma once
// Texts a peer can send that are no well-formed UTF-8, for the tests of every
// routine that measures, cuts, wraps or draws a text; and what "between two
// characters" means on the panel, found by measuring alone.

#include <Arduino.h>

#include <cstddef>
#include <string>
#include <vector>

struct HostileText {
  const char* what;
  std::string bytes;
};

// Each kind of broken sequence: alone, leading, inside and between words, at
// the end, and the weather description that once ended the program.
const std::vector<HostileText>& hostileTexts();

// Whether a cut at byte `at` falls between two characters as the panel shows
// them: the two pieces spell as many glyphs, and as many "?", as the whole
// text. A cut inside a character leaves a broken piece on each side, so at
// least one "?" more ("ü" spelled "ue" becomes "??").
bool cutsBetweenShownCharacters(const String& text, size_t at);

// The first place after `at` (at most the length) where a cut falls between
// two characters: where the character that begins at `at` ends.
size_t nextShownCharacterCut(const String& text, size_t at);
