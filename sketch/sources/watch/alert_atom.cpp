// The MeteoAlarm Atom feed: a small, tolerant XML reader. Elements are found
// by local name whatever their prefix, so the feed's CAP fields
// ("cap:severity") read like plain ones; attributes are never read. Every
// name an entry is read for is found, with its closing tag, in one walk over
// the entry's tags: a search per name would stop at each "<" of the entry once
// per name. Each text is cleaned once, in place.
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

// The bytes that end a qualified name, looked up in one step: a name is
// walked byte by byte for every tag of the entry.
struct NameEnds {
  bool table[256] = {};
  NameEnds() {
    for (const char c : {'>', '/', ' ', '\t', '\r', '\n'}) table[static_cast<unsigned char>(c)] = true;
  }
};
const NameEnds kNameEnds;

bool endsQualifiedName(char c) { return kNameEnds.table[static_cast<unsigned char>(c)]; }

// The first "</" + name + ">" at or after `from`, or size. The search looks
// at the byte where a candidate would end and shifts by where that byte last
// stands in the tag (Horspool): a ">" stands only at its end, so each byte is
// compared about once whatever fills the text.
size_t closingTagAt(const char* s, size_t from, size_t size, const char* name, size_t nameLength) {
  const size_t m = nameLength + 3;
  if (from >= size || size - from < m) return size;
  const auto at = [&](size_t i) { return i == 0 ? '<' : i == 1 ? '/' : i == m - 1 ? '>' : name[i - 2]; };
  size_t shift[256];
  for (size_t& v : shift) v = m;
  for (size_t i = 0; i + 1 < m; ++i) shift[static_cast<unsigned char>(at(i))] = m - 1 - i;
  for (size_t pos = from; pos + m <= size;) {
    const char last = s[pos + m - 1];
    if (last == '>' && s[pos] == '<' && s[pos + 1] == '/' && std::memcmp(s + pos + 2, name, nameLength) == 0)
      return pos;
    pos += shift[static_cast<unsigned char>(last)];
  }
  return size;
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
// it absent. One walk over the "<" of the range finds the opening tags and the
// closing tags together.
void findElementRanges(const std::string& xml, const char* const* names, size_t count, int from, int to,
                       XmlRange* out) {
  for (size_t k = 0; k < count; ++k) out[k] = XmlRange();
  const int length = static_cast<int>(xml.size());
  if (to < 0 || to > length) to = length;
  if (from < 0) from = 0;
  if (from > length || count == 0) return;
  const char* s = xml.data();
  const size_t size = xml.size();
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
  // What the walk found for each name: the qualified name [q, nameEnd) and its ">".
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
  uint64_t pendingLengths = 0;  // bit n: a waiting qualified name is n bytes long (63: longer)
  bool pendingFirst[256] = {};  // the first bytes of the waiting qualified names
  const auto lengthBit = [](size_t n) { return uint64_t{1} << std::min<size_t>(n, 63); };

  // A "<" inside the name of the one before shares that name's end and last
  // ":". Of such a run only the first "<" before its ":" and the last ones
  // whose names are no longer than the longest wanted can name an element,
  // so the rest of the run is passed over; none of it can begin a closing tag.
  size_t runEnd = 0;
  size_t runColon = std::string::npos;
  bool runKnown = false;
  size_t gtAt = 0;  // the first ">" at or after the last name's end
  bool gtKnown = false;
  size_t termAt = 0;  // the first name end at or after the last closing name's start
  bool termKnown = false;
  bool opening = true;  // opening tags are still looked for
  for (size_t p = nextByteFrom(s, static_cast<size_t>(from), size, '<'); p < size;) {
    opening = opening && undecided > 0 && p < end && p + 1 < end;
    if (!opening && (pending == 0 || p > end)) break;
    if (!opening && pending == 1) {
      // One element left to close: its closing tag is one search away, which
      // passes over a run of markup faster than a look at each "<" of it.
      for (size_t k = 0; k < count; ++k) {
        Open& o = open[k];
        if (!o.pending) continue;
        const size_t c = closingTagAt(s, std::max(p, o.gt + 1), size, s + o.q, o.nameEnd - o.q);
        if (c <= end && c < size) {
          out[k].found = true;
          out[k].start = static_cast<int>(o.gt + 1);
          out[k].end = static_cast<int>(c);
        }
        o.pending = false;
        --pending;
      }
      break;
    }
    const size_t q = p + 1;
    const char kind = q < size ? s[q] : '\0';
    if (kind == '/' && pending > 0 && q + 1 < size && pendingFirst[static_cast<unsigned char>(s[q + 1])]) {
      // A closing tag: "</", a name without blanks or "/", then ">". One may
      // begin at `to` itself and end past it, as a search from its element's ">" would take it.
      const size_t nameStart = p + 2;
      if (!termKnown || termAt < nameStart) {
        termAt = nameStart;
        while (termAt < size && !endsQualifiedName(s[termAt])) ++termAt;
        termKnown = true;
      }
      const size_t nameLength = termAt - nameStart;
      if (termAt < size && s[termAt] == '>' && (pendingLengths & lengthBit(nameLength)) != 0) {
        for (size_t k = 0; k < count; ++k) {
          Open& o = open[k];
          if (!o.pending || o.nameEnd - o.q != nameLength || p < o.gt + 1 ||
              std::memcmp(s + o.q, s + nameStart, nameLength) != 0)
            continue;
          o.pending = false;
          --pending;
          out[k].found = true;
          out[k].start = static_cast<int>(o.gt + 1);
          out[k].end = static_cast<int>(p);
        }
      }
    }
    // Closing tags, processing instructions, comments and CDATA open no
    // element, and a name cannot begin with its own end.
    if (!opening || kind == '/' || kind == '?' || kind == '!' || endsQualifiedName(kind)) {
      p = nextByteFrom(s, q, size, '<');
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
          gtAt = nextByteFrom(s, nameEnd, size, '>');
          gtKnown = true;
        }
        if (gtAt >= end) break;
        o.q = q;
        o.nameEnd = nameEnd;
        o.gt = gtAt;
        o.pending = true;
        ++pending;
        pendingLengths |= lengthBit(nameEnd - q);
        pendingFirst[static_cast<unsigned char>(s[q])] = true;
        break;
      }
    }
    // The next "<" that can name another local name or begin a closing tag.
    size_t next = q;
    if (colonInside) next = std::max(next, runColon);
    if (nameEnd > longest + 1) next = std::max(next, std::min(nameEnd - longest - 1, nameEnd));
    p = nextByteFrom(s, next, size, '<');
  }
}

