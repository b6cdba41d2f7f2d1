#include "json_scanner.h"

#include <algorithm>
#include <cstring>

#include "state/text_helpers.h"

namespace {

std::string quoted(const char* key) {
  std::string pattern = "\"";
  pattern += key ? key : "";
  pattern += '"';
  return pattern;
}

// Position of the first key hit at or after from (the opening quote of the
// name) with the ":" that follows it in colonOut; JSON_NO_POS when none.
size_t findKeyHit(const std::string& json, const std::string& pattern, size_t from,
                  size_t& colonOut) {
  size_t p = from;
  while (p < json.size()) {
    // memmem shifts past a run of the name's first byte (a reply of quotes)
    // where a search that stops at each quote pays a compare for every byte.
    const void* hit = memmem(json.data() + p, json.size() - p, pattern.data(), pattern.size());
    if (hit == nullptr) return JSON_NO_POS;
    p = static_cast<size_t>(static_cast<const char*>(hit) - json.data());
    const size_t after = desktopDataJsonSkipWs(json, p + pattern.size());
    if (after < json.size() && json[after] == ':') {
      colonOut = after;
      return p;
    }
    // A quoted name without ":" (a string value, say) is no key; its closing
    // quote may open the next candidate, so step one byte only.
    ++p;
  }
  return JSON_NO_POS;
}

}  // namespace

size_t desktopDataJsonSkipWs(const std::string& s, size_t i) { return desktopJsonSkipWs(s, i); }

bool desktopDataJsonReadStringAt(const std::string& s, size_t i, String& out, size_t* endOut) {
  // Names arrive as \u escapes; the display decides how to show what it decodes.
  return desktopJsonReadStringAt(s, i, out, endOut);
}

bool desktopDataJsonReadValueAt(const std::string& s, size_t i, String& out, size_t* endOut) {
  i = desktopDataJsonSkipWs(s, i);
  if (i >= s.size()) return false;
  const char c = s[i];
  if (c == '"') return desktopDataJsonReadStringAt(s, i, out, endOut);
  if (c == '{' || c == '[') return false;
  size_t end = i;
  while (end < s.size() && std::strchr(",}]\r\n", s[end]) == nullptr) ++end;
  size_t last = end;
  while (last > i && (s[last - 1] == ' ' || s[last - 1] == '\t')) --last;
  out = String(s.substr(i, last - i));
  if (endOut) *endOut = end;
  return last > i;
}

size_t desktopDataJsonFindValue(const std::string& json, const char* key, size_t from) {
  size_t colon = 0;
  if (findKeyHit(json, quoted(key), from, colon) == JSON_NO_POS) return JSON_NO_POS;
  return desktopDataJsonSkipWs(json, colon + 1);
}

bool desktopDataJsonGetValue(const std::string& json, const char* key, String& out) {
  const size_t p = desktopDataJsonFindValue(json, key, 0);
  if (p == JSON_NO_POS) return false;
  return desktopDataJsonReadValueAt(json, p, out, nullptr);
}

String desktopDataJsonFirstValue(const std::string& json, const char* const* keys, size_t count) {
  DesktopJsonKeys index(keys, count);
  index.scan(json);
  return index.firstValue(keys, count);
}

namespace {

// Where the container opening at p closes; JSON_NO_POS when p opens none or it never closes.
size_t containerCloseAt(const std::string& json, size_t p, char openCh, char closeCh) {
  if (p == JSON_NO_POS || p >= json.size() || json[p] != openCh) return JSON_NO_POS;
  return desktopJsonMatchingClose(json, p, closeCh);
}

}  // namespace

bool desktopDataJsonExtractContainerAt(const std::string& json, size_t p, char openCh,
                                       char closeCh, std::string& out) {
  const size_t close = containerCloseAt(json, p, openCh, closeCh);
  if (close == JSON_NO_POS) return false;
  out = json.substr(p, close - p + 1);
  return true;
}

size_t desktopDataJsonFindContainerValue(const std::string& json, const char* key, char openCh,
                                         size_t from) {
  const std::string pattern = quoted(key);
  size_t colon = 0;
  for (size_t p = findKeyHit(json, pattern, from, colon); p != JSON_NO_POS;
       p = findKeyHit(json, pattern, p + pattern.size(), colon)) {
    const size_t v = desktopDataJsonSkipWs(json, colon + 1);
    if (v < json.size() && json[v] == openCh) return v;
  }
  return JSON_NO_POS;
}

bool desktopDataJsonGetArray(const std::string& json, const char* key, std::string& out) {
  return desktopDataJsonExtractContainerAt(json, desktopDataJsonFindContainerValue(json, key, '[', 0),
                                           '[', ']', out);
}

bool desktopDataJsonGetObject(const std::string& json, const char* key, std::string& out) {
  return desktopDataJsonExtractContainerAt(json, desktopDataJsonFindContainerValue(json, key, '{', 0),
                                           '{', '}', out);
}

bool desktopDataJsonNextObject(const std::string& json, size_t& pos, std::string& objOut) {
  return desktopDataJsonNextObjectBefore(json, json.size(), pos, objOut);
}

