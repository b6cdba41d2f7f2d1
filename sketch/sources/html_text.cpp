#include "html_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "state/text_helpers.h"

namespace {

// Whether any of the eight bytes of `word` is c.
bool holds(uint64_t word, char c) {
  const uint64_t x = word ^ (0x0101010101010101ULL * static_cast<unsigned char>(c));
  return ((x - 0x0101010101010101ULL) & ~x & 0x8080808080808080ULL) != 0;
}

// The bytes of in[0, n) outside tags, each stretch given to keep(from, length)
// (eight bytes or one). Eight bytes at a time where they hold no bracket or are
// all one bracket, so a run of brackets costs no more than a run of letters.
template <typename Keep>
void outsideTags(const char* in, size_t n, Keep keep) {
  constexpr uint64_t kAllOpen = 0x3c3c3c3c3c3c3c3cULL;   // "<<<<<<<<"
  constexpr uint64_t kAllClose = 0x3e3e3e3e3e3e3e3eULL;  // ">>>>>>>>"
  size_t i = 0;
  bool inTag = false;
  const auto one = [&](size_t k) {
    const char c = in[k];
    if (c == '<') {
      inTag = true;
    } else if (c == '>') {
      inTag = false;
    } else if (!inTag) {
      keep(k, 1);
    }
  };
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    memcpy(&word, in + i, 8);
    if (word == kAllOpen || word == kAllClose) {
      inTag = word == kAllOpen;
      continue;
    }
    const bool open = holds(word, '<');
    const bool close = holds(word, '>');
    if (!open && !close) {
      if (!inTag) keep(i, 8);
      continue;
    }
    if (inTag && !close) continue;
    for (size_t k = i; k < i + 8; ++k) one(k);
  }
  for (; i < n; ++i) one(i);
}

}  // namespace

String collapseBlankRuns(const String& s) {
  const std::string& in = s.str();
  std::string out(in.size(), '\0');
  size_t w = 0;
  for (char c : in) {
    if (c == ' ' && w > 0 && out[w - 1] == ' ') continue;
    out[w++] = c;
  }
  out.resize(w);
  return String(std::move(out));
}

String stripHtmlTags(const String& html) {
  std::string out;
  const std::string& in = html.str();
  const size_t n = in.size();
  out.reserve(n);
  bool inTag = false;
  bool pendingBlank = false;
  const auto blank = [](char c) { return c == '\r' || c == '\n' || c == '\t' || c == ' '; };
  for (size_t i = 0; i < n;) {
    const char c = in[i];
    if (c == '<') {
      inTag = true;
      pendingBlank = true;
    } else if (c == '>') {
      inTag = false;
      pendingBlank = true;
    } else if (inTag) {
    } else if (blank(c)) {
      pendingBlank = true;
    } else {
      // A run of text is copied whole, not a byte at a time.
      size_t end = i + 1;
      while (end < n && in[end] != '<' && in[end] != '>' && !blank(in[end])) ++end;
      if (pendingBlank && !out.empty()) out += ' ';
      pendingBlank = false;
      out.append(in, i, end - i);
      i = end;
      continue;
    }
    ++i;
  }
  return htmlEntityDecode(String(std::move(out)));
}

namespace {

bool isHtmlBlank(char c) { return c == '\r' || c == '\n' || c == '\t' || c == ' '; }

// Moves [from, from + n) to `to` (never after `from`): the in-place passes
// write behind what they read.
void moveDown(std::string& text, size_t to, size_t from, size_t n) {
  if (to != from && n > 0) std::memmove(&text[to], &text[from], n);
}

}  // namespace

void collapseBlankRunsInPlace(std::string& text) {
  const size_t first = text.find("  ");
  if (first == std::string::npos) return;
  size_t w = first + 1;
  for (size_t r = first + 1; r < text.size(); ++r) {
    if (text[r] == ' ' && text[w - 1] == ' ') continue;
    text[w++] = text[r];
  }
  text.resize(w);
}


