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
  if (value.indexOf('&') < 0) {
    value.trim();
    return value;
  }
  // "&amp;" first and once: the "&" it leaves may open another entity ("&amp;lt;" reads "<").
  value.replace("&amp;", "&");
  // The rest in one walk, not a search of the text per entity: each is "&name;"
  // and none leaves an "&" or a letter another one could take, so they never meet.
  const std::string& in = value.str();
  std::string out;
  out.reserve(in.size());
  size_t from = 0;
  for (size_t at = in.find('&'); at != std::string::npos; at = in.find('&', from)) {
    out.append(in, from, at - from);
    from = at + 1;
    const size_t limit = std::min(in.size(), at + 2 + kLongestEntityName);
    size_t semi = at + 1;
    while (semi < limit && in[semi] != ';' && in[semi] != '&') ++semi;
    const Entity* e = semi < limit && in[semi] == ';' ? entityNamed(in.data() + at + 1, semi - at - 1) : nullptr;
    if (e) {
      out += e->text;
      from = semi + 1;
    } else {
      out += '&';
    }
  }
  out.append(in, from, std::string::npos);
  return trimSafe(String(std::move(out)));
}

String readableAsciiText(String value) {
  value.trim();
  value.replace("\xC2\xB0", "deg");
  return value;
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
