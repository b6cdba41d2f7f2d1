#pragma once
// Every place of each of a few fixed words in one text, found in one walk.
// A search per word stops at every byte equal to the word's first byte, so a
// page made of that byte costs (words) x (size); this walk looks at each byte
// pair once in one table and compares only the words that start with that
// pair, however many words a reader knows. A byte costs at most the words of
// one pair, whatever the page holds; the compare reads the text and the word
// side by side, so a page made of a word costs little more than letters.

#include <Arduino.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

class WordPlaces {
public:
  // The words, known by their index in the list. With foldCase the letters of
  // the text count in lower case (give the words in lower case). A word given
  // twice shares its places.
  explicit WordPlaces(std::initializer_list<const char*> words, bool foldCase = false);
  WordPlaces(const char* const* words, size_t count, bool foldCase = false);

  // Finds the places in `text`, forgetting those of an earlier text.
  void scan(const String& text);

  // Calls found(word, start) for every place in text[0, n), in the order the
  // places start (of words starting on one byte, the shorter first), without
  // keeping them; found returns true to end the walk. A word given twice is
  // reported as its first.
  template <typename Found>
  void run(const char* text, size_t n, Found found) const;

  // The first place of word w at or after pos, as String::indexOf finds it;
  // -1 when there is none. Cheapest when a reader asks at growing positions.
  int from(int w, int pos) const;
  int first(int w) const { return from(w, 0); }
  bool found(int w) const { return !places(w).empty(); }
  // Every place of word w, in text order (overlapping places too).
  const std::vector<int>& places(int w) const { return places_[list_[w]]; }
  int length(int w) const { return lengths_[w]; }

private:
  // A word of two bytes or more, among those of its first two bytes.
  struct Candidate {
    uint32_t text = 0;  // where its folded bytes start in words_
    uint32_t length = 0;  // 0 ends the words of a pair
    int list = -1;
  };
  void add(const char* word);

  uint8_t fold_[256];
  int oneByte_[256];  // the places list of a one-byte word
  int block_[256];    // where a first byte's table of second bytes starts
  bool oneByteWords_ = false;
  std::vector<uint8_t> words_;
  std::vector<Candidate> candidates_;  // by first two bytes, the shorter first
  std::vector<int> second_;            // the first candidate of a pair, or -1
  std::vector<int> list_;  // word index -> places list
  std::vector<int> wordOfList_;
  std::vector<int> lengths_;
  std::vector<std::vector<int>> places_;
  mutable std::vector<size_t> hint_;  // per list: where the last look-up ended
};

template <typename Found>
void WordPlaces::run(const char* text, size_t n, Found found) const {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
  const int* second = second_.data();
  const uint8_t* words = words_.data();
  for (size_t i = 0; i < n; ++i) {
    if (oneByteWords_) {
      const int list = oneByte_[fold_[bytes[i]]];
      if (list >= 0 && found(wordOfList_[list], i)) return;
    }
    if (i + 1 >= n) break;
    const int first = second[block_[bytes[i]] + bytes[i + 1]];
    if (first < 0) continue;
    // The words that start with this pair, each compared on its own: no
    // step waits for the one before, as a walk from node to node would.
    for (const Candidate* c = candidates_.data() + first; c->length > 0; ++c) {
      if (c->length > n - i) break;
      const uint8_t* word = words + c->text;
      size_t k = 2;
      while (k < c->length && fold_[bytes[i + k]] == word[k]) ++k;
      if (k == c->length && found(wordOfList_[c->list], i)) return;
    }
  }
}