void trimBlanksInPlace(std::string& text) {
  size_t end = text.size();
  while (end > 0 && isHtmlBlank(text[end - 1])) --end;
  size_t begin = 0;
  while (begin < end && isHtmlBlank(text[begin])) ++begin;
  text.resize(end);
  text.erase(0, begin);
}

void stripHtmlTagsInPlace(std::string& text) {
  const size_t n = text.size();
  size_t w = 0;
  bool inTag = false;
  bool pendingBlank = false;
  for (size_t r = 0; r < n;) {
    const char c = text[r];
    if (c == '<' || c == '>') {
      inTag = c == '<';
      pendingBlank = true;
      ++r;
    } else if (inTag || isHtmlBlank(c)) {
      pendingBlank = pendingBlank || !inTag;
      ++r;
    } else {
      // A run of plain characters moves in one piece; a blank before it takes
      // the place of what was passed over, so writing stays behind reading.
      size_t end = r + 1;
      while (end < n && text[end] != '<' && text[end] != '>' && !isHtmlBlank(text[end])) ++end;
      if (pendingBlank && w > 0) text[w++] = ' ';
      pendingBlank = false;
      moveDown(text, w, r, end - r);
      w += end - r;
      r = end;
    }
  }
  text.resize(w);
  htmlEntityDecodeInPlace(text);
}

namespace {

// One table of entities, ready to be matched after an "&".
class EntityTable {
 public:
  EntityTable(const HtmlEntity* entries, size_t count) : entries_(entries), count_(std::min<size_t>(count, 32)) {
    for (size_t k = 0; k < count_; ++k) {
      const char* written = entries_[k].written;
      const size_t length = std::strlen(written);
      if (length < 2 || length >= 16) continue;
      byLength_[length] |= uint32_t{1} << k;
      longest_ = std::max(longest_, length);
      seconds_[static_cast<unsigned char>(written[1])] = true;
    }
  }

  size_t longest() const { return longest_; }
  // Whether c can follow the "&" of one of the entities.
  bool follows(char c) const { return seconds_[static_cast<unsigned char>(c)]; }

  // The replacement of the entity that is "&" followed by tail[0 .. semi],
  // tail[semi] being the first ";" of the tail; null when it is none.
  const char* match(const char* tail, size_t semi) const {
    const size_t length = semi + 2;
    if (length >= 16 || !follows(tail[0])) return nullptr;
    for (uint32_t m = byLength_[length]; m != 0; m &= m - 1) {
      const HtmlEntity& e = entries_[__builtin_ctz(m)];
      if (std::memcmp(e.written + 1, tail, semi + 1) == 0) return e.text;
    }
    return nullptr;
  }

