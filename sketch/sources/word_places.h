#pragma once
// Every place of each of a few fixed words in one text, found in one walk.
// A search per word stops at every byte equal to the word's first byte, so a
// page made of that byte costs (words) x (size); this walk looks at each byte
// pair once in one table and compares only the words that start with that
// pair, however many words a reader knows. A byte costs at most the words of
// one pair, whatever the page holds; the compare reads the text and the word
// eight bytes at a time, so a page made of a word costs little more than letters.

#include <Arduino.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

// Where the copies of page[at, at + len) that stand one after the other from
// `at` on end (at + len when the next bytes differ; page holds at + len): a run of one word is
// passed in one library compare, not a walk.
size_t copiesEnd(const std::string& page, size_t at, size_t len);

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
  // As run, for the words whose bit (1 << index) is set in `wanted`; found
  // may clear bits as it goes, so a reader that needs only a word's first
  // place drops the word there and a run of it costs a look, not a compare.
  // The walk ends when no word is wanted. At most 64 words.
  template <typename Found>
  void run(const char* text, size_t n, uint64_t& wanted, Found found) const;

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
    // Its first eight folded bytes (fewer for a shorter word), and beside
    // them 0x20 where a byte is a letter that matches either case: a word
    // of up to eight bytes is compared without a look at words_.
    uint64_t head = 0;
    uint64_t headMask = 0;
    uint32_t text = 0;  // where its folded bytes start in words_
    uint32_t length = 0;  // 0 ends the words of a pair
    int list = -1;
    int word = -1;  // the index its places are reported by
  };
  // A byte pair's words: their bits (a word past the 63rd counts as bit 63),
  // so a pair of no wanted word costs one look; the first of them; and the
  // bits (byte & 31) of the third bytes they go on with, so a pair that
  // starts a word but goes on otherwise ("li" of "line" against "listening")
  // costs that look and one more, not a compare.
  struct Pair {
    uint64_t words = 0;
    int first = -1;
    uint32_t thirds = 0;
  };
  void add(const char* word);
  // Whether the text at `text` holds the candidate's word (its first two
  // bytes already matched); the text holds at least the word's length.
  bool holds(const uint8_t* text, const Candidate& c) const;
  // The walk for this list's words; wanted is null when every word is.
  template <typename Found>
  void start(const char* text, size_t n, uint64_t* wanted, Found& found) const;
  template <bool kOneByteWords, typename Found>
  void walk(const uint8_t* bytes, size_t n, uint64_t* wanted, Found& found) const;

  uint8_t fold_[256];
  int oneByte_[256];  // the places list of a one-byte word
  int block_[256];    // where a first byte's table of second bytes starts
  bool oneByteWords_ = false;
  std::vector<uint8_t> words_;
  // Beside each byte of words_: 0x20 where the byte is a letter that matches
  // either case, so (text | mask) == word compares a folded chunk at once.
  std::vector<uint8_t> masks_;
  std::vector<Candidate> candidates_;  // by first two bytes, the shorter first
  std::vector<Pair> pairs_;            // by block_[first byte] + second byte
  std::vector<int> list_;  // word index -> places list
  std::vector<int> wordOfList_;
  std::vector<int> lengths_;
  std::vector<std::vector<int>> places_;
  mutable std::vector<size_t> hint_;  // per list: where the last look-up ended
};

template <typename Found>
void WordPlaces::run(const char* text, size_t n, Found found) const {
  start(text, n, nullptr, found);
}

template <typename Found>
void WordPlaces::run(const char* text, size_t n, uint64_t& wanted, Found found) const {
  start(text, n, &wanted, found);
}

template <typename Found>
void WordPlaces::start(const char* text, size_t n, uint64_t* wanted, Found& found) const {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
  if (oneByteWords_) {
    walk<true>(bytes, n, wanted, found);
  } else {
    walk<false>(bytes, n, wanted, found);
  }
}

template <bool kOneByteWords, typename Found>
void WordPlaces::walk(const uint8_t* bytes, size_t n, uint64_t* wanted, Found& found) const {
  const Pair* pairs = pairs_.data();
  const Candidate* candidates = candidates_.data();
  const auto wants = [wanted](int word) { return wanted == nullptr || ((*wanted >> word) & 1) != 0; };
  const uint64_t all = ~uint64_t{0};
  for (size_t i = 0; i < n; ++i) {
    if (kOneByteWords) {
      const int list = oneByte_[fold_[bytes[i]]];
      if (list >= 0 && wants(wordOfList_[list]) && found(wordOfList_[list], i)) return;
    }
    if (i + 1 >= n) break;
    const Pair& pair = pairs[static_cast<size_t>(block_[bytes[i]]) + bytes[i + 1]];
    if ((pair.words & (wanted != nullptr ? *wanted : all)) == 0) continue;
    // (byte & 31 is the same for either case of a letter.)
    if (i + 2 < n && ((pair.thirds >> (bytes[i + 2] & 31)) & 1) == 0) continue;
    // The words that start with this pair, each compared on its own: no
    // step waits for the one before, as a walk from node to node would.
    for (const Candidate* c = candidates + pair.first; c->length > 0; ++c) {
      if (c->length > n - i) break;
      if (wants(c->word) && holds(bytes + i, *c) && found(c->word, i)) return;
    }
    if (wanted != nullptr && *wanted == 0) return;
  }
}

__attribute__((always_inline)) inline bool WordPlaces::holds(const uint8_t* text, const Candidate& c) const {
  const size_t len = c.length;
  if (len < 4) return len < 3 || fold_[text[2]] == static_cast<uint8_t>(c.head >> 16);
  // Chunks of a fixed width, so each is one load; the last ends where the
  // word ends and may overlap the one before.
  uint32_t t4;
  uint64_t t8;
  if (len < 8) {
    const unsigned shift = static_cast<unsigned>(len - 4) * 8;
    std::memcpy(&t4, text, 4);
    if ((t4 | static_cast<uint32_t>(c.headMask)) != static_cast<uint32_t>(c.head)) return false;
    std::memcpy(&t4, text + len - 4, 4);
    return (t4 | static_cast<uint32_t>(c.headMask >> shift)) == static_cast<uint32_t>(c.head >> shift);
  }
  std::memcpy(&t8, text, 8);
  if ((t8 | c.headMask) != c.head) return false;
  const uint8_t* word = words_.data() + c.text;
  const uint8_t* mask = masks_.data() + c.text;
  const auto differ8 = [&](size_t at) {
    uint64_t t, w, m;
    std::memcpy(&t, text + at, 8);
    std::memcpy(&w, word + at, 8);
    std::memcpy(&m, mask + at, 8);
    return (t | m) != w;
  };
  for (size_t at = 8; at + 8 < len; at += 8) {
    if (differ8(at)) return false;
  }
  return !differ8(len - 8);
}
