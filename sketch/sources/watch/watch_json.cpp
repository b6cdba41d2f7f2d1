#include "watch_json.h"

#include <algorithm>
#include <cstring>

bool nextJsonObjectSpan(const std::string& json, size_t end, size_t& pos, JsonObjectSpan& out) {
  const char* s = json.data();
  end = std::min(end, json.size());
  if (pos >= end) return false;
  // The next "{" wherever it stands, as a find would take it: a few bytes in
  // turn first, so a run of objects costs no library call each.
  size_t open = pos;
  const size_t near = std::min(end, pos + 16);
  while (open < near && s[open] != '{') ++open;
  if (open == near) {
    const void* at = open < end ? std::memchr(s + open, '{', end - open) : nullptr;
    if (!at) return false;
    open = static_cast<size_t>(static_cast<const char*>(at) - s);
  }
  // Its match, brackets inside strings not counted. One that does not close
  // before end is no object here, however it would close later.
  bool quoted = false;
  int depth = 0;
  for (size_t i = open; i < end; ++i) {
    const char c = s[i];
    if (c == '"') {
      quoted = true;
      for (++i; i < end && s[i] != '"'; ++i) {
        if (s[i] == '\\') ++i;
      }
      continue;
    }
    if (c == '{') {
      ++depth;
    } else if (c == '}' && --depth == 0) {
      out.open = open;
      out.close = i;
      out.quoted = quoted;
      pos = i + 1;
      return true;
    }
  }
  return false;
}