bool desktopDataJsonNextObjectBefore(const std::string& json, size_t end, size_t& pos, std::string& objOut) {
  end = std::min(end, json.size());
  if (pos >= end) return false;
  const size_t open = json.find('{', pos);
  if (open == std::string::npos || open >= end) return false;
  const size_t close = desktopJsonMatchingClose(json, open, '}');
  if (close == JSON_NO_POS || close >= end) return false;
  objOut.assign(json, open, close - open + 1);
  pos = close + 1;
  return true;
}

bool desktopDataJsonHeardArrayAt(const std::string& payload, size_t& openOut, size_t& closeOut) {
  const auto arrayAt = [&](size_t open) {
    const size_t close = containerCloseAt(payload, open, '[', ']');
    if (close == JSON_NO_POS) return false;
    openOut = open;
    closeOut = close;
    return true;
  };
  const size_t first = desktopDataJsonSkipWs(payload, 0);
  if (first < payload.size() && payload[first] == '[') return arrayAt(first);
  static const char* const kKeys[] = {"last_heard", "traffic", "data", "results", "heard", "lastHeard"};
  DesktopJsonKeys index(kKeys);
  index.scan(payload);
  for (const char* key : kKeys) {
    if (arrayAt(index.containerAt(key, '['))) return true;
  }
  return false;
}

bool desktopDataJsonArrayForHeardPayload(const std::string& payload, std::string& arrOut) {
  size_t open = 0, close = 0;
  if (!desktopDataJsonHeardArrayAt(payload, open, close)) return false;
  arrOut.assign(payload, open, close - open + 1);
  return true;
}

bool desktopJsonHasKeyRaw(const std::string& json, const char* key) {
  return desktopDataJsonFindValue(json, key, 0) != JSON_NO_POS;
}

namespace {

bool trimmedValue(const std::string& json, const char* key, String& out) {
  String value;
  if (!desktopDataJsonGetValue(json, key, value)) return false;
  out = trimSafe(value);
  return out.length() > 0;
}

}  // namespace

bool desktopJsonGetFloatRaw(const std::string& json, const char* key, float& out) {
  String value;
  if (!trimmedValue(json, key, value)) return false;
  out = value.toFloat();
  return true;
}

bool desktopJsonGetIntRaw(const std::string& json, const char* key, int& out) {
  String value;
  if (!trimmedValue(json, key, value)) return false;
  out = static_cast<int>(value.toInt());
  return true;
}

namespace {

bool isScalarStop(char c) { return c == ',' || c == '}' || c == ']' || c == '\r' || c == '\n'; }

size_t hashName(const char* s, size_t len) {
  size_t h = 2166136261u;
  for (size_t i = 0; i < len; ++i) h = (h ^ static_cast<unsigned char>(s[i])) * 16777619u;
  return h;
}

}  // namespace

DesktopJsonKeys::DesktopJsonKeys(const char* const* keys, size_t count) { add(keys, count); }

DesktopJsonKeys::DesktopJsonKeys(std::initializer_list<const char*> keys) { add(keys.begin(), keys.size()); }

void DesktopJsonKeys::add(const char* const* keys, size_t count) {
  for (size_t k = 0; k < count; ++k) {
    const char* name = keys[k] ? keys[k] : "";
    const size_t len = std::strlen(name);
    if (slotOf(name, len) >= 0) continue;
    names_.push_back(name);
    lengths_.push_back(len);
    lengthMask_ |= uint64_t{1} << std::min<size_t>(len, 63);
    maxLength_ = std::max(maxLength_, len);
  }
  hits_.assign(names_.size(), Hits());
  // A table at most half full keeps every probe short.
  size_t size = 16;
  while (size < names_.size() * 2) size *= 2;
  table_.assign(size, -1);
  for (size_t i = 0; i < names_.size(); ++i) {
    size_t at = hashName(names_[i], lengths_[i]) & (size - 1);
    while (table_[at] >= 0) at = (at + 1) & (size - 1);
    table_[at] = static_cast<int>(i);
  }
}

int DesktopJsonKeys::slotOf(const char* name, size_t len) const {
  if (table_.empty() || (lengthMask_ & (uint64_t{1} << std::min<size_t>(len, 63))) == 0) return -1;
  const size_t mask = table_.size() - 1;
  for (size_t at = hashName(name, len) & mask; table_[at] >= 0; at = (at + 1) & mask) {
    const int slot = table_[at];
    if (lengths_[slot] == len && sameShortBytes(names_[slot], name, len)) return slot;
  }
  return -1;
}

