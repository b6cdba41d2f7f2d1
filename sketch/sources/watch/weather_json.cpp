/*
 * These functions find JSON values by plain text search rather than by a parse. The free functions
 * look up one key at a time from a start index: they take the first quoted match of the key, even
 * where it stands as a value, and cut out a string, a bare scalar or a whole container at the
 * position found. WeatherJsonKeys does the same lookup for a fixed set of names at once. scan()
 * walks the quotes of a text a single time and records where each name's value starts and, for a
 * bare value, where it stops; the lookups then read those positions from the text, which is held
 * by pointer.
 */
#include "weather_json.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "sources/html_text.h"
#include "state/config_scanner.h"
#include "state/text_helpers.h"

namespace {

bool isWs(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

// A negative start counts from 0. A start past the end gives back the length, so callers can
// compare the result with the length.
int weatherJsonSkipWs(const String& s, int i) {
  const std::string& t = s.str();
  const int n = static_cast<int>(t.size());
  if (i < 0) i = 0;
  while (i < n && isWs(t[static_cast<size_t>(i)])) ++i;
  return i < n ? i : n;
}

bool weatherJsonReadStringAt(const String& s, int i, String& out, int* endOut) {
  // out is cleared first, so a failed read leaves it empty; endOut is written only on success.
  out = "";
  if (i < 0) return false;
  // The same decoding as every other reader: a service or a proxy may send
  // any letter as a \u escape.
  size_t end = 0;
  if (!desktopJsonReadStringAt(s.str(), static_cast<size_t>(i), out, &end)) return false;
  if (endOut) *endOut = static_cast<int>(end);
  return true;
}

bool weatherJsonReadRawValueAt(const String& s, int i, String& out, int* endOut) {
  i = weatherJsonSkipWs(s, i);
  out = "";
  const std::string& t = s.str();
  const int n = static_cast<int>(t.size());
  if (i >= n) return false;
  // A quoted value is decoded. Anything else is cut at the first delimiter, so a value running to
  // the end of the text is taken whole, and " 12.5 }" gives "12.5".
  if (t[static_cast<size_t>(i)] == '"') return weatherJsonReadStringAt(s, i, out, endOut);
  int k = i;
  while (k < n) {
    const char c = t[static_cast<size_t>(k)];
    if (c == ',' || c == '}' || c == ']' || c == '\r' || c == '\n') break;
    ++k;
  }
  out = s.substring(i, k);
  out.trim();
  if (endOut) *endOut = k;
  return out.length() > 0;
}

int weatherJsonFindKeyValue(const String& json, const char* key, int from) {
  const int n = static_cast<int>(json.length());
  if (!key || from < 0 || from >= n) return -1;
  // The key is searched together with its quotes. For {"temp": 3} the hit is at 1 and its ":" at
  // 7, and the result is 9, where the 3 stands.
  const String quoted = String("\"") + key + "\"";
  const int hit = json.indexOf(quoted, from);
  // No ":" after the first hit is none after any later one either.
  const int colon = hit < 0 ? -1 : json.indexOf(':', hit + static_cast<int>(quoted.length()));
  return colon < 0 ? -1 : weatherJsonSkipWs(json, colon + 1);
}

bool weatherJsonGetValue(const String& json, const char* key, String& out, int from) {
  const int at = weatherJsonFindKeyValue(json, key, from);
  if (at < 0) return false;
  return weatherJsonReadRawValueAt(json, at, out, nullptr);
}

bool weatherJsonGetFloat(const String& json, const char* key, float& out, int from) {
  String value;
  if (!weatherJsonGetValue(json, key, value, from)) return false;
  value.trim();
  if (value.length() == 0) return false;
  // A value that is not a number is not refused; it is stored as toFloat converts it.
  out = value.toFloat();
  return true;
}

bool weatherJsonExtractContainerAt(const String& json, int p, char openCh, char closeCh, String& out,
                                   int* endOut) {
  const std::string& t = json.str();
  const int n = static_cast<int>(t.size());
  const int start = weatherJsonSkipWs(json, p);
  if (start >= n || t[static_cast<size_t>(start)] != openCh) return false;
  // endOut points one past the matching close, where a following search can start.
  const size_t close = desktopJsonMatchingClose(t, static_cast<size_t>(start), closeCh);
  if (close == JSON_NO_POS) return false;
  out = String(t.substr(static_cast<size_t>(start), close - static_cast<size_t>(start) + 1));
  if (endOut) *endOut = static_cast<int>(close) + 1;
  return true;
}

bool weatherJsonGetArray(const String& json, const char* key, String& out, int from) {
  const int at = weatherJsonFindKeyValue(json, key, from);
  return at >= 0 && weatherJsonExtractContainerAt(json, at, '[', ']', out, nullptr);
}

bool weatherJsonGetObject(const String& json, const char* key, String& out, int from) {
  const int at = weatherJsonFindKeyValue(json, key, from);
  return at >= 0 && weatherJsonExtractContainerAt(json, at, '{', '}', out, nullptr);
}

bool weatherJsonNextObject(const String& json, int& pos, String& objOut) {
  // The "{" is found by a plain search, so one inside a string also counts. A "{" that never
  // closes returns false and leaves pos unchanged.
  const int open = json.indexOf('{', pos < 0 ? 0 : pos);
  if (open < 0) return false;
  int end = 0;
  if (!weatherJsonExtractContainerAt(json, open, '{', '}', objOut, &end)) return false;
  pos = end;
  return true;
}

namespace {

// A reader knows a handful of keys: they are put in order by insertion.
void sortBy(std::vector<size_t>& order, const std::vector<size_t>& place) {
  // This is an insertion sort of slot numbers by their place. It is stable, so slots at the same
  // place keep their order, and npos places sort last.
  for (size_t i = 1; i < order.size(); ++i) {
    const size_t k = order[i];
    size_t j = i;
    for (; j > 0 && place[order[j - 1]] > place[k]; --j) order[j] = order[j - 1];
    order[j] = k;
  }
}

}  // namespace

WeatherJsonKeys::WeatherJsonKeys(std::initializer_list<const char*> keys) : names_(keys) {
  for (const char* name : names_) {
    lengths_.push_back(std::strlen(name));
    longest_ = std::max(longest_, lengths_.back());
  }
  // The table is indexed by length up to the longest name, so scan() can reject a candidate by its
  // length with a single lookup.
  knownLength_.assign(longest_ + 1, false);
  for (size_t length : lengths_) knownLength_[length] = true;
}

int WeatherJsonKeys::slotOf(const char* name, size_t length) const {
  // The first name with matching length and bytes wins, so a name listed twice only ever fills its
  // first slot.
  for (size_t k = 0; k < names_.size(); ++k) {
    if (lengths_[k] == length && sameShortBytes(names_[k], name, length)) return static_cast<int>(k);
  }
  return -1;
}

void WeatherJsonKeys::scan(const std::string& json) {
  text_ = &json;
  const size_t none = std::string::npos;
  value_.assign(names_.size(), none);
  scalarEnd_.assign(names_.size(), none);
  hit_.assign(names_.size(), none);
  std::vector<size_t>& hit = hit_;
  const char* s = json.data();
  const size_t n = json.size();
  // Each quote is found once: the one that closes a candidate name opens the
  // next; only a name as long as a known one is compared.
  // A quote right after the last one (a run of them) is taken without a call.
  const auto nextOf = [s, n](char c, size_t from) { return from < n && s[from] == c ? from : nextByteFrom(s, from, n, c); };
  size_t found = 0;
  // Every stretch between two neighbouring quotes is a candidate, including the text between a
  // closing quote and the next opening one, which matches what a search for the quoted key would
  // hit. For {"a":"b"} the candidates are a, : and b. The walk ends once every name has its first
  // hit.
  for (size_t open = nextOf('"', 0), close = 0; open < n && found < names_.size(); open = close) {
    // Between the quotes of a run stand only empty names: its last quote opens the next.
    if (!knownLength_[0] && open + 1 < n && s[open + 1] == '"') open = byteRunEnd(s, open, n, '"') - 1;
    close = nextOf('"', open + 1);
    if (close >= n) break;
    const size_t length = close - open - 1;
    if (length > longest_ || !knownLength_[length]) continue;
    const int slot = slotOf(s + open + 1, length);
    if (slot < 0 || hit[slot] != none) continue;
    hit[slot] = open;
    ++found;
  }
  // The ":" after each first hit, wherever it stands, and where each value
  // begins; hits taken in the order of the text share the search for them.
  std::vector<size_t>& order = order_;
  order.clear();
  for (size_t k = 0; k < names_.size(); ++k) {
    if (hit[k] != none) order.push_back(k);
  }
  sortBy(order, hit);
  size_t colon = 0;
  bool colonKnown = false;
  for (const size_t k : order) {
    const size_t from = hit[k] + lengths_[k] + 2;
    // Hits come in text order, so a ":" already found at or after this start is also the first one
    // for it. When none was found at all, the later hits get no value either.
    if (!colonKnown || colon < from) {
      colon = nextOf(':', from);
      colonKnown = true;
    }
    if (colon < n) value_[k] = colon + 1;
  }
  for (const size_t k : order) {
    if (value_[k] == none) continue;
    size_t v = value_[k];
    while (v < n && (s[v] == ' ' || s[v] == '\t' || s[v] == '\r' || s[v] == '\n')) ++v;
    value_[k] = v;
  }
  // Where each bare scalar stops, in one walk: values inside one long scalar share its end.
  sortBy(order, value_);
  size_t stop = none;
  for (const size_t k : order) {
    if (value_[k] == none) continue;
    // A value that starts inside the scalar just measured ends at the same delimiter, so it takes
    // that end without a second walk.
    if (stop != none && value_[k] <= stop) {
      scalarEnd_[k] = stop;
      continue;
    }
    stop = value_[k];
    while (stop < n && s[stop] != ',' && s[stop] != '}' && s[stop] != ']' && s[stop] != '\r' && s[stop] != '\n') ++stop;
    scalarEnd_[k] = stop;
  }
}

int WeatherJsonKeys::valueAt(const char* key) const {
  const int slot = key ? slotOf(key, std::strlen(key)) : -1;
  // Returns -1 for a null or unlisted key, before any scan, or when the key had no hit or no ":"
  // after it.
  if (slot < 0 || !text_ || value_[slot] == std::string::npos) return -1;
  return static_cast<int>(value_[slot]);
}

bool WeatherJsonKeys::value(const char* key, String& out) const {
  out = "";
  const int at = valueAt(key);
  if (at < 0) return false;
  const std::string& s = *text_;
  const size_t i = static_cast<size_t>(at);
  if (i >= s.size()) return false;
  if (s[i] == '"') return desktopJsonReadStringAt(s, i, out, nullptr);
  // As weatherJsonReadRawValueAt reads a bare value, with its end known.
  const int slot = slotOf(key, std::strlen(key));
  size_t begin = i;
  size_t end = scalarEnd_[slot];
  while (begin < end && isWs(s[begin])) ++begin;
  while (end > begin && isWs(s[end - 1])) --end;
  out = String(s.substr(begin, end - begin));
  return end > begin;
}

bool WeatherJsonKeys::floatValue(const char* key, float& out) const {
  String value;
  if (!this->value(key, value)) return false;
  value.trim();
  if (value.length() == 0) return false;
  out = value.toFloat();
  return true;
}

bool WeatherJsonKeys::container(const char* key, char openCh, char closeCh, std::string& out) const {
  const int at = valueAt(key);
  if (at < 0) return false;
  const std::string& s = *text_;
  const size_t start = static_cast<size_t>(at);
  // The value must open with openCh exactly where it starts; only then is it copied through its
  // match into out.
  if (start >= s.size() || s[start] != openCh) return false;
  const size_t close = desktopJsonMatchingClose(s, start, closeCh);
  if (close == JSON_NO_POS) return false;
  out.assign(s, start, close - start + 1);
  return true;
}
