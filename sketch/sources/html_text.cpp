#include "html_text.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "state/text_helpers.h"

namespace {

struct Entity {
  const char* name;  // between "&" and ";"
  const char* text;
};

// An entity set read in one pass. Entities were once replaced one name after
// another, "&amp;" among them: the "&" it leaves then began any entity that
// was replaced after it ("&amp;lt;" reads "<"), so such a pair is read as one.
class EntitySet {
public:
  EntitySet(std::initializer_list<Entity> entities, int ampAt) : ampAt_(ampAt) {
    for (const Entity& e : entities) entities_.push_back({e.name, strlen(e.name), e.text, strlen(e.text)});
    // Grouped by first letter: a name is compared only where its letter follows the "&".
    for (int letter = 0; letter < 256; ++letter) {
      byFirst_[letter].begin = static_cast<int>(order_.size());
      for (size_t e = 0; e < entities_.size(); ++e) {
        if (static_cast<unsigned char>(entities_[e].name[0]) == letter) order_.push_back(static_cast<int>(e));
      }
      byFirst_[letter].end = static_cast<int>(order_.size());
    }
  }

  // Gives emit each byte of in[0, n) with its entities decoded, in order.
  // Every entity is longer than its text, so emit may write over what it has read.
  template <typename Emit>
  void decode(const char* in, size_t n, Emit emit) const {
    for (size_t r = 0; r < n;) {
      const char c = in[r];
      // A name is looked for only where a letter that begins one follows the "&".
      int entity = c == '&' && r + 1 < n && begins(in[r + 1]) ? nameAt(in, n, r + 1, 0) : -1;
      if (entity < 0) {
        emit(c);
        ++r;
        continue;
      }
      size_t used = entities_[entity].nameLength + 2;
      if (entity == ampAt_) {
        const int after = nameAt(in, n, r + used, ampAt_ + 1);
        if (after >= 0) {
          entity = after;
          used += entities_[after].nameLength + 1;
        }
      }
      for (size_t k = 0; k < entities_[entity].textLength; ++k) emit(entities_[entity].text[k]);
      r += used;
    }
  }

  // Decodes buf[0, n) where it stands; returns the new length.
  size_t decodeInPlace(char* buf, size_t n) const {
    size_t w = 0;
    decode(buf, n, [&](char c) { buf[w++] = c; });
    return w;
  }

private:
  bool begins(char c) const {
    const Group& group = byFirst_[static_cast<unsigned char>(c)];
    return group.begin != group.end;
  }
  // The entity whose name and ";" stand at in[at], of those listed at `from` or later; -1 for none.
  int nameAt(const char* in, size_t n, size_t at, int from) const {
    if (at >= n) return -1;
    const Group& group = byFirst_[static_cast<unsigned char>(in[at])];
    for (int k = group.begin; k < group.end; ++k) {
      const Known& known = entities_[order_[k]];
      if (order_[k] >= from && at + known.nameLength < n && memcmp(in + at, known.name, known.nameLength) == 0 &&
          in[at + known.nameLength] == ';') {
        return order_[k];
      }
    }
    return -1;
  }

  struct Known {
    const char* name;
    size_t nameLength;
    const char* text;
    size_t textLength;
  };
  struct Group {
    int begin = 0;
    int end = 0;
  };
  std::vector<Known> entities_;
  int ampAt_;
  std::vector<int> order_;
  Group byFirst_[256];
};

// In this order: "&amp;" after "&nbsp;", so an escaped "&amp;nbsp;" stays readable as "&nbsp;".
const EntitySet& basicEntities() {
  static const EntitySet set({{"nbsp", " "}, {"amp", "&"}, {"quot", "\""}, {"#39", "'"}, {"lt", "<"}, {"gt", ">"}}, 1);
  return set;
}

const EntitySet& widerEntities() {
  static const EntitySet set(
      {
          {"amp", "&"},    {"quot", "\""},  {"#39", "'"},    {"apos", "'"},   {"nbsp", " "},
          {"ndash", "-"},  {"mdash", "-"},  {"lt", "<"},     {"gt", ">"},
          // The letters themselves: the display spells them by its one rule.
          {"auml", "\xC3\xA4"}, {"Auml", "\xC3\x84"}, {"AUML", "\xC3\x84"}, {"ouml", "\xC3\xB6"},
          {"Ouml", "\xC3\x96"}, {"OUML", "\xC3\x96"}, {"uuml", "\xC3\xBC"}, {"Uuml", "\xC3\x9C"},
          {"UUML", "\xC3\x9C"}, {"szlig", "\xC3\x9F"}, {"SZLIG", "\xC3\x9F"}, {"deg", "deg"},
      },
      0);
  return set;
}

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
  // Entities decoded, line breaks made blanks and blank runs folded, in one
  // pass where the text stands; then the ends are trimmed.
  size_t w = 0;
  basicEntities().decode(text.data(), text.size(), [&](char c) {
    if (c == '\n' || c == '\r') c = ' ';
    if (c == ' ' && w > 0 && text[w - 1] == ' ') return;
    text[w++] = c;
  });
  size_t begin = 0;
  while (begin < w && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (w > begin && (text[w - 1] == ' ' || text[w - 1] == '\t')) --w;
  text.resize(w);
  text.erase(0, begin);
  return String(std::move(text));
}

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
  return htmlEntityDecode(String(std::move(out)));
}

String htmlDecodeBasic(const String& s) {
  std::string out = s.str();
  out.resize(basicEntities().decodeInPlace(&out[0], out.size()));
  return String(std::move(out));
}

String htmlEntityDecode(const String& value) {
  std::string out = value.str();
  out.resize(widerEntities().decodeInPlace(&out[0], out.size()));
  return trimSafe(String(std::move(out)));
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
