// The MeteoAlarm Atom feed: a small, tolerant XML reader. Elements are found
// by local name whatever their prefix, so the feed's CAP fields
// ("cap:severity") read like plain ones; attributes are never read. Every
// name an entry is read for is found in one walk over the entry, and every
// closing tag in one more: a search per name would stop at each "<" of the
// entry once per name.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "alert_parse.h"
#include "sources/html_text.h"
#include "state/heard_model.h"  // firstNonEmpty
#include "state/text_helpers.h"

namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool sameLetters(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

bool endsQualifiedName(char c) { return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The first place of c in [from, end), or end. The next few bytes are looked
// at in turn first: markup dense with c then costs no library call per byte.
size_t nextOf(const char* s, char c, size_t from, size_t end) {
  const size_t near = std::min(end, from + 16);
  for (size_t i = from; i < near; ++i) {
    if (s[i] == c) return i;
  }
  if (near >= end) return end;
  const void* at = std::memchr(s + near, c, end - near);
  return at ? static_cast<size_t>(static_cast<const char*>(at) - s) : end;
}

// A range [start, end) of element content; found false when there is none.
struct XmlRange {
  bool found = false;
  int start = 0;
  int end = 0;
};

// The content range of the first element of each local name in [from, to),
// each exactly as a search for that name alone finds it: its first opening tag
// decides, and a missing ">" or closing tag (written as the opening one) makes
// it absent.
void findElementRanges(const std::string& xml, const char* const* names, size_t count, int from, int to,
                       XmlRange* out) {
  for (size_t k = 0; k < count; ++k) out[k] = XmlRange();
  const int length = static_cast<int>(xml.size());
  if (to < 0 || to > length) to = length;
  if (from < 0) from = 0;
  if (from > length || count == 0) return;
  const char* s = xml.data();
  const size_t end = static_cast<size_t>(to);
  std::vector<size_t> lengths(count);
  size_t longest = 0;
  for (size_t k = 0; k < count; ++k) {
    lengths[k] = std::strlen(names[k]);
    longest = std::max(longest, lengths[k]);
  }
  // A local name is compared only with the names as long as it.
  std::vector<std::vector<size_t>> byLength(longest + 1);
  for (size_t k = 0; k < count; ++k) byLength[lengths[k]].push_back(k);
  // What the opening walk found for each name: the qualified name [q, nameEnd) and its ">".
  struct Open {
    bool decided = false;
    size_t q = 0;
    size_t nameEnd = 0;
    size_t gt = 0;
    bool pending = false;  // waiting for its closing tag
  };
  std::vector<Open> open(count);
  size_t undecided = count;
  size_t pending = 0;
  size_t firstContent = std::string::npos;

  // A "<" inside the name of the one before shares that name's end and last
  // ":". Of such a run only the first "<" before its ":" and the last ones
  // whose names are no longer than the longest wanted can name an element,
  // so the rest of the run is passed over.
  size_t runEnd = 0;
  size_t runColon = std::string::npos;
  bool runKnown = false;
  size_t gtAt = 0;  // the first ">" at or after the last name's end
  bool gtKnown = false;
  for (size_t p = nextOf(s, '<', static_cast<size_t>(from), end); p < end && undecided > 0;) {
    const size_t q = p + 1;
    if (q >= end) break;
    const char kind = s[q];
    // Closing tags, processing instructions, comments and CDATA open no element.
    if (kind == '/' || kind == '?' || kind == '!') {
      p = nextOf(s, '<', q, end);
      continue;
    }
    if (!runKnown || q >= runEnd) {
      runKnown = true;
      runColon = std::string::npos;
      for (runEnd = q; runEnd < end && !endsQualifiedName(s[runEnd]); ++runEnd) {
        if (s[runEnd] == ':') runColon = runEnd;
      }
    }
    const size_t nameEnd = runEnd;
    const bool colonInside = runColon != std::string::npos && runColon >= q;
    const size_t localStart = colonInside ? runColon + 1 : q;
    const size_t localLength = nameEnd - localStart;
    if (nameEnd > q && localLength <= longest) {
      for (const size_t k : byLength[localLength]) {
        Open& o = open[k];
        if (o.decided || !sameLetters(s + localStart, names[k], localLength)) continue;
        o.decided = true;
        --undecided;
        if (!gtKnown || gtAt < nameEnd) {
          gtAt = nextOf(s, '>', nameEnd, xml.size());
          gtKnown = true;
        }
        if (gtAt >= end) break;
        o.q = q;
        o.nameEnd = nameEnd;
        o.gt = gtAt;
        o.pending = true;
        ++pending;
        firstContent = std::min(firstContent, gtAt + 1);
        break;
      }
    }
    // The next "<" that can name another local name.
    size_t next = q;
    if (colonInside) next = std::max(next, runColon);
    if (nameEnd > longest + 1) next = std::max(next, std::min(nameEnd - longest - 1, nameEnd));
    p = nextOf(s, '<', next, end);
  }
  if (pending == 0) return;
  // The waiting elements by the length of their qualified names, for the closing tags to be compared with.
  std::vector<std::pair<size_t, size_t>> byQname;  // (length, element)
  for (size_t k = 0; k < count; ++k) {
    if (open[k].pending) byQname.emplace_back(open[k].nameEnd - open[k].q, k);
  }
  std::sort(byQname.begin(), byQname.end());

  // Every closing tag once: "</" and a name without blanks or "/" up to its ">".
  // A closing tag may begin at `to` itself and end past it, as a search from
  // its element's ">" would take it.
  size_t termAt = 0;  // the first name end at or after the last closing name's start
  bool termKnown = false;
  for (size_t c = nextOf(s, '<', firstContent, xml.size()); pending > 0 && c <= end && c + 1 < xml.size();
       c = nextOf(s, '<', c + 1, xml.size())) {
    if (s[c + 1] != '/') continue;
    const size_t nameStart = c + 2;
    if (!termKnown || termAt < nameStart) {
      termAt = nameStart;
      while (termAt < xml.size() && !endsQualifiedName(s[termAt])) ++termAt;
      termKnown = true;
    }
    if (termAt >= xml.size() || s[termAt] != '>') continue;
    const size_t nameLength = termAt - nameStart;
    auto it = std::lower_bound(byQname.begin(), byQname.end(), std::make_pair(nameLength, size_t{0}));
    for (; it != byQname.end() && it->first == nameLength; ++it) {
      const size_t k = it->second;
      Open& o = open[k];
      if (!o.pending || c < o.gt + 1 || std::memcmp(s + o.q, s + nameStart, nameLength) != 0) continue;
      o.pending = false;
      --pending;
      out[k].found = true;
      out[k].start = static_cast<int>(o.gt + 1);
      out[k].end = static_cast<int>(c);
    }
  }
}

// Every occurrence of `marker` taken out, as a replace from the left does.
void eraseMarker(std::string& text, const char* marker) {
  const size_t m = std::strlen(marker);
  const size_t n = text.size();
  if (n < m) return;
  char* s = &text[0];
  size_t w = 0;
  size_t kept = 0;  // the input from here on is not yet written
  for (size_t i = nextOf(s, marker[0], 0, n - m + 1); i + m <= n; i = nextOf(s, marker[0], i, n - m + 1)) {
    size_t k = 1;
    while (k < m && s[i + k] == marker[k]) ++k;
    if (k < m) {
      ++i;
      continue;
    }
    std::memmove(s + w, s + kept, i - kept);
    w += i - kept;
    i += m;
    kept = i;
  }
  if (kept == 0) return;
  std::memmove(s + w, s + kept, n - kept);
  text.resize(w + n - kept);
}

const HtmlEntity kXmlAmp[] = {{"&amp;", "&"}};
const HtmlEntity kXmlThen[] = {
    {"&lt;", "<"},          {"&gt;", ">"},          {"&quot;", "\""},       {"&apos;", "'"},
    {"&#228;", "\xC3\xA4"}, {"&#246;", "\xC3\xB6"}, {"&#252;", "\xC3\xBC"}, {"&#196;", "\xC3\x84"},
    {"&#214;", "\xC3\x96"}, {"&#220;", "\xC3\x9C"}, {"&#223;", "\xC3\x9F"},
};

// xmlCleanExtractedText on [start, end) of the text, rewritten in place after one copy.
String cleanedRange(const std::string& xml, int start, int end) {
  std::string text = xml.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
  // The openers first: taking them out can join a "]]>" that goes too.
  eraseMarker(text, "<![CDATA[");
  eraseMarker(text, "]]>");
  // "&amp;" first, in a pass of its own: a doubly escaped entity ends as its character.
  replaceHtmlEntityPassesInPlace(text, kXmlAmp, kXmlThen);
  // Tags and every CR, LF, TAB and blank run leave single blanks; only a
  // decoded "&nbsp;" can make a run again.
  stripHtmlTagsInPlace(text);
  collapseBlankRunsInPlace(text);
  trimBlanksInPlace(text);
  return String(std::move(text));
}

// The cleaned texts of one entry's elements, each cleaned once however often it is asked for.
class EntryTexts {
 public:
  EntryTexts(const std::string& xml, int from, int to, std::initializer_list<const char*> names)
      : xml_(xml), names_(names), ranges_(names.size()), texts_(names.size()), cleaned_(names.size(), false) {
    findElementRanges(xml, names_.data(), names_.size(), from, to, ranges_.data());
  }

  // The first non-empty text among the names.
  const String& first(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      const String& text = of(name);
      if (text.length() > 0) return text;
    }
    return empty_;
  }

 private:
  const String& of(const char* name) {
    for (size_t k = 0; k < names_.size(); ++k) {
      if (std::strcmp(names_[k], name) != 0) continue;
      if (!cleaned_[k] && ranges_[k].found) texts_[k] = cleanedRange(xml_, ranges_[k].start, ranges_[k].end);
      cleaned_[k] = true;
      return texts_[k];
    }
    return empty_;
  }

  const std::string& xml_;
  std::vector<const char*> names_;
  std::vector<XmlRange> ranges_;
  std::vector<String> texts_;
  std::vector<bool> cleaned_;
  String empty_;
};

}  // namespace

