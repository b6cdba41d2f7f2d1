#include "watch_json.h"

#include <algorithm>
#include <cstring>

#include "sources/html_text.h"
#include "state/config_scanner.h"
#include "state/text_helpers.h"

bool nextJsonObjectSpan(const std::string& json, size_t end, size_t& pos, JsonObjectSpan& out) {
  const char* s = json.data();
  end = std::min(end, json.size());
  if (pos >= end) return false;
  // The next "{" wherever it stands, as a find would take it.
  const size_t open = nextByteFrom(s, pos, end, '{');
  if (open >= end) return false;
  // Its match, brackets inside strings not counted. One that does not close
  // before end is no object here, however it would close later.
  bool quoted = false;
  int depth = 0;
  for (size_t i = open; i < end; ++i) {
    const char c = s[i];
    if (c == '"') {
      quoted = true;
      // Pairs of quotes are empty strings: an odd run's last quote opens one.
      const size_t run = byteRunEnd(s, i, end, '"') - i;
      if (run >= 2) {
        i += (run & ~size_t{1}) - 1;
        continue;
      }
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
