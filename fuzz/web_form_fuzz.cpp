// The web UI's escapes and hex twins over any bytes. An escaped text holds no
// markup character and reads back as the original; a text spelled in hex
// decodes to itself; any other text decodes to nothing or to bytes that spell
// it again.
#include <Arduino.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "web/form_kit.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

std::string unescape(const std::string& s) {
  static const struct {
    const char* ref;
    char c;
  } kRefs[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (s[i] != '&') {
      out += s[i++];
      continue;
    }
    bool known = false;
    for (const auto& r : kRefs) {
      if (s.compare(i, std::char_traits<char>::length(r.ref), r.ref) == 0) {
        out += r.c;
        i += std::char_traits<char>::length(r.ref);
        known = true;
        break;
      }
    }
    check(known);  // every "&" starts one of the five references
  }
  return out;
}

std::string hexOf(const std::string& s, const char* digits) {
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);

  const std::string escaped = htmlEscape(String(input)).str();
  check(escaped.find_first_of("<>\"'") == std::string::npos);
  check(unescape(escaped) == input);
  const std::string row = formRow("L", "n", String(input), "text", "").str();
  check(row.find("value='" + escaped + "'>") != std::string::npos);

  if (!input.empty()) {
    check(decodeHexFormValue(String(hexOf(input, "0123456789abcdef"))).str() == input);
    check(decodeHexFormValue(String(hexOf(input, "0123456789ABCDEF"))).str() == input);
  }
  const std::string decoded = decodeHexFormValue(String(input)).str();
  if (!decoded.empty()) {
    check(decoded.size() * 2 == input.size());
    std::string lower = input;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    check(hexOf(decoded, "0123456789abcdef") == lower);
  }
  return 0;
}