 private:
  const HtmlEntity* entries_;
  size_t count_;
  uint32_t byLength_[16] = {};
  size_t longest_ = 0;
  bool seconds_[256] = {};  // the bytes that follow "&" in some entity
};

// A pass with the first table, then one with the second, in one walk. An "&"
// that the first pass makes (from "&amp;") may begin an entity of the second,
// as a second walk over the first one's result would find it; no other
// replacement can begin or complete one.
void replaceEntityPassesInPlace(std::string& text, const EntityTable& first, const EntityTable& then) {
  const size_t n = text.size();
  const void* firstAmp = std::memchr(text.data(), '&', n);
  if (!firstAmp) return;
  char* s = &text[0];
  const size_t longest = std::max(first.longest(), then.longest());
  size_t r = static_cast<size_t>(static_cast<const char*>(firstAmp) - s);
  size_t w = r;
  ByteAhead semiFrom(s, n, ';');
  while (r < n) {
    // s[r] is an "&"; what lies ahead of r is still the input, as writing
    // stays behind. An entity begins there only with a byte that can follow
    // "&" and a ";" within the longest entity's reach: other "&" cost a look each.
    const char* replacement = nullptr;
    size_t taken = 1;
    if (r + 2 < n && (first.follows(s[r + 1]) || then.follows(s[r + 1]))) {
      const size_t end = semiFrom(r + 2);
      if (end == n) break;  // no entity ends ahead: the rest stays as it is
      if (end < n && end - r < longest) {
        const size_t tail = end - r - 1;  // the ";" as an index of the tail after "&"
        if (const char* once = first.match(s + r + 1, tail)) {
          replacement = once;
          taken = tail + 2;
          // The "&" of "&amp;" and what follows it, as the second pass would see them.
          const size_t after = r + taken;
          if (once[0] == '&' && once[1] == '\0' && after + 1 < n && then.follows(s[after])) {
            const size_t end2 = semiFrom(after + 1);
            if (end2 < n && end2 - after + 2 <= longest) {
              if (const char* twice = then.match(s + after, end2 - after)) {
                replacement = twice;
                taken = end2 + 1 - r;
              }
            }
          }
        } else if (const char* direct = then.match(s + r + 1, tail)) {
          replacement = direct;
          taken = tail + 2;
        }
      }
    }
    if (replacement) {
      const size_t length = std::strlen(replacement);
      std::memcpy(s + w, replacement, length);
      w += length;
      r += taken;
    } else if (r + 1 < n && s[r + 1] == '&') {
      // Of a run of "&" only the last can begin an entity: the rest go over at once.
      const size_t last = byteRunEnd(s, r, n, '&') - 1;
      moveDown(text, w, r, last - r);
      w += last - r;
      r = last;
      continue;
    } else {
      s[w++] = '&';
      ++r;
    }
    const size_t next = r < n && s[r] == '&' ? r : nextByteFrom(s, r, n, '&');
    moveDown(text, w, r, next - r);
    w += next - r;
    r = next;
  }
  moveDown(text, w, r, n - r);
  w += n - r;
  text.resize(w);
}

}  // namespace

void replaceHtmlEntitiesInPlace(std::string& text, const HtmlEntity* table, size_t count) {
  replaceEntityPassesInPlace(text, EntityTable(table, count), EntityTable(nullptr, 0));
}

void replaceHtmlEntityPassesInPlace(std::string& text, const HtmlEntity* first, size_t firstCount,
                                    const HtmlEntity* then, size_t thenCount) {
  replaceEntityPassesInPlace(text, EntityTable(first, firstCount), EntityTable(then, thenCount));
}

String replaceHtmlEntities(const String& text, const HtmlEntity* table, size_t count) {
  if (text.str().find('&') == std::string::npos) return text;
  std::string out = text.str();
  replaceHtmlEntitiesInPlace(out, table, count);
  return String(std::move(out));
}