bool xmlFindElementRangeByLocalName(const std::string& xml, const char* localName, int from, int to,
                                    int& contentStart, int& contentEnd) {
  XmlRange range;
  findElementRanges(xml, &localName, 1, from, to, &range);
  if (!range.found) return false;
  contentStart = range.start;
  contentEnd = range.end;
  return true;
}

String xmlDecodeBasicEntities(const String& text) {
  std::string out = text.str();
  replaceHtmlEntityPassesInPlace(out, kXmlAmp, kXmlThen);
  return String(std::move(out));
}

String xmlCleanExtractedText(const String& text) {
  return cleanedRange(text.str(), 0, static_cast<int>(text.length()));
}

String xmlExtractFirstTextByLocalName(const std::string& xml, const char* localName, int from, int to) {
  int start = 0;
  int end = 0;
  if (!xmlFindElementRangeByLocalName(xml, localName, from, to, start, end)) return String();
  return cleanedRange(xml, start, end);
}

String xmlExtractFirstNonEmptyByLocalNames(const std::string& xml, int from, int to, const char* const* names,
                                           int count) {
  if (count <= 0) return String();
  std::vector<XmlRange> ranges(static_cast<size_t>(count));
  findElementRanges(xml, names, static_cast<size_t>(count), from, to, ranges.data());
  for (const XmlRange& r : ranges) {
    if (!r.found) continue;
    String text = cleanedRange(xml, r.start, r.end);
    if (text.length() > 0) return text;
  }
  return String();
}

