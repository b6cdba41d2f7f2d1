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
    p = json.find(pattern, p);
    if (p == std::string::npos) return JSON_NO_POS;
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
  for (size_t k = 0; k < count; ++k) {
    String value;
    if (!desktopDataJsonGetValue(json, keys[k], value)) continue;
    value = trimSafe(value);
    if (value.length() > 0 && value != "null") return value;
  }
  return String();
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
  for (const char* key : kKeys) {
    if (arrayAt(desktopDataJsonFindContainerValue(payload, key, '[', 0))) return true;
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