void DesktopJsonKeys::scan(const std::string& json) {
  text_ = &json;
  found_.clear();
  if (++walk_ == 0) {
    // After four billion walks the stamps come round: forget them all once.
    for (Hits& h : hits_) h = Hits();
    walk_ = 1;
  }
  const char* s = json.data();
  const size_t n = json.size();
  size_t p = 0;
  while (p < n) {
    // A quote a few bytes on (the next name in a run of keys) is looked for
    // in place; the library search pays off over a longer stretch.
    size_t open = p;
    const size_t near = std::min(n, p + 16);
    while (open < near && s[open] != '"') ++open;
    if (open == near) {
      const void* quote = open < n ? std::memchr(s + open, '"', n - open) : nullptr;
      if (!quote) break;
      open = static_cast<const char*>(quote) - s;
    }
    // Between the quotes of a run stand only empty names: its last quote opens the next.
    if ((lengthMask_ & 1) == 0 && open + 1 < n && s[open + 1] == '"') open = byteRunEnd(s, open, n, '"') - 1;
    p = open + 1;  // the name's closing quote may open the next candidate
    // Only a name as long as a known one can be a hit, so the look for its
    // closing quote is bounded whatever the text holds; it is short, so it is
    // a plain look, and a name of a length no key has is passed over at once:
    // a text of quotes then costs a few steps per quote.
    const size_t window = std::min(n - p, maxLength_ + 1);
    size_t close = p;
    while (close < p + window && s[close] != '"') ++close;
    if (close == p + window) continue;
    if ((lengthMask_ & (uint64_t{1} << std::min<size_t>(close - p, 63))) == 0) continue;
    const int slot = slotOf(s + p, close - p);
    if (slot < 0) continue;
    Hits& h = hits_[slot];
    if (h.walk != walk_) h = Hits{walk_};
    if (h.value != JSON_NO_POS && h.array != JSON_NO_POS && h.object != JSON_NO_POS) continue;
    const size_t colon = desktopDataJsonSkipWs(json, close + 1);
    if (colon >= n || s[colon] != ':') continue;
    const size_t v = desktopDataJsonSkipWs(json, colon + 1);
    if (h.value == JSON_NO_POS) {
      h.value = v;
      found_.push_back(slot);
    }
    if (v < n && s[v] == '[' && h.array == JSON_NO_POS) h.array = v;
    if (v < n && s[v] == '{' && h.object == JSON_NO_POS) h.object = v;
  }
  // Where each bare scalar stops, in one walk: hits inside one long scalar
  // share its end instead of each walking to it.
  size_t stop = JSON_NO_POS;
  for (const int slot : found_) {
    Hits& h = hits_[slot];
    if (stop != JSON_NO_POS && h.value <= stop) {
      h.scalarEnd = stop;
      continue;
    }
    stop = h.value;
    while (stop < n && !isScalarStop(s[stop])) ++stop;
    h.scalarEnd = stop;
  }
}

const DesktopJsonKeys::Hits* DesktopJsonKeys::hitsOf(const char* key) const {
  if (!text_ || !key) return nullptr;
  const int slot = slotOf(key, std::strlen(key));
  if (slot < 0 || hits_[slot].walk != walk_) return nullptr;
  return &hits_[slot];
}

size_t DesktopJsonKeys::valueAt(const char* key) const {
  const Hits* h = hitsOf(key);
  return h ? h->value : JSON_NO_POS;
}

size_t DesktopJsonKeys::containerAt(const char* key, char openCh) const {
  const Hits* h = hitsOf(key);
  if (!h) return JSON_NO_POS;
  return openCh == '[' ? h->array : openCh == '{' ? h->object : JSON_NO_POS;
}

bool DesktopJsonKeys::value(const char* key, String& out) const {
  const Hits* h = hitsOf(key);
  if (!h || h->value == JSON_NO_POS) return false;
  const std::string& s = *text_;
  const size_t i = h->value;
  if (i >= s.size()) return false;
  const char c = s[i];
  if (c == '"') return desktopDataJsonReadStringAt(s, i, out, nullptr);
  if (c == '{' || c == '[') return false;
  // As desktopDataJsonReadValueAt reads a bare scalar, with its end known.
  size_t last = h->scalarEnd;
  while (last > i && (s[last - 1] == ' ' || s[last - 1] == '\t')) --last;
  out = String(s.substr(i, last - i));
  return last > i;
}

String DesktopJsonKeys::firstValue(const char* const* keys, size_t count) const {
  for (size_t k = 0; k < count; ++k) {
    String v;
    if (!value(keys[k], v)) continue;
    v = trimSafe(v);
    if (v.length() > 0 && v != "null") return v;
  }
  return String();
}

bool DesktopJsonKeys::floatValue(const char* key, float& out) const {
  String v;
  if (!value(key, v)) return false;
  v = trimSafe(v);
  if (v.length() == 0) return false;
  out = v.toFloat();
  return true;
}

bool DesktopJsonKeys::intValue(const char* key, int& out) const {
  String v;
  if (!value(key, v)) return false;
  v = trimSafe(v);
  if (v.length() == 0) return false;
  out = static_cast<int>(v.toInt());
  return true;
}

bool DesktopJsonKeys::array(const char* key, std::string& out) const {
  return text_ && desktopDataJsonExtractContainerAt(*text_, containerAt(key, '['), '[', ']', out);
}

bool DesktopJsonKeys::object(const char* key, std::string& out) const {
  return text_ && desktopDataJsonExtractContainerAt(*text_, containerAt(key, '{'), '{', '}', out);
}
