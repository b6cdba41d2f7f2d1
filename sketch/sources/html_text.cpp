#include "html_text.h"

#include <algorithm>
#include <cstring>

#include "state/text_helpers.h"

String extractHtmlText(const String& html) {
  std::string out;
  const std::string& in = html.str();
  out.reserve(in.size());
  bool inTag = false;
  for (char c : in) {
    if (c == '<') {
      inTag = true;
    } else if (c == '>') {
      inTag = false;
    } else if (!inTag) {
      out += c;
    }
  }
  String s = htmlDecodeBasic(String(out));
  s.replace('\n', ' ');
  s.replace('\r', ' ');
  s.trim();
  return collapseBlankRuns(s);
}

String collapseBlankRuns(const String& s) {
  const std::string& in = s.str();
  if (in.find("  ") == std::string::npos) return s;
  std::string out(in.size(), '\0');
  size_t w = 0;
  for (char c : in) {
    if (c == ' ' && w > 0 && out[w - 1] == ' ') continue;
    out[w++] = c;
  }
  out.resize(w);
  return String(out);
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

String htmlDecodeBasic(const String& s) {
  String out = s;
  if (out.indexOf('&') < 0) return out;
  // "&amp;" after "&nbsp;", so an escaped "&amp;nbsp;" stays readable as "&nbsp;".
  out.replace("&nbsp;", " ");
  out.replace("&amp;", "&");
  out.replace("&quot;", "\"");
  out.replace("&#39;", "'");
  out.replace("&lt;", "<");
  out.replace("&gt;", ">");
  return out;
}

namespace {

struct Entity {
  const char* name;  // between "&" and ";"
  const char* text;
};
const Entity kEntities[] = {
    {"quot", "\""},         {"#39", "'"},            {"apos", "'"},           {"nbsp", " "},
    {"ndash", "-"},         {"mdash", "-"},          {"lt", "<"},             {"gt", ">"},
    // The letters themselves: the display spells them by its one rule.
    {"auml", "\xC3\xA4"}, {"Auml", "\xC3\x84"}, {"AUML", "\xC3\x84"}, {"ouml", "\xC3\xB6"},
    {"Ouml", "\xC3\x96"}, {"OUML", "\xC3\x96"}, {"uuml", "\xC3\xBC"}, {"Uuml", "\xC3\x9C"},
    {"UUML", "\xC3\x9C"}, {"szlig", "\xC3\x9F"}, {"SZLIG", "\xC3\x9F"}, {"deg", "deg"},
};
constexpr size_t kLongestEntityName = 5;

const Entity* entityNamed(const char* name, size_t len) {
  for (const Entity& e : kEntities)
    if (strlen(e.name) == len && memcmp(e.name, name, len) == 0) return &e;
  return nullptr;
}

}  // namespace

String htmlEntityDecode(String value) {
  // One walk, as "&amp;" decoded first and once, then the others, would read:
  // the "&" that "&amp;" leaves may open another entity ("&amp;lt;" reads "<"),
  // and no entity leaves an "&" or a letter another one could take. A walk per
  // entity would stop at every "&" of the text once for each. Text between the
  // entities is copied in runs, and a text without any is not copied at all.
  const std::string& in = value.str();
  const size_t n = in.size();
  std::string out;
  size_t from = 0;  // the text from here on is copied as it stands
  for (size_t at = 0; at < n; ++at) {
    if (in[at] != '&') continue;
    // Every name begins with a letter or "#": any other byte after the "&" ends the look.
    const char first = at + 1 < n ? in[at + 1] : '\0';
    if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || first == '#')) continue;
    size_t name = at + 1;  // where the name after this "&" begins
    if (n - at >= 5 && in[at + 1] == 'a' && in[at + 2] == 'm' && in[at + 3] == 'p' && in[at + 4] == ';') name = at + 5;
    const size_t limit = std::min(n, name + kLongestEntityName + 1);
    size_t semi = name;
    while (semi < limit && in[semi] != ';' && in[semi] != '&') ++semi;
    const Entity* e = semi < limit && in[semi] == ';' ? entityNamed(in.data() + name, semi - name) : nullptr;
    if (e) {
      out.append(in, from, at - from);
      out += e->text;
      from = semi + 1;
      at = semi;
    } else if (name > at + 1) {
      out.append(in, from, at + 1 - from);  // "&amp;" reads "&"
      from = name;
      at = name - 1;
    }
  }
  if (from == 0) {
    value.trim();
    return value;
  }
  out.append(in, from, std::string::npos);
  String decoded(std::move(out));
  decoded.trim();
  return decoded;
}

String readableAsciiText(String value) {
  value.trim();
  // One walk for the degree sign; a search for it would stop at every 0xC2 byte.
  const std::string& in = value.str();
  size_t at = 0;
  while (at + 1 < in.size() && !(in[at] == '\xC2' && in[at + 1] == '\xB0')) ++at;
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
