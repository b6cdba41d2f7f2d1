/*
 * Scans JSON text in place for the members of a configuration object, without building a document
 * tree. desktopJsonFindValue walks the text once, stepping over strings and tracking bracket
 * depth, and returns where a key's value begins. The typed getters read a string, word, number,
 * object or array from that position, and the apply helpers assign to a field only when that read
 * succeeds. skipString and desktopJsonMatchingClose are the shared ways of stepping over quoted
 * text and nested values; desktopJsonNextObject uses both to walk the objects of an array text one
 * at a time.
 */
#include "config_scanner.h"

#include <cstdint>
#include <cstring>

#include "text_helpers.h"

namespace {

bool isJsonBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Position after the closing quote of the string opening at i, or JSON_NO_POS.
size_t skipString(const std::string& s, size_t i) {
  const size_t n = s.size();
  // Starting past the opening quote, a backslash also skips the byte after it, so an escaped quote
  // never ends the string.
  for (++i; i < n; ++i) {
    const char c = s[i];
    if (c == '"') return i + 1;
    if (c == '\\') ++i;
  }
  // The text ran out before any closing quote.
  return JSON_NO_POS;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hexadecimal digits at i, or -1.
long hex4At(const std::string& s, size_t i) {
  // Fewer than four bytes left is a failure, so no read passes the end.
  if (i + 4 > s.size()) return -1;
  long v = 0;
  for (size_t k = 0; k < 4; ++k) {
    const int d = hexDigit(s[i + k]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// Encodes a code point as 1 to 4 UTF-8 bytes; e.g. 0xE9 gives 0xC3 0xA9, since 0xC0 | (0xE9 >> 6)
// is 0xC3 and 0x80 | 0x29 is 0xA9.
void appendUtf8(std::string& out, unsigned long cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes the \u escape whose "u" is at i; returns the position after it. A
// malformed escape or a lone surrogate becomes "?".
size_t decodeUnicodeEscape(const std::string& s, size_t i, std::string& out) {
  // The four hex digits start just after the "u".
  const long cp = hex4At(s, i + 1);
  if (cp < 0) {
    out += '?';
    return i + 1;
  }
  size_t next = i + 5;
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    const long low = (next + 1 < s.size() && s[next] == '\\' && s[next + 1] == 'u')
                         ? hex4At(s, next + 2)
                         : -1;
    if (low >= 0xDC00 && low <= 0xDFFF) {
      appendUtf8(out, 0x10000 + ((static_cast<unsigned long>(cp) - 0xD800) << 10) +
                          (static_cast<unsigned long>(low) - 0xDC00));
      return next + 6;
    }
    out += '?';
    // A lone high surrogate consumes only its own six bytes, so an escape after it is decoded on
    // its own.
    return next;
  }
  if (cp >= 0xDC00 && cp <= 0xDFFF) {
    out += '?';
    return next;
  }
  appendUtf8(out, static_cast<unsigned long>(cp));
  return next;
}

bool getBracketed(const std::string& json, const char* key, char open, std::string& out) {
  const size_t at = desktopJsonFindValue(json, key);
  // The value must begin with the wanted bracket, so a key holding a string or number gives false;
  // the size check is needed because desktopJsonFindValue can return s.size() when only blanks
  // follow the colon.
  if (at == JSON_NO_POS || at >= json.size() || json[at] != open) return false;
  const size_t end = desktopJsonMatchingClose(json, at, open == '{' ? '}' : ']');
  if (end == JSON_NO_POS) return false;
  // The copy includes both the opening and the closing bracket.
  out.assign(json, at, end - at + 1);
  return true;
}

}  // namespace

size_t desktopJsonSkipWs(const std::string& s, size_t i) {
  while (i < s.size() && isJsonBlank(s[i])) ++i;
  // The result never exceeds s.size(), even when i started past the end.
  return i < s.size() ? i : s.size();
}

size_t desktopJsonMatchingClose(const std::string& s, size_t open, char closeCh) {
  if (open >= s.size()) return JSON_NO_POS;
  const char openCh = s[open];
  // The opening byte raises depth to 1 on the first step, so the answer is where depth falls back
  // to 0; only brackets of that one kind are counted.
  int depth = 0;
  const size_t n = s.size();
  size_t i = open;
  while (i < n) {
    const char c = s[i];
    if (c == '"') {
      // Pairs of quotes are empty strings: an odd run's last quote opens one.
      // (Most quotes open a name or a text: the run is measured only when
      // another quote follows.)
      const size_t run = i + 1 < n && s[i + 1] == '"' ? byteRunEnd(s.data(), i, n, '"') - i : 1;
      if (run >= 2) {
        // Rounds the run down to even; e.g. a run of 3 skips 2 quotes, and the third is read as
        // the start of a string on the next pass.
        i += run & ~size_t{1};
        continue;
      }
      i = skipString(s, i);
      if (i == JSON_NO_POS) return JSON_NO_POS;
      continue;
    }
    if (c == openCh) {
      ++depth;
    } else if (c == closeCh && --depth == 0) {
      return i;
    }
    ++i;
  }
  return JSON_NO_POS;
}

bool desktopJsonReadStringAt(const std::string& s, size_t i, String& out, size_t* endOut) {
  if (i >= s.size() || s[i] != '"') return false;
  const size_t n = s.size();
  // Where the string closes, first: no escape hides a quote, and none decodes
  // longer than it is written, so the text is then built in one piece.
  size_t close = i + 1;
  // A backslash skips its next byte here too, so an escaped quote does not end the scan.
  for (; close < n && s[close] != '"'; ++close) {
    if (s[close] == '\\') ++close;
  }
  if (close >= n) return false;
  std::string text;
  text.reserve(close - i - 1);
  for (++i; i < close;) {
    size_t plain = i;
    while (plain < close && s[plain] != '\\') ++plain;
    text.append(s, i, plain - i);
    i = plain;
    if (i >= close) break;
    // s[i + 1] is still before close, because the closing scan skipped the byte after every
    // backslash.
    const char e = s[i + 1];
    switch (e) {
      case 'b': text += '\b'; break;
      case 'f': text += '\f'; break;
      case 'n': text += '\n'; break;
      case 'r': text += '\r'; break;
      case 't': text += '\t'; break;
      case 'u':
        // decodeUnicodeEscape is handed the position of the "u" and returns where decoding stops,
        // so the usual step of two is skipped.
        i = decodeUnicodeEscape(s, i + 1, text);
        continue;
      default: text += e; break;  // quote, backslash, slash, and anything else as itself
    }
    i += 2;
  }
  out = String(std::move(text));
  // endOut lands just past the closing quote.
  if (endOut) *endOut = close + 1;
  return true;
}

size_t desktopJsonFindValue(const std::string& json, const char* key) {
  if (!key) return JSON_NO_POS;
  const size_t keyLen = std::strlen(key);
  const size_t n = json.size();
  int depth = 0;
  size_t i = 0;
  while (i < n) {
    const char c = json[i];
    if (c == '"') {
      const size_t end = skipString(json, i);
      if (end == JSON_NO_POS) return JSON_NO_POS;
      // The raw bytes between the quotes are compared, so a key written with escapes matches only
      // that escaped spelling; e.g. "ab" at i 0 ends at 4, and 4 - 0 - 2 gives length 2.
      if (depth <= 1 && end - i - 2 == keyLen && json.compare(i + 1, keyLen, key) == 0) {
        const size_t colon = desktopJsonSkipWs(json, end);
        // A string without a following colon, such as a text value, is passed over and the search
        // goes on.
        if (colon < n && json[colon] == ':') return desktopJsonSkipWs(json, colon + 1);
      }
      i = end;
      continue;
    }
    // Square and curly brackets share one depth count, and a close at depth 0 leaves it at 0.
    if (c == '{' || c == '[') {
      ++depth;
    } else if ((c == '}' || c == ']') && depth > 0) {
      --depth;
    }
    ++i;
  }
  return JSON_NO_POS;
}

bool desktopJsonGetString(const std::string& json, const char* key, String& out) {
  const size_t at = desktopJsonFindValue(json, key);
  // The value must start with a quote; the short-circuit keeps a missing key from being read.
  return at != JSON_NO_POS && desktopJsonReadStringAt(json, at, out, nullptr);
}

bool desktopJsonGetBool(const std::string& json, const char* key, bool& out) {
  const size_t at = desktopJsonFindValue(json, key);
  if (at == JSON_NO_POS) return false;
  if (json.compare(at, 4, "true") == 0) {
    out = true;
    return true;
  }
  if (json.compare(at, 5, "false") == 0) {
    out = false;
    return true;
  }
  return false;
}

bool desktopJsonGetLong(const std::string& json, const char* key, int32_t& out) {
  size_t i = desktopJsonFindValue(json, key);
  if (i == JSON_NO_POS) return false;
  const size_t n = json.size();
  while (i < n && (isJsonBlank(json[i]) || json[i] == '\v' || json[i] == '\f')) ++i;
  bool negative = false;
  // At most one sign is taken; "+5" reads as 5.
  if (i < n && (json[i] == '+' || json[i] == '-')) negative = json[i++] == '-';
  // Accumulated as a magnitude in 64 bits and cut to the 32-bit range as it grows.
  const int64_t limit = negative ? 2147483648LL : 2147483647LL;
  int64_t magnitude = 0;
  bool anyDigit = false;
  for (; i < n && json[i] >= '0' && json[i] <= '9'; ++i) {
    anyDigit = true;
    magnitude = magnitude * 10 + (json[i] - '0');
    // Clamping at every digit keeps the 64-bit magnitude from ever overflowing; e.g. 99999999999
    // ends as 2147483647.
    if (magnitude > limit) magnitude = limit;
  }
  if (!anyDigit) return false;
  // The negative limit gives -2147483648, which still fits in int32_t.
  out = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return true;
}

bool desktopJsonGetObject(const std::string& json, const char* key, std::string& out) {
  return getBracketed(json, key, '{', out);
}

bool desktopJsonGetArray(const std::string& json, const char* key, std::string& out) {
  return getBracketed(json, key, '[', out);
}

bool desktopJsonNextObject(const std::string& array, size_t& pos, std::string& out) {
  size_t i = pos;
  const size_t n = array.size();
  // Quoted text is stepped over, so a brace inside a string is never taken as an object's start.
  while (i < n && array[i] != '{') {
    if (array[i] == '"') {
      i = skipString(array, i);
      if (i == JSON_NO_POS) return false;
      continue;
    }
    ++i;
  }
  if (i >= n) return false;
  const size_t end = desktopJsonMatchingClose(array, i, '}');
  if (end == JSON_NO_POS) return false;
  out.assign(array, i, end - i + 1);
  // pos moves only on success, so a caller can loop from 0 until this returns false.
  pos = end + 1;
  return true;
}

void desktopApplyJsonString(const std::string& json, const char* key, String& field) {
  String value;
  // Reading into a temporary leaves the field untouched when the key is missing or not a string.
  if (desktopJsonGetString(json, key, value)) field = value;
}

void desktopApplyJsonBool(const std::string& json, const char* key, bool& field) {
  bool value = false;
  if (desktopJsonGetBool(json, key, value)) field = value;
}

void desktopApplyJsonU8(const std::string& json, const char* key, uint8_t& field) {
  int32_t value = 0;
  // E.g. 300 is stored as 255 and -7 as 0.
  if (desktopJsonGetLong(json, key, value)) field = static_cast<uint8_t>(constrain(value, 0, 255));
}

void desktopApplyJsonU16(const std::string& json, const char* key, uint16_t& field) {
  int32_t value = 0;
  if (desktopJsonGetLong(json, key, value)) field = static_cast<uint16_t>(constrain(value, 0, 65535));
}

void desktopApplyJsonU32(const std::string& json, const char* key, uint32_t& field) {
  int32_t value = 0;
  // Values above 2147483647 arrive already saturated at that limit, because they are read as a
  // signed 32-bit number.
  if (desktopJsonGetLong(json, key, value) && value >= 0) field = static_cast<uint32_t>(value);
}
