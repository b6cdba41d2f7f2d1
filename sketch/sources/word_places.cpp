#include "word_places.h"

#include <algorithm>
#include <cstring>

WordPlaces::WordPlaces(std::initializer_list<const char*> words, bool foldCase)
    : WordPlaces(words.begin(), words.size(), foldCase) {}

WordPlaces::WordPlaces(const char* const* words, size_t count, bool foldCase) {
  for (int c = 0; c < 256; ++c) {
    fold_[c] = static_cast<uint8_t>(foldCase && c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    root_[c] = -1;
    block_[c] = 0;
  }
  for (size_t i = 0; i < count; ++i) add(words[i]);
  hint_.assign(places_.size(), 0);
  // Every byte pair of the text is looked up in one table, whatever the bytes:
  // a page made of words' first bytes costs what a page of letters costs.
  // Block 0 answers for bytes that start no word; the tables fold case.
  second_.assign(256, -1);
  for (int c = 0; c < 256; ++c) {
    const int node = root_[c];
    if (node < 0) continue;
    if (nodes_[node].list >= 0) oneByteWords_ = true;
    const int block = static_cast<int>(second_.size());
    second_.resize(second_.size() + 256, -1);
    for (int raw = 0; raw < 256; ++raw) {
      if (fold_[raw] == c) block_[raw] = block;
      int k = nodes_[node].child;
      while (k >= 0 && nodes_[k].ch != fold_[raw]) k = nodes_[k].sibling;
      second_[block + raw] = k;
    }
  }
}

void WordPlaces::add(const char* word) {
  const size_t len = strlen(word);
  lengths_.push_back(static_cast<int>(len));
  if (len == 0) {
    // Never found: no reader looks for nothing.
    list_.push_back(static_cast<int>(places_.size()));
    wordOfList_.push_back(static_cast<int>(list_.size()) - 1);
    places_.emplace_back();
    return;
  }
  int node = -1;
  for (size_t i = 0; i < len; ++i) {
    const uint8_t c = fold_[static_cast<uint8_t>(word[i])];
    int k = node < 0 ? root_[c] : nodes_[node].child;
    if (node >= 0) {
      while (k >= 0 && nodes_[k].ch != c) k = nodes_[k].sibling;
    }
    if (k < 0) {
      Node fresh;
      fresh.ch = c;
      if (node >= 0) fresh.sibling = nodes_[node].child;
      nodes_.push_back(fresh);
      k = static_cast<int>(nodes_.size()) - 1;
      if (node < 0) {
        root_[c] = k;
      } else {
        nodes_[node].child = k;
      }
    }
    node = k;
  }
  if (nodes_[node].list < 0) {
    nodes_[node].list = static_cast<int>(places_.size());
    wordOfList_.push_back(static_cast<int>(list_.size()));
    places_.emplace_back();
  }
  list_.push_back(nodes_[node].list);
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
