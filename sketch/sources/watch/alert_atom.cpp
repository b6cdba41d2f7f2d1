// The MeteoAlarm Atom feed: a small, tolerant XML reader. Elements are found
// by local name whatever their prefix, so the feed's CAP fields
// ("cap:severity") read like plain ones; attributes are never read.
#include <cstring>
#include <initializer_list>

#include "alert_parse.h"
#include "sources/html_text.h"
#include "state/heard_model.h"  // firstNonEmpty
#include "state/text_helpers.h"

namespace {

int findFrom(const std::string& text, char c, int from) {
  const size_t at = text.find(c, static_cast<size_t>(from));
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

bool sameLetters(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const char x = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] + 32) : a[i];
    const char y = (b[i] >= 'A' && b[i] <= 'Z') ? static_cast<char>(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

bool endsQualifiedName(char c) { return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

bool xmlFindElementRangeByLocalName(const std::string& xml, const char* localName, int from, int to,
                                    int& contentStart, int& contentEnd) {
  const int length = static_cast<int>(xml.size());
  if (to < 0 || to > length) to = length;
  if (from < 0) from = 0;
  if (from > length) return false;
  const size_t wanted = std::strlen(localName);
  // A "<" inside the name of the one before shares that name's end and its
  // last ":": each run is read once, however many "<" it holds.
  int runEnd = -1;
  int runColon = -1;
  for (int p = findFrom(xml, '<', from); p >= 0 && p < to; p = findFrom(xml, '<', p + 1)) {
    const int q = p + 1;
    if (q >= to) return false;
    const char kind = xml[q];
    // Closing tags, processing instructions, comments and CDATA open no element.
    if (kind == '/' || kind == '?' || kind == '!') continue;
    if (q >= runEnd) {
      runColon = -1;
      for (runEnd = q; runEnd < to && !endsQualifiedName(xml[runEnd]); ++runEnd) {
        if (xml[runEnd] == ':') runColon = runEnd;
      }
    }
    const int nameEnd = runEnd;
    if (nameEnd == q) continue;
    const int localStart = runColon >= q ? runColon + 1 : q;
    if (static_cast<size_t>(nameEnd - localStart) != wanted || !sameLetters(xml.data() + localStart, localName, wanted))
      continue;
    const int gt = findFrom(xml, '>', nameEnd);
    if (gt < 0 || gt >= to) return false;
    const std::string close = "</" + xml.substr(static_cast<size_t>(q), static_cast<size_t>(nameEnd - q)) + ">";
    const size_t e = xml.find(close, static_cast<size_t>(gt) + 1);
    if (e == std::string::npos || static_cast<int>(e) > to) return false;
    contentStart = gt + 1;
    contentEnd = static_cast<int>(e);
    return true;
  }
  return false;
}

String xmlDecodeBasicEntities(const String& text) {
  String out = text;
  if (out.indexOf('&') < 0) return out;
  // "&amp;" first: a doubly escaped entity ends as its character.
  static const char* const kPairs[][2] = {
      {"&amp;", "&"},          {"&lt;", "<"},           {"&gt;", ">"},           {"&quot;", "\""},
      {"&apos;", "'"},         {"&#228;", "\xC3\xA4"},  {"&#246;", "\xC3\xB6"},  {"&#252;", "\xC3\xBC"},
      {"&#196;", "\xC3\x84"},  {"&#214;", "\xC3\x96"},  {"&#220;", "\xC3\x9C"},  {"&#223;", "\xC3\x9F"},
  };
  for (const auto& pair : kPairs) out.replace(pair[0], pair[1]);
  return out;
}

String xmlCleanExtractedText(const String& text) {
  String out = text;
  out.replace("<![CDATA[", "");
  out.replace("]]>", "");
  out = stripHtmlTags(xmlDecodeBasicEntities(out));
  out.replace('\r', ' ');
  out.replace('\n', ' ');
  out.replace('\t', ' ');
  out = collapseBlankRuns(out);
  return trimSafe(out);
}

String xmlExtractFirstTextByLocalName(const std::string& xml, const char* localName, int from, int to) {
  int start = 0;
  int end = 0;
  if (!xmlFindElementRangeByLocalName(xml, localName, from, to, start, end)) return String();
  return xmlCleanExtractedText(String(xml.substr(static_cast<size_t>(start), static_cast<size_t>(end - start))));
}

String xmlExtractFirstNonEmptyByLocalNames(const std::string& xml, int from, int to, const char* const* names,
                                           int count) {
  for (int i = 0; i < count; ++i) {
    const String text = xmlExtractFirstTextByLocalName(xml, names[i], from, to);
    if (text.length() > 0) return text;
  }
  return String();
}

bool desktopParseMeteoAlarmAtomRaw(const String& body, ParsedAlert& out) {
  const std::string& xml = body.str();
  int from = 0;
  int to = 0;
  if (!xmlFindElementRangeByLocalName(xml, "entry", 0, -1, from, to)) return false;
  auto first = [&](std::initializer_list<const char*> names) {
    return xmlExtractFirstNonEmptyByLocalNames(xml, from, to, names.begin(), static_cast<int>(names.size()));
  };
  ParsedAlert alert;
  alert.id = first({"identifier", "id"});
  alert.title = first({"headline", "event", "title", "summary"});
  alert.severity = first({"severity", "awareness_level", "urgency", "certainty"});
  String detail;
  detail = joinAlertField(detail, "Area", first({"areaDesc"}));
  detail = joinAlertField(detail, "Event", first({"event"}));
  detail = joinAlertField(detail, "Description", first({"description"}));
  detail = joinAlertField(detail, "Instruction", first({"instruction"}));
  detail = joinAlertField(detail, "Urgency", first({"urgency"}));
  detail = joinAlertField(detail, "Certainty", first({"certainty"}));
  detail = joinAlertField(detail, "Effective", first({"effective", "onset"}));
  detail = joinAlertField(detail, "Expires", first({"expires"}));
  detail = joinAlertField(detail, "Sender", first({"senderName"}));
  detail = joinAlertField(detail, "Web", first({"web"}));
  // An entry without CAP fields still says something in its summary.
  if (detail.length() == 0) detail = first({"summary", "content"});
  // A title that only repeats the severity says nothing.
  if (alert.title.length() == 0 || alert.title == alert.severity) {
    alert.title = firstNonEmpty(first({"event"}), first({"headline"}), alert.title, "MeteoAlarm warning", "", "");
  }
  alert.detail = detail;
  out = alert;
  return true;
}
