#include "weather_json.h"

#include <string>

#include "state/config_scanner.h"

namespace {

bool isWs(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

int weatherJsonSkipWs(const String& s, int i) {
  const std::string& t = s.str();
  const int n = static_cast<int>(t.size());
  if (i < 0) i = 0;
  while (i < n && isWs(t[static_cast<size_t>(i)])) ++i;
  return i < n ? i : n;
}

bool weatherJsonReadStringAt(const String& s, int i, String& out, int* endOut) {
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
  out = value.toFloat();
  return true;
}

bool weatherJsonExtractContainerAt(const String& json, int p, char openCh, char closeCh, String& out,
                                   int* endOut) {
  const std::string& t = json.str();
  const int n = static_cast<int>(t.size());
  const int start = weatherJsonSkipWs(json, p);
  if (start >= n || t[static_cast<size_t>(start)] != openCh) return false;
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
  const int open = json.indexOf('{', pos < 0 ? 0 : pos);
  if (open < 0) return false;
  int end = 0;
  if (!weatherJsonExtractContainerAt(json, open, '{', '}', objOut, &end)) return false;
  pos = end;
  return true;
}