bool desktopParseMeteoAlarmAtomRaw(const String& body, ParsedAlert& out) {
  const std::string& xml = body.str();
  int from = 0;
  int to = 0;
  if (!xmlFindElementRangeByLocalName(xml, "entry", 0, -1, from, to)) return false;
  EntryTexts entry(xml, from, to,
                   {"identifier", "id", "headline", "event", "title", "summary", "severity", "awareness_level",
                    "urgency", "certainty", "areaDesc", "description", "instruction", "effective", "onset",
                    "expires", "senderName", "web", "content"});
  auto first = [&](std::initializer_list<const char*> names) -> const String& { return entry.first(names); };
  ParsedAlert alert;
  alert.id = first({"identifier", "id"});
  alert.title = first({"headline", "event", "title", "summary"});
  alert.severity = first({"severity", "awareness_level", "urgency", "certainty"});
  AlertDetailLines lines;
  lines.add("Area", first({"areaDesc"}));
  lines.add("Event", first({"event"}));
  lines.add("Description", first({"description"}));
  lines.add("Instruction", first({"instruction"}));
  lines.add("Urgency", first({"urgency"}));
  lines.add("Certainty", first({"certainty"}));
  lines.add("Effective", first({"effective", "onset"}));
  lines.add("Expires", first({"expires"}));
  lines.add("Sender", first({"senderName"}));
  lines.add("Web", first({"web"}));
  String detail = lines.text();
  // An entry without CAP fields still says something in its summary.
  if (detail.length() == 0) detail = first({"summary", "content"});
  // A title that only repeats the severity says nothing.
  if (alert.title.length() == 0 || alert.title == alert.severity) {
    alert.title = firstNonEmpty(first({"event"}), first({"headline"}), alert.title, "MeteoAlarm warning", "", "");
  }
  alert.detail = std::move(detail);
  out = std::move(alert);
  return true;
}
