#include "html_text.h"

#include <algorithm>
#include <cstring>

#include "state/text_helpers.h"

namespace {

// "&amp;" after "&nbsp;", so an escaped "&amp;nbsp;" stays readable as "&nbsp;".
const char* const kBasicEntities[][2] = {{"&nbsp;", " "}, {"&amp;", "&"}, {"&quot;", "\""},
                                         {"&#39;", "'"},  {"&lt;", "<"},  {"&gt;", ">"}};
constexpr size_t kBasicEntityCount = sizeof(kBasicEntities) / sizeof(kBasicEntities[0]);

// What one pass per entity of `pairs`, in the list's order, leaves of `s`,
// in place (no replacement is longer than its entity). Entities cannot
// overlap (each runs from its "&" to its only ";"), so only an "&" put back by
// an earlier pass can start an entity of a later one.
void decodeEntitiesInPlace(std::string& s, const char* const (*pairs)[2], size_t count) {
  if (s.find('&') == std::string::npos) return;
  const size_t n = s.size();
  // The entity that matches at `at`, as the pass for it would find it there.
  auto matchAt = [&](size_t at, size_t firstPair, size_t skip) -> int {
    for (size_t k = firstPair; k < count; ++k) {
      const char* e = pairs[k][0] + skip;
      size_t j = at;
      while (*e && j < n && s[j] == *e) ++e, ++j;
      if (!*e) return static_cast<int>(k);
    }
    return -1;
  };
  // An "&" whose next byte starts no entity's name is text: a run of "&" costs
  // what a run of letters costs.
  bool nameStart[256] = {};
  for (size_t k = 0; k < count; ++k) nameStart[static_cast<uint8_t>(pairs[k][0][1])] = true;
  size_t w = 0;
  for (size_t i = 0; i < n;) {
    const bool entity = s[i] == '&' && i + 1 < n && nameStart[static_cast<uint8_t>(s[i + 1])];
    int k = entity ? matchAt(i, 0, 0) : -1;
    if (k < 0) {
      s[w++] = s[i++];
      continue;
    }
    i += strlen(pairs[k][0]);
    const int then = strcmp(pairs[k][1], "&") == 0 ? matchAt(i, static_cast<size_t>(k) + 1, 1) : -1;
    if (then >= 0) {
      i += strlen(pairs[then][0]) - 1;
      k = then;
    }
    for (const char* r = pairs[k][1]; *r; ++r) s[w++] = *r;
  }
  s.resize(w);
}

// Line ends (and tabs, with `tabsToo`) as blanks, blanks, tabs and line ends
// off both ends, every run of blanks as one; in place. What replacing them,
// String::trim and collapseBlankRuns give in turn.
void foldBlanksInPlace(std::string& s, bool tabsToo) {
  auto edge = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  size_t begin = 0;
  size_t end = s.size();
  while (begin < end && edge(s[begin])) ++begin;
  while (end > begin && edge(s[end - 1])) --end;
  size_t w = 0;
  for (size_t r = begin; r < end; ++r) {
    char c = s[r];
    if (c == '\n' || c == '\r' || (tabsToo && c == '\t')) c = ' ';
    if (c == ' ' && w > 0 && s[w - 1] == ' ') continue;
    s[w++] = c;
  }
  s.resize(w);
}

}  // namespace

String extractHtmlText(const String& html) { return extractHtmlTextBetween(html, 0, static_cast<int>(html.length())); }

String extractHtmlTextBetween(const String& html, int from, int to) {
  const std::string& in = html.str();
  const size_t begin = static_cast<size_t>(std::max(from, 0));
  const size_t end = std::min(static_cast<size_t>(std::max(to, 0)), in.size());
  std::string out;
  // Room for all of it, but only what is written is touched: a stretch of tags
  // costs no page of its own.
  if (end > begin) out.reserve(end - begin);
  bool inTag = false;
  for (size_t i = begin; i < end; ++i) {
    const char c = in[i];
    if (c == '<') {
      inTag = true;
    } else if (c == '>') {
      inTag = false;
    } else if (!inTag) {
      out += c;
    }
  }
  decodeEntitiesInPlace(out, kBasicEntities, kBasicEntityCount);
  foldBlanksInPlace(out, false);
  return String(std::move(out));
}

String decodedFoldedText(const String& s) {
  std::string out = s.str();
  decodeEntitiesInPlace(out, kBasicEntities, kBasicEntityCount);
  foldBlanksInPlace(out, true);
  return String(std::move(out));
}

