#pragma once
// Every place of a few short words, found in one pass over a text at the same
// cost for every byte (shift-and): the words' letters sit side by side in one
// 64-bit set, and each byte shifts the set once and masks it. A search per
// word would stop at every byte equal to its first letter, so a reply made of
// that byte would cost as many passes as there are words.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

class WordScan {
public:
  struct Word {
    const char* text;
    bool anyCase = false;  // an ASCII letter matches in either case
  };

  // At most 64 letters in all; words are numbered in the order given.
  WordScan(std::initializer_list<Word> words) {
    // The longest words take the lowest bits: of the words that end on one
    // byte, the one that starts first is reported first.
    const Word* order[64];
    int count = 0;
    for (const Word& w : words) order[count++] = &w;
    for (int i = 1; i < count; ++i) {
      for (int j = i; j > 0 && strlen(order[j]->text) > strlen(order[j - 1]->text); --j) {
        const Word* t = order[j];
        order[j] = order[j - 1];
        order[j - 1] = t;
      }
    }
    int bit = 0;
    for (int k = 0; k < count; ++k) {
      const Word& w = *order[k];
      const int len = static_cast<int>(strlen(w.text));
      if (len == 0 || bit + len > 64) abort();  // a table of the program's own, fixed when built
      firsts_ |= uint64_t{1} << bit;
      for (int i = 0; i < len; ++i, ++bit) {
        const unsigned char c = static_cast<unsigned char>(w.text[i]);
        masks_[c] |= uint64_t{1} << bit;
        if (w.anyCase && c >= 'a' && c <= 'z') masks_[c - 'a' + 'A'] |= uint64_t{1} << bit;
        if (w.anyCase && c >= 'A' && c <= 'Z') masks_[c - 'A' + 'a'] |= uint64_t{1} << bit;
      }
      lasts_ |= uint64_t{1} << (bit - 1);
      wordAt_[bit - 1] = static_cast<uint8_t>(&w - words.begin());
      lengthAt_[bit - 1] = static_cast<uint8_t>(len);
    }
  }

  // Calls found(word, start) for each place, in the order the places end (of
  // words that end on one byte, the longest first); found returns true to end
  // the walk.
  template <typename Found>
  void run(const char* text, size_t length, Found found) const {
    uint64_t d = 0;
    for (size_t i = 0; i < length; ++i) {
      d = ((d << 1) | firsts_) & masks_[static_cast<unsigned char>(text[i])];
      uint64_t hits = d & lasts_;
      while (hits) {
        const int bit = __builtin_ctzll(hits);
        hits &= hits - 1;
        if (found(static_cast<int>(wordAt_[bit]), i + 1 - lengthAt_[bit])) return;
      }
    }
  }

private:
  uint64_t masks_[256] = {};
  uint64_t firsts_ = 0;
  uint64_t lasts_ = 0;
  uint8_t wordAt_[64] = {};
  uint8_t lengthAt_[64] = {};
};
