#include "text_helpers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "app_config.h"

namespace {

bool isTrimBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

String trimSafe(const String& s) {
  // The trimmed text in one copy: a long value is not copied twice.
  const std::string& t = s.str();
  size_t begin = 0;
  size_t end = t.size();
  while (end > begin && isTrimBlank(t[end - 1])) --end;
  while (begin < end && isTrimBlank(t[begin])) ++begin;
  return begin == 0 && end == t.size() ? s : String(t.substr(begin, end - begin));
}

String trimSafe(String&& s) {
  const std::string& t = s.str();
  if (t.empty() || (!isTrimBlank(t.front()) && !isTrimBlank(t.back()))) return std::move(s);
  return trimSafe(static_cast<const String&>(s));
}

bool startsWithIgnoreCase(const String& text, const char* prefix) {
  const String head = text.substring(0, static_cast<int>(strlen(prefix)));
  return head.equalsIgnoreCase(prefix);
}

bool containsWord(const String& upper, const char* word) {
  const int len = static_cast<int>(strlen(word));
  auto wordChar = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
  for (int at = upper.indexOf(word); at >= 0; at = upper.indexOf(word, at + 1)) {
    const bool alone = (at == 0 || !wordChar(upper[at - 1])) &&
                       (at + len >= static_cast<int>(upper.length()) || !wordChar(upper[at + len]));
    if (alone) return true;
  }
  return false;
}

String shellSingleQuote(const String& s) {
  String quoted = s;
  // Inside single quotes only the quote itself is special: close, escape one, reopen.
  quoted.replace("'", "'\\''");
  return "'" + quoted + "'";
}

String buildOperatorName(const String& firstName, const String& lastName) {
  const String first = trimSafe(firstName);
  const String last = trimSafe(lastName);
  String name = first;
  if (first.length() > 0 && last.length() > 0) name += ' ';
  name += last;
  return trimSafe(name);
}

String clipWithTilde(String input, size_t maxChars) {
  input.trim();
  if (maxChars == 0 || input.length() <= maxChars) return input;
  const String& t = input;
  if (maxChars == 1) return "~";
  // The cut falls where the display ends a character: a cut inside one would
  // show as a stray "?" (a broken sequence counts as one character).
  size_t keep = 0;
  for (size_t next; (next = DisplayCompat::characterEnd(t, keep)) <= maxChars - 1;) keep = next;
  return t.substring(0, static_cast<int>(keep)) + "~";
}

String formatCallsignName(const String& callsign, const String& name, size_t maxNameChars,
                          size_t maxCallsignChars) {
  String call = normalizeHamCallsign(callsign);
  if (call.length() == 0) call = "-";
  if (maxCallsignChars > 0) call = clipWithTilde(call, maxCallsignChars);
  String who = trimSafe(name);
  if (who.length() == 0) return call;
  if (maxNameChars > 0) who = clipWithTilde(who, maxNameChars);
  return call + " - " + who;
}

size_t longestFittingTextPrefix(const String& text, size_t limit, const char* suffix, int maxWidth) {
  return longestFittingTextRun(text, 0, limit, suffix, maxWidth);
}

size_t longestFittingTextRun(const String& text, size_t from, size_t limit, const char* suffix, int maxWidth) {
  const std::string& s = text.str();
  limit = std::min(limit, s.size());
  // Cuts fall where the display ends a character: a cut inside one would show
  // a stray "?". A cut keeps every character before it as it was, so widths
  // add up one character at a time and the walk stops at the first that does
  // not fit: it reads only what it keeps.
  const int oneGlyph = tft.textWidth("-");  // every ASCII byte is one glyph
  // textWidth reports no more than INT16_MAX, so from there on everything fits.
  const bool everythingFits = maxWidth >= INT16_MAX;
  const long room = static_cast<long>(maxWidth) - tft.textWidth(suffix);
  long used = 0;
  size_t end = std::min(from, limit);
  while (end < limit) {
    const bool ascii = static_cast<unsigned char>(s[end]) < 0x80;
    const size_t next = ascii ? end + 1 : DisplayCompat::characterEnd(text, end);
    if (next > limit) break;
    const long width = ascii ? oneGlyph : tft.textWidth(String(s.substr(end, next - end)));
    if (!everythingFits && used + width > room) break;
    used += width;
    end = next;
  }
  return end;
}

size_t lastCharacterStart(const String& text) {
  size_t start = 0;
  for (size_t next; (next = DisplayCompat::characterEnd(text, start)) < text.length();) start = next;
  return start;
}

String fitLivePanelPrimaryText(const String& input, int availableWidth, int& font) {
  String t = trimSafe(input);
  if (t.length() == 0) t = "-";
  for (uint8_t candidateFont : {4, 2, 1}) {
    font = candidateFont;
    tft.setTextFont(candidateFont);
    if (tft.textWidth(t) <= availableWidth) return t;
  }
  // Font 1 stays selected; at least the last character is cut.
  const size_t keep = longestFittingTextPrefix(t, lastCharacterStart(t), "~", availableWidth);
  if (keep == 0) return "~";
  return t.substring(0, static_cast<int>(keep)) + "~";
}

String getDeviceCallsign() {
  const String configured = trimSafe(cfg.deviceCallsign);
  return configured.length() > 0 ? configured : String(DEVICE_CALLSIGN);
}

String normalizeModeName(String s) {
  s.trim();
  s.toUpperCase();
  s.replace('_', '-');
  while (s.indexOf("  ") >= 0) s.replace("  ", " ");

  if (s.startsWith("DMR")) return "DMR";
  if (s.startsWith("D-STAR") || s.startsWith("DSTAR")) return "DSTAR";
  if (s.startsWith("YSF") || s.indexOf("FUSION") >= 0 || s.startsWith("C4FM")) return "YSF";
  if (s.startsWith("P25")) return "P25";
  if (s.startsWith("NXDN")) return "NXDN";
  if (s.startsWith("POCSAG")) return "POCSAG";
  if (s.startsWith("SVX")) return "SVXLINK";
  return s;
}

bool strToBoolLoose(String v, bool& out) {
  v.trim();
  v.toLowerCase();
  for (const char* word : {"1", "true", "on", "yes", "enabled"}) {
    if (v == word) {
      out = true;
      return true;
    }
  }
  for (const char* word : {"0", "false", "off", "no", "disabled"}) {
    if (v == word) {
      out = false;
      return true;
    }
  }
  return false;
}

String extractFreqString(JsonVariantConst v) {
  if (v.isNull()) return "";
  String text;
  if (v.is<const char*>()) {
    text = v.as<const char*>();
  } else if (v.is<float>() || v.is<double>() || v.is<int>() || v.is<long>() ||
             v.is<unsigned int>() || v.is<unsigned long>()) {
    double value = v.as<double>();
    if (value > 1000000.0) value /= 1000000.0;  // Hz to MHz
    text = String(value, 6);
  } else {
    return "";
  }
  text.trim();
  text.replace(" MHz", "");
  text.replace("MHz", "");
  text.trim();
  return text;
}

void setFreqIfPresent(String& dst, JsonVariantConst v) {
  const String value = extractFreqString(v);
  if (value.length() > 0) dst = value;
}

bool jsonValueToBoolLoose(JsonVariantConst v, bool& out) {
  if (v.is<bool>()) {
    out = v.as<bool>();
    return true;
  }
  if (v.is<int>() || v.is<long>()) {
    out = v.as<long>() != 0;
    return true;
  }
  if (v.is<unsigned int>() || v.is<unsigned long>()) {
    out = v.as<unsigned long>() != 0;
    return true;
  }
  if (v.is<const char*>()) return strToBoolLoose(String(v.as<const char*>()), out);
  return false;
}

size_t byteRunEnd(const char* s, size_t from, size_t n, char c) {
  const uint64_t all = 0x0101010101010101ULL * static_cast<unsigned char>(c);
  for (uint64_t word; from + 8 <= n; from += 8) {
    std::memcpy(&word, s + from, 8);
    if (word != all) break;
  }
  while (from < n && s[from] == c) ++from;
  return from;
}

String normalizeSingleLineText(String input) {
  // One walk: halving runs of blanks pass by pass would cross the text once per
  // halving. A text that is one line already is only trimmed, not copied.
  input.trim();
  const std::string& in = input.str();
  size_t i = 0;
  while (i < in.size() && in[i] != '\r' && in[i] != '\n' && !(in[i] == ' ' && i > 0 && in[i - 1] == ' ')) ++i;
  if (i == in.size()) return input;
  // Both ends are no blank now, so the result needs no trim of its own.
  std::string out;
  out.reserve(in.size());
  out.append(in, 0, i);
  for (; i < in.size(); ++i) {
    char c = in[i];
    if (c == '\r' || c == '\n') c = ' ';
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return String(std::move(out));
}

namespace {

// Where an "&nbsp;" that begins at s[i] ends, the CRs inside it passed over as
// the fold drops them; i when none begins there.
size_t nbspEnd(const char* s, size_t i, size_t n) {
  size_t p = i + 1;
  for (const char* c = "nbsp;"; *c != '\0'; ++c) {
    while (p < n && s[p] == '\r') ++p;
    if (p >= n || s[p] != *c) return i;
    ++p;
  }
  return p;
}

// The bytes the fold may change, looked up in one step: the bytes between
// them are walked one by one.
struct FoldBytes {
  bool table[256] = {};
  FoldBytes() {
    for (const char c : {' ', '\t', '\n', '\r', '&'}) table[static_cast<unsigned char>(c)] = true;
  }
};
const FoldBytes kFoldBytes;

bool foldsAway(char c) { return kFoldBytes.table[static_cast<unsigned char>(c)]; }

}  // namespace

bool ShownTextFold::add(const char* s, size_t n, size_t limit) {
  size_t i = 0;
  while (i < n) {
    if (out_.size() >= limit) return false;
    const char c = s[i];
    if (c == ' ') {
      blank_ = true;
      i = byteRunEnd(s, i, n, ' ');
      continue;
    }
    if (c != '&' && foldsAway(c)) {
      for (; i < n && s[i] != '&' && foldsAway(s[i]); ++i) {
        if (s[i] == '\n') {
          ++feeds_;
        } else if (s[i] != '\r') {
          blank_ = true;
        }
      }
      continue;
    }
    if (c == '&') {
      const size_t end = nbspEnd(s, i, n);
      if (end != i) {
        blank_ = true;
        i = end;
        continue;
      }
    }
    if (!out_.empty()) {
      if (feeds_ > 0) {
        out_.append(feeds_ < 2 ? 1 : 2, '\n');
      } else if (blank_) {
        out_ += ' ';
      }
    }
    blank_ = false;
    feeds_ = 0;
    // The bytes up to the next that may fold are kept as they are.
    size_t j = i + 1;
    while (j < n && !foldsAway(s[j])) ++j;
    const size_t room = limit > out_.size() ? limit - out_.size() : 1;
    if (j - i > room) j = i + room;
    out_.append(s + i, j - i);
    i = j;
  }
  return true;
}

namespace {

bool hasDigit(const String& s) {
  for (char c : s.str())
    if (c >= '0' && c <= '9') return true;
  return false;
}

bool hasLetter(const String& s) {
  for (char c : s.str())
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  return false;
}

}  // namespace

String normalizeHamCallsign(const String& input) {
  String s = trimSafe(input);
  s.toUpperCase();
  if (s.isEmpty()) return s;
  const int slash = s.indexOf('/');
  if (slash >= 0) {
    const String left = s.substring(0, slash);
    const String right = s.substring(slash + 1);
    s = (!hasDigit(left) && hasDigit(right)) ? right : left;
  }
  const int dash = s.indexOf('-');
  if (dash >= 1) {
    const String head = s.substring(0, dash);
    if (hasDigit(head) && hasLetter(head)) s = head;
  }
  s.replace(" ", "");
  return s;
}