namespace {

// "&amp;" has a pass of its own, first: a doubly escaped entity ends as its character.
const HtmlEntity kAmp[] = {{"&amp;", "&"}};
// "&amp;" after "&nbsp;", so an escaped "&amp;nbsp;" stays readable as "&nbsp;".
const HtmlEntity kBasicFirst[] = {{"&nbsp;", " "}, {"&amp;", "&"}};
const HtmlEntity kBasicThen[] = {{"&quot;", "\""}, {"&#39;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}};
const HtmlEntity kWiderThen[] = {
    {"&quot;", "\""},  {"&#39;", "'"},    {"&apos;", "'"},   {"&nbsp;", " "},  {"&ndash;", "-"},
    {"&mdash;", "-"},  {"&lt;", "<"},     {"&gt;", ">"},
    // The letters themselves: the display spells them by its one rule.
    {"&auml;", "\xC3\xA4"}, {"&Auml;", "\xC3\x84"}, {"&AUML;", "\xC3\x84"}, {"&ouml;", "\xC3\xB6"},
    {"&Ouml;", "\xC3\x96"}, {"&OUML;", "\xC3\x96"}, {"&uuml;", "\xC3\xBC"}, {"&Uuml;", "\xC3\x9C"},
    {"&UUML;", "\xC3\x9C"}, {"&szlig;", "\xC3\x9F"}, {"&SZLIG;", "\xC3\x9F"}, {"&deg;", "deg"},
};

}  // namespace

String htmlDecodeBasic(const String& s) {
  std::string out = s.str();
  replaceHtmlEntityPassesInPlace(out, kBasicFirst, kBasicThen);
  return String(std::move(out));
}

String htmlEntityDecode(String value) {
  std::string out = std::move(value).str();
  htmlEntityDecodeInPlace(out);
  return String(std::move(out));
}

String readableAsciiText(String value) {
  value.trim();
  // One walk for the degree sign; a search for it would stop at every 0xC2 byte.
  // Both bytes are looked at, every time: a run of 0xC2 costs what letters do.
  const std::string& in = value.str();
  const char* d = in.data();
  size_t at = 0;
  while (at + 1 < in.size() && !((d[at] == '\xC2') & (d[at + 1] == '\xB0'))) ++at;
  if (at + 1 >= in.size()) return value;
  std::string out;
  out.reserve(in.size() + 8);
  size_t from = 0;
  for (; at + 1 < in.size(); ++at) {
    if (in[at] != '\xC2' || in[at + 1] != '\xB0') continue;
    out.append(in, from, at - from);
    out += "deg";
    from = at + 2;
    ++at;
  }
  out.append(in, from, std::string::npos);
  return String(std::move(out));
}

void htmlEntityDecodeInPlace(std::string& text) {
  replaceHtmlEntityPassesInPlace(text, kAmp, kWiderThen);
  trimBlanksInPlace(text);
}

TextFinder::TextFinder(const char* text, size_t length) : text_(text), length_(length) {}

TextFinder::TextFinder(const char* text) : TextFinder(text, std::strlen(text)) {}

size_t TextFinder::in(const std::string& s, size_t from) const {
  const size_t n = s.size();
  if (from > n || n - from < length_) return std::string::npos;
  if (length_ == 0) return from;
  const char* d = s.data();
  const size_t last = n - length_ + 1;  // where a candidate can still begin
  for (size_t pos = nextByteFrom(d, from, last, text_[0]); pos < last; pos = nextByteFrom(d, pos + 1, last, text_[0])) {
    size_t k = 1;
    while (k < length_ && d[pos + k] == text_[k]) ++k;
    if (k == length_) return pos;
  }
  return std::string::npos;
}

size_t nextByteFrom(const char* s, size_t from, size_t end, char c) {
  const size_t near = std::min(end, from + 16);
  for (size_t i = from; i < near; ++i) {
    if (s[i] == c) return i;
  }
  if (near >= end) return end;
  const void* at = std::memchr(s + near, c, end - near);
  return at ? static_cast<size_t>(static_cast<const char*>(at) - s) : end;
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


namespace {

// Line ends (and tabs, with `tabsToo`) as blanks, blanks, tabs and line ends
// off both ends, every run of blanks as one; in place.
void foldBlanksInPlace(std::string& s, bool tabsToo) {
  size_t begin = 0;
  size_t end = s.size();
  while (begin < end && isHtmlBlank(s[begin])) ++begin;
  while (end > begin && isHtmlBlank(s[end - 1])) --end;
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

String extractHtmlText(const String& html) { return extractHtmlTextBetween(html, 0, html.length()); }

String extractHtmlTextBetween(const String& html, size_t from, size_t to) {
  const std::string& in = html.str();
  if (to > in.size()) to = in.size();
  if (from > to) from = to;
  // Counted first, so what a run of brackets drops takes no room.
  const char* part = in.data() + from;
  size_t kept = 0;
  outsideTags(part, to - from, [&](size_t, size_t length) { kept += length; });
  std::string text(kept, '\0');
  char* out = &text[0];
  outsideTags(part, to - from, [&](size_t at, size_t length) {
    if (length == 8) {
      memcpy(out, part + at, 8);
    } else {
      *out = part[at];
    }
    out += length;
  });
  replaceHtmlEntityPassesInPlace(text, kBasicFirst, kBasicThen);
  foldBlanksInPlace(text, false);
  return String(std::move(text));
}

String decodedFoldedText(const String& s) {
  std::string out = s.str();
  decodeAndFoldInPlace(out);
  return String(std::move(out));
}

void decodeAndFoldInPlace(std::string& text) {
  replaceHtmlEntityPassesInPlace(text, kBasicFirst, kBasicThen);
  foldBlanksInPlace(text, true);
}
