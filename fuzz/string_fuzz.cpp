// String on arbitrary bytes: the first bytes pick indexes, the rest is split
// into a text and a pattern. Every search, cut and edit must agree with
// std::string and never read past the text.
#include <Arduino.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool isTrimmed(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int a = static_cast<int8_t>(data[0]) * 3;
  const int b = static_cast<int8_t>(data[1]) * 3;
  const size_t split = data[2] % (size - 4 + 1);
  const char c = static_cast<char>(data[3]);
  const std::string raw(reinterpret_cast<const char*>(data) + 4, size - 4);
  const std::string textBytes = raw.substr(0, split);
  const std::string patternBytes = raw.substr(split);
  const String text(textBytes);
  const String pattern(patternBytes);

  check(text.length() == textBytes.size());
  check(text.charAt(static_cast<size_t>(a < 0 ? -a : a)) ==
        (static_cast<size_t>(a < 0 ? -a : a) < textBytes.size() ? textBytes[a < 0 ? -a : a] : '\0'));

  String cut = text.substring(a, b);
  check(cut.length() <= text.length());
  check(textBytes.find(cut.str()) != std::string::npos);
  String tail = text.substring(a);
  check(tail.length() <= text.length());

  int at = text.indexOf(c, a < 0 ? 0 : a);
  if (at >= 0) check(static_cast<size_t>(at) < textBytes.size() && textBytes[at] == c);
  // Texts with a NUL byte are searched as C strings would be; only compare plain ones.
  if (patternBytes.find('\0') == std::string::npos) {
    int found = text.indexOf(pattern);
    if (found >= 0) check(textBytes.compare(found, patternBytes.size(), patternBytes) == 0);
    int last = text.lastIndexOf(pattern);
    if (last >= 0) check(textBytes.compare(last, patternBytes.size(), patternBytes) == 0);
    check(text.startsWith(pattern) == (textBytes.compare(0, patternBytes.size(), patternBytes) == 0 &&
                                        textBytes.size() >= patternBytes.size()));
  }

  String trimmed = text;
  trimmed.trim();
  if (!trimmed.isEmpty()) {
    check(!isTrimmed(trimmed.str().front()) && !isTrimmed(trimmed.str().back()));
  }

  String edited = text;
  edited.replace(pattern, String("<>"));
  edited.remove(a, b);
  edited.setCharAt(static_cast<size_t>(b < 0 ? -b : b), c);
  edited.toUpperCase();
  edited.toLowerCase();
  edited += pattern;
  edited += c;
  check(edited.length() >= pattern.length() + 1);

  (void)text.toInt();
  (void)text.toFloat();
  (void)text.toDouble();
  (void)text.compareTo(pattern);
  (void)text.equalsIgnoreCase(pattern);
  char small[8];
  text.toCharArray(small, static_cast<unsigned>(data[2] % 9));
  return 0;
}