String collapseBlankRuns(const String& s) {
  const std::string& in = s.str();
  std::string out(in.size(), '\0');
  size_t w = 0;
  for (char c : in) {
    if (c == ' ' && w > 0 && out[w - 1] == ' ') continue;
    out[w++] = c;
  }
  if (w == in.size()) return s;
  out.resize(w);
  return String(std::move(out));
}

String stripHtmlTags(const String& html) {
  std::string out;
  const std::string& in = html.str();
  out.reserve(in.size());
  bool inTag = false;
  bool pendingBlank = false;
  for (char c : in) {
    if (c == '<') {
      inTag = true;
      pendingBlank = true;
    } else if (c == '>') {
      inTag = false;
      pendingBlank = true;
    } else if (inTag) {
      continue;
    } else if (c == '\r' || c == '\n' || c == '\t' || c == ' ') {
      pendingBlank = true;
    } else {
      if (pendingBlank && !out.empty()) out += ' ';
      pendingBlank = false;
      out += c;
    }
  }
  return htmlEntityDecode(String(out));
}

String replaceEntitiesInTurn(const String& s, const char* const (*pairs)[2], size_t count) {
  if (s.indexOf('&') < 0) return s;
  return replaceEntitiesInTurnBetween(s, 0, static_cast<int>(s.length()), pairs, count);
}

String replaceEntitiesInTurnBetween(const String& s, int from, int to, const char* const (*pairs)[2], size_t count) {
  const size_t begin = static_cast<size_t>(std::max(from, 0));
  const size_t end = std::min(static_cast<size_t>(std::max(to, 0)), s.length());
  if (end <= begin) return "";
  std::string out(s.str(), begin, end - begin);
  decodeEntitiesInPlace(out, pairs, count);
  return String(std::move(out));
}

String htmlDecodeBasic(const String& s) { return replaceEntitiesInTurn(s, kBasicEntities, kBasicEntityCount); }

String htmlEntityDecode(const String& value) {
  String out = value;
  if (out.indexOf('&') >= 0) {
    static const char* const kPairs[][2] = {
        {"&amp;", "&"},    {"&quot;", "\""},  {"&#39;", "'"},    {"&apos;", "'"},   {"&nbsp;", " "},
        {"&ndash;", "-"},  {"&mdash;", "-"},  {"&lt;", "<"},     {"&gt;", ">"},
        // The letters themselves: the display spells them by its one rule.
        {"&auml;", "\xC3\xA4"}, {"&Auml;", "\xC3\x84"}, {"&AUML;", "\xC3\x84"}, {"&ouml;", "\xC3\xB6"},
        {"&Ouml;", "\xC3\x96"}, {"&OUML;", "\xC3\x96"}, {"&uuml;", "\xC3\xBC"}, {"&Uuml;", "\xC3\x9C"},
        {"&UUML;", "\xC3\x9C"}, {"&szlig;", "\xC3\x9F"}, {"&SZLIG;", "\xC3\x9F"}, {"&deg;", "deg"},
    };
    for (const auto& pair : kPairs) out.replace(pair[0], pair[1]);
  }
  return trimSafe(out);
}

String readableAsciiText(const String& value) {
  String out = trimSafe(value);
  out.replace("\xC2\xB0", "deg");
  return out;
}

String uppercaseTrimmed(const String& value) {
  String out = trimSafe(value);
  out.toUpperCase();
  return out;
}

String targetDigitsOnly(const String& value) {
  std::string out;
  for (char c : value.str()) {
    if (c >= '0' && c <= '9') out += c;
  }
  return String(out);
}

String trimLeadingZeros(const String& value) {
  String out = trimSafe(value);
  size_t zeros = 0;
  while (zeros + 1 < out.length() && out[zeros] == '0') ++zeros;
  return zeros ? out.substring(static_cast<int>(zeros)) : out;
}

String prettyMetricValue(const String& value, const char* suffix, bool keepPercent) {
  String out = trimSafe(value);
  if (out.isEmpty() || out.equalsIgnoreCase("n/a") || out.equalsIgnoreCase("nan") ||
      out.equalsIgnoreCase("null")) {
    return "-";
  }
  if (!keepPercent) out.replace("%", "");
  if (suffix && *suffix && !out.endsWith(suffix)) out += suffix;
  return out;
}

int NextPlace::from(const String& text, int pos) {
  if (searched && (at < 0 || at >= pos)) return at;
  searched = true;
  at = text.indexOf(word, pos);
  return at;
}
