#include "word_places.h"

#include <algorithm>
#include <cstring>

WordPlaces::WordPlaces(std::initializer_list<const char*> words, bool foldCase)
    : WordPlaces(words.begin(), words.size(), foldCase) {}

WordPlaces::WordPlaces(const char* const* words, size_t count, bool foldCase) {
  for (int c = 0; c < 256; ++c) {
    fold_[c] = static_cast<uint8_t>(foldCase && c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    oneByte_[c] = -1;
    block_[c] = 0;
  }
  for (size_t i = 0; i < count; ++i) add(words[i]);
  hint_.assign(places_.size(), 0);
  // The words by their first two bytes, the shorter first (the order places
  // starting on one byte are reported in), each pair's ended by an empty one.
  std::vector<Candidate> longer = std::move(candidates_);
  std::stable_sort(longer.begin(), longer.end(), [&](const Candidate& a, const Candidate& b) {
    const uint8_t* x = &words_[a.text];
    const uint8_t* y = &words_[b.text];
    if (x[0] != y[0]) return x[0] < y[0];
    if (x[1] != y[1]) return x[1] < y[1];
    return a.length < b.length;
  });
  // Every byte pair of the text is looked up in one table, whatever the bytes:
  // a page made of words' first bytes costs what a page of letters costs.
  // Block 0 answers for bytes that start no word; the tables fold case.
  pairs_.assign(256, Pair());
  candidates_.clear();
  for (size_t k = 0; k < longer.size();) {
    const uint8_t first = words_[longer[k].text];
    const uint8_t next = words_[longer[k].text + 1];
    Pair pair;
    pair.first = static_cast<int>(candidates_.size());
    for (; k < longer.size() && words_[longer[k].text] == first && words_[longer[k].text + 1] == next; ++k) {
      candidates_.push_back(longer[k]);
      pair.words |= uint64_t{1} << std::min(longer[k].word, 63);
      // A word of two bytes goes on with anything.
      pair.thirds |= longer[k].length > 2 ? uint32_t{1} << (words_[longer[k].text + 2] & 31) : ~uint32_t{0};
    }
    candidates_.push_back(Candidate());
    int block = 0;
    for (int raw = 0; raw < 256 && block == 0; ++raw) {
      if (fold_[raw] == first && block_[raw] != 0) block = block_[raw];
    }
    if (block == 0) {
      block = static_cast<int>(pairs_.size());
      pairs_.resize(pairs_.size() + 256);
      for (int raw = 0; raw < 256; ++raw) {
        if (fold_[raw] == first) block_[raw] = block;
      }
    }
    for (int raw = 0; raw < 256; ++raw) {
      if (fold_[raw] == next) pairs_[static_cast<size_t>(block + raw)] = pair;
    }
  }
}

void WordPlaces::add(const char* word) {
  const size_t len = strlen(word);
  lengths_.push_back(static_cast<int>(len));
  std::vector<uint8_t> folded(len);
  for (size_t i = 0; i < len; ++i) folded[i] = fold_[static_cast<uint8_t>(word[i])];
  // A word given again shares the places of its first giving.
  for (size_t w = 0; len > 0 && w + 1 < lengths_.size(); ++w) {
    if (lengths_[w] != static_cast<int>(len)) continue;
    const int list = list_[w];
    bool same = len == 1 && oneByte_[folded[0]] == list;
    for (size_t k = 0; !same && len > 1 && k < candidates_.size(); ++k) {
      same = candidates_[k].list == list && std::equal(folded.begin(), folded.end(), words_.begin() + candidates_[k].text);
    }
    if (same) {
      list_.push_back(list);
      return;
    }
  }
  // Its own places; an empty word is never found: no reader looks for nothing.
  const int list = static_cast<int>(places_.size());
  list_.push_back(list);
  wordOfList_.push_back(static_cast<int>(list_.size()) - 1);
  places_.emplace_back();
  if (len == 0) return;
  if (len == 1) {
    oneByte_[folded[0]] = list;
    oneByteWords_ = true;
    return;
  }
  Candidate c;
  c.text = static_cast<uint32_t>(words_.size());
  c.length = static_cast<uint32_t>(len);
  c.list = list;
  c.word = wordOfList_[list];
  words_.insert(words_.end(), folded.begin(), folded.end());
  for (size_t i = 0; i < len; ++i) {
    const uint8_t mask = fold_['A'] == 'a' && folded[i] >= 'a' && folded[i] <= 'z' ? 0x20 : 0;
    masks_.push_back(mask);
    if (i < 8) {
      c.head |= uint64_t{folded[i]} << (8 * i);
      c.headMask |= uint64_t{mask} << (8 * i);
    }
  }
  candidates_.push_back(c);
}

void WordPlaces::scan(const String& text) {
  for (std::vector<int>& v : places_) v.clear();
  std::fill(hint_.begin(), hint_.end(), 0);
  run(text.c_str(), text.length(), [&](int w, size_t at) {
    places_[list_[w]].push_back(static_cast<int>(at));
    return false;
  });
}

int WordPlaces::from(int w, int pos) const {
  if (pos < 0) pos = 0;
  const int list = list_[w];
  const std::vector<int>& v = places_[list];
  size_t i = hint_[list];
  if (i > v.size() || (i > 0 && v[i - 1] >= pos)) i = 0;
  // Readers mostly ask a little further on: step, and halve only for a jump.
  for (int steps = 0; i < v.size() && v[i] < pos; ++i) {
    if (++steps == 8) {
      i = static_cast<size_t>(std::lower_bound(v.begin() + static_cast<std::ptrdiff_t>(i), v.end(), pos) - v.begin());
      break;
    }
  }
  hint_[list] = i;
  return i < v.size() ? v[i] : -1;
}

// Where the copies of page[at, at + len) that stand one after the other from
// `at` on end: compared a block at a time, each byte once. The blocks grow
// from small, so that a short run costs a short look.
size_t copiesEnd(const std::string& page, size_t at, size_t len) {
  const char* p = page.data();
  const size_t last = page.size() - len;  // page[i] has a byte len further on
  size_t i = at;
  for (size_t block = 64; i < last; block = std::min<size_t>(2 * block, 4096)) {
    const size_t n = std::min(block, last - i);
    if (memcmp(p + i, p + i + len, n) == 0) {
      i += n;
      continue;
    }
    while (p[i] == p[i + len]) ++i;
    break;
  }
  return at + (i - at + len) / len * len;
}
