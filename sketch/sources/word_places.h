#pragma once
// Every place of each of a few fixed words in one text, found in one walk.
// A search per word stops at every byte equal to the word's first byte, so a
// page made of that byte costs (words) x (size); this walk looks at each byte
// pair once in one table and follows only the words that start there, however
// many words a reader knows. The words' common starts share one path, so a
// byte costs at most the longest word, whatever the page holds.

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
  struct Node {
    uint8_t ch = 0;
    int child = -1;
    int sibling = -1;
    int list = -1;  // the places list of the word ending here
  };
  void add(const char* word);

  uint8_t fold_[256];
  int root_[256];
  int block_[256];  // where a first byte's table of second bytes starts
  bool oneByteWords_ = false;
  std::vector<Node> nodes_;
  std::vector<int> second_;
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
  for (size_t i = 0; i < n; ++i) {
    if (oneByteWords_) {
      const int first = root_[fold_[bytes[i]]];
      if (first >= 0 && nodes_[first].list >= 0 && found(wordOfList_[nodes_[first].list], i)) return;
    }
    if (i + 1 >= n) break;
    int node = second[block_[bytes[i]] + bytes[i + 1]];
    // The words that start here share their first bytes: follow them as far
    // as the text goes along.
    for (size_t j = i + 2; node >= 0; ++j) {
      const Node& at = nodes_[node];
      if (at.list >= 0 && found(wordOfList_[at.list], i)) return;
      if (j >= n) break;
      const uint8_t next = fold_[bytes[j]];
      node = at.child;
      while (node >= 0 && nodes_[node].ch != next) node = nodes_[node].sibling;
    }
  }
}
