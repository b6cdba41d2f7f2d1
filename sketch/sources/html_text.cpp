#include "html_text.h"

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
  return htmlEntityDecode(String(out));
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