// Every occurrence of `marker` taken out, as a replace from the left does.
// Candidates are found by one byte of the marker (`anchor` its place in it,
// the byte markup uses least) and compared in place: markup dense with that
// byte costs a look at each, never a library call each.
void eraseMarker(std::string& text, const char* marker, size_t anchor) {
  const size_t m = std::strlen(marker);
  const size_t n = text.size();
  if (n < m) return;
  char* s = &text[0];
  // Without the marker's first byte there is nothing to look at closer.
  if (anchor != 0 && !std::memchr(s, marker[0], n)) return;
  const auto candidate = [&](size_t from) {
    const size_t at = nextByteFrom(s, from + anchor, n - m + 1 + anchor, marker[anchor]);
    return at - anchor;
  };
  size_t w = 0;
  size_t kept = 0;  // the input from here on is not yet written
  for (size_t i = candidate(0); i + m <= n; i = candidate(i)) {
    size_t k = 0;
    while (k < m && s[i + k] == marker[k]) ++k;
    if (k < m) {
      ++i;
      continue;
    }
    if (i > kept) std::memmove(s + w, s + kept, i - kept);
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
  eraseMarker(text, "<![CDATA[", 1);
  eraseMarker(text, "]]>", 2);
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
  keepShowableAlertTexts(alert);
  out = std::move(alert);
  return true;
}
