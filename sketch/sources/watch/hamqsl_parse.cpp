#include "hamqsl_parse.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sources/html_text.h"
#include "state/text_helpers.h"

namespace {

String decoded(const String& text) { return trimSafe(htmlDecodeBasic(text)); }

bool holdsDigit(const String& text) {
  for (char c : text.str()) {
    if (c >= '0' && c <= '9') return true;
  }
  return false;
}

bool endsTagName(char c) { return c == '>' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }


// What one element gave: found, with its content range and its end.
struct ElementText {
  bool found = false;
  size_t contentStart = 0;
  size_t contentEnd = 0;  // where its closing tag begins
  size_t end = 0;         // just past its closing tag
};

String textOf(const std::string& xml, const ElementText& e) {
  if (!e.found) return "";
  return decoded(String(xml.substr(e.contentStart, e.contentEnd - e.contentStart)));
}

// Where an attribute's quoted value lies in the opening tag s[open, tagEnd]:
// the first "attr=" of the tag, then a quote, up to the same quote again.
bool attrRange(const std::string& xml, size_t open, size_t tagEnd, const char* attr, size_t& begin, size_t& end) {
  const char* s = xml.data();
  const size_t length = std::strlen(attr);
  const size_t stop = tagEnd + 1;
  for (size_t at = open; at + length + 1 <= stop; ++at) {
    at = nextByteFrom(s, at, stop, attr[0]);
    if (at + length + 1 > stop) break;
    if (std::memcmp(s + at, attr, length) != 0 || s[at + length] != '=') continue;
    const size_t quoteAt = at + length + 1;
    const char quote = quoteAt < stop ? s[quoteAt] : '\0';
    if (quote != '"' && quote != '\'') return false;
    end = nextByteFrom(s, quoteAt + 1, stop, quote);
    begin = quoteAt + 1;
    return end < stop;
  }
  return false;
}

// An attribute's value, as hamqslXmlAttrValue reads it.
String attrIn(const std::string& xml, size_t open, size_t tagEnd, const char* attr) {
  size_t begin = 0;
  size_t end = 0;
  if (!attrRange(xml, open, tagEnd, attr, begin, end)) return "";
  return decoded(String(xml.substr(begin, end - begin)));
}

// An attribute's value as it lies in a tag, for comparing with plain words.
struct AttrValue {
  bool found = false;
  size_t begin = 0;
  size_t end = 0;
  bool plain = false;  // no entity and no blank at its ends: it reads as it lies
  String read;         // otherwise as hamqslXmlAttrValue reads it
};

AttrValue attrValue(const std::string& xml, size_t open, size_t tagEnd, const char* attr) {
  AttrValue v;
  if (!attrRange(xml, open, tagEnd, attr, v.begin, v.end)) return v;
  v.found = true;
  const char* s = xml.data();
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  v.plain = v.end > v.begin && !blank(s[v.begin]) && !blank(s[v.end - 1]) &&
            !std::memchr(s + v.begin, '&', v.end - v.begin);
  if (!v.plain) v.read = decoded(String(xml.substr(v.begin, v.end - v.begin)));
  return v;
}

// Whether the value reads as `want`, a plain word `length` bytes long.
bool valueIs(const std::string& xml, const AttrValue& v, const char* want, size_t length) {
  if (!v.found) return length == 0;
  if (!v.plain) return v.read == want;
  if (v.end - v.begin != length) return false;
  const char* s = xml.data() + v.begin;
  for (size_t i = 0; i < length; ++i) {
    if (s[i] != want[i]) return false;
  }
  return true;
}

// One group's condition by day or by night, as hamqslBandConditionValue finds it.
struct BandQuery {
  BandQuery() = default;
  BandQuery(const char* n, const char* t)
      : name(n), time(t), nameLength(std::strlen(n)), timeLength(std::strlen(t)) {}
  const char* name = "";
  const char* time = "";
  size_t nameLength = 0;
  size_t timeLength = 0;
  bool decided = false;
  String value;
};

bool textAt(const char* s, size_t n, size_t p, const char* text) {
  const size_t length = std::strlen(text);
  return n - p >= length && std::memcmp(s + p, text, length) == 0;
}

// Elements read as a search would read them one after another: "<name", the
// next ">", the first "</name>" after it, then the next "<name" past that.
// Fed each "<" of a walk in turn; a missing ">" or closing tag ends it.
struct ElementRun {
  const char* open;   // "<name"
  const char* close;  // "</name>"
  bool done = false;
  size_t tag = std::string::npos;  // the "<" of the element under way
  size_t gt = 0;                   // its ">"
  size_t from = 0;                 // where the next one may begin

  ElementRun(const char* o, const char* c, bool finished) : open(o), close(c), done(finished) {}

  // True when an element closes at the "<" at p; its tag, ">" and content
  // are then at tag, gt and [gt + 1, p). nextGt(at) gives the first ">" at or after at.
  template <typename NextGt>
  bool step(const char* s, size_t n, size_t p, NextGt& nextGt) {
    if (done) return false;
    const char kind = p + 1 < n ? s[p + 1] : '\0';
    if (tag == std::string::npos) {
      if (kind == open[1] && p >= from && textAt(s, n, p, open)) {
        tag = p;
        gt = nextGt(p);
        done = gt >= n;
      }
      return false;
    }
    return kind == '/' && p > gt && textAt(s, n, p, close);
  }

  // After an element closing at p: the next is searched past its closing tag.
  void next(size_t p) {
    tag = std::string::npos;
    from = p + std::strlen(close);
  }
};

// Everything a document is read for, from one walk over its "<". Each part
// answers as its own search through the whole document would:
// - each tag's first element: an opening "<tag" ends at ">", a blank, a tab,
//   CR, LF or the end of the text; its content runs from the next ">" to the
//   first "</tag>" after it (from `from` on);
// - the band elements: "<band", its ">", the "</band>" after it, the next
//   searched past that; each query takes the first whose name and time are
//   its own;
// - the phenomena in the same way, until `maxPhenomena` are taken;
// - whether "<solardata" stands anywhere.
struct DocumentWalk {
  const char* const* tags = nullptr;
  size_t tagCount = 0;
  size_t from = 0;
  ElementText* elements = nullptr;
  BandQuery* bands = nullptr;
  size_t bandCount = 0;
  HamqslVhfCondition* phenomena = nullptr;
  uint8_t* phenomenonCount = nullptr;
  uint8_t maxPhenomena = 0;
  bool solarData = false;

  void run(const std::string& xml);
};

void DocumentWalk::run(const std::string& xml) {
  const char* s = xml.data();
  const size_t n = xml.size();
  std::vector<size_t> lengths(tagCount);
  size_t longest = 0;
  for (size_t k = 0; k < tagCount; ++k) {
    elements[k] = ElementText();
    lengths[k] = std::strlen(tags[k]);
    longest = std::max(longest, lengths[k]);
  }
  // A name is compared only with the tags as long as it.
  std::vector<std::vector<size_t>> byLength(longest + 1);
  for (size_t k = 0; k < tagCount; ++k) byLength[lengths[k]].push_back(k);
  bool firstOfTag[256] = {};  // the bytes a tag name begins with
  for (size_t k = 0; k < tagCount; ++k) firstOfTag[static_cast<unsigned char>(tags[k][0])] = true;
  std::vector<bool> decided(tagCount, false);
  std::vector<size_t> gt(tagCount, 0);
  size_t undecided = tagCount;
  size_t pending = 0;
  size_t bandsOpen = bandCount;  // queries not yet answered
  ElementRun bandRun("<band", "</band>", bandCount == 0);
  ElementRun phenomenonRun("<phenomenon", "</phenomenon>", !phenomena || *phenomenonCount >= maxPhenomena);
  // Ends shared by the "<" of one run of markup, each found once.
  size_t nameEnd = 0;  // the first end of a tag name at or after the last name's start
  bool nameKnown = false;
  ByteAhead nextGt(s, n, '>');
  for (size_t p = nextByteFrom(s, 0, n, '<'); p < n; p = nextByteFrom(s, p + 1, n, '<')) {
    // A "<" followed by "<" begins nothing read here: of a run only the last counts.
    p = byteRunEnd(s, p, n, '<') - 1;
    const char kind = p + 1 < n ? s[p + 1] : '\0';
    if (kind == 's' && !solarData) solarData = textAt(s, n, p, "<solardata");
    if (bandRun.step(s, n, p, nextGt)) {
      const AttrValue name = attrValue(xml, bandRun.tag, bandRun.gt, "name");
      const AttrValue time = attrValue(xml, bandRun.tag, bandRun.gt, "time");
      // Each query's words are compared once per element, and only while it waits.
      for (size_t q = 0; q < bandCount; ++q) {
        BandQuery& query = bands[q];
        if (query.decided || !valueIs(xml, time, query.time, query.timeLength) ||
            !valueIs(xml, name, query.name, query.nameLength))
          continue;
        query.decided = true;
        --bandsOpen;
        query.value = hamqslReportedValue(decoded(String(xml.substr(bandRun.gt + 1, p - bandRun.gt - 1))));
      }
      bandRun.next(p);
      bandRun.done = bandsOpen == 0;
    }
    if (phenomenonRun.step(s, n, p, nextGt)) {
      HamqslVhfCondition entry;
      entry.name = hamqslFriendlyVhfName(attrIn(xml, phenomenonRun.tag, phenomenonRun.gt, "name"));
      entry.location = attrIn(xml, phenomenonRun.tag, phenomenonRun.gt, "location");
      entry.condition =
          hamqslReportedValue(decoded(String(xml.substr(phenomenonRun.gt + 1, p - phenomenonRun.gt - 1))));
      if (entry.name.length() > 0 || entry.condition.length() > 0) phenomena[(*phenomenonCount)++] = entry;
      phenomenonRun.next(p);
      phenomenonRun.done = *phenomenonCount >= maxPhenomena;
    }
    if (p < from) continue;
    if (pending > 0 && kind == '/' && p + 2 < n && firstOfTag[static_cast<unsigned char>(s[p + 2])]) {
      // "</" + tag + ">": the name runs to the first ">".
      const size_t close = nextGt(p + 2);
      const size_t length = close - (p + 2);
      for (size_t k = 0; close < n && k < tagCount; ++k) {
        if (gt[k] == 0 || elements[k].found || p < gt[k] + 1 || lengths[k] != length ||
            std::memcmp(s + p + 2, tags[k], length) != 0)
          continue;
        elements[k].found = true;
        elements[k].contentStart = gt[k] + 1;
        elements[k].contentEnd = p;
        elements[k].end = close + 1;
        --pending;
      }
    }
    if (undecided == 0) continue;
    if (!nameKnown || nameEnd < p + 1) {
      for (nameEnd = p + 1; nameEnd < n && !endsTagName(s[nameEnd]); ++nameEnd) {
      }
      nameKnown = true;
    }
    const size_t length = nameEnd - (p + 1);
    if (length > longest) continue;
    for (const size_t k : byLength[length]) {
      if (decided[k] || std::memcmp(s + p + 1, tags[k], length) != 0) continue;
      decided[k] = true;
      --undecided;
      const size_t tagEnd = nextGt(p);
      if (tagEnd >= n) break;  // no ">": no text
      gt[k] = tagEnd;          // never 0: a "<" comes first
      ++pending;
      break;
    }
  }
}

}  // namespace

String hamqslXmlTagValue(const String& xml, const char* tag, int from, int* endOut) {
  ElementText e;
  DocumentWalk walk;
  walk.tags = &tag;
  walk.tagCount = 1;
  walk.from = static_cast<size_t>(from < 0 ? 0 : from);
  walk.elements = &e;
  walk.run(xml.str());
  if (!e.found) return "";
  if (endOut) *endOut = static_cast<int>(e.end);
  return textOf(xml.str(), e);
}

String hamqslXmlAttrValue(const String& openTag, const char* attr) {
  if (openTag.length() == 0) return "";
  return attrIn(openTag.str(), 0, openTag.length() - 1, attr);
}

bool hamqslBandConditionValue(const String& xml, const char* bandName, const char* dayNight, String& out) {
  BandQuery query(bandName, dayNight);
  DocumentWalk walk;
  walk.bands = &query;
  walk.bandCount = 1;
  walk.run(xml.str());
  if (!query.decided) return false;
  out = query.value;
  return out.length() > 0;
}

String hamqslFriendlyVhfName(const String& name) {
  const String trimmed = trimSafe(name);
  if (trimmed == "vhf-aurora") return "VHF Aurora";
  if (trimmed == "2m-Es") return "2m Es";
  if (trimmed == "4m-Es") return "4m Es";
  return trimmed;
}

String hamqslReportedValue(const String& value) {
  const String trimmed = trimSafe(value);
  if (trimmed.equalsIgnoreCase("No Report") || trimmed.equalsIgnoreCase("NoRpt")) return "";
  return trimmed;
}

bool parseHamqslDocument(const String& payload, HamqslState& out) {
  const std::string& xml = payload.str();
  static const char* const kTags[] = {"updated",  "solarflux",     "aindex",      "kindexnt",    "kindex",
                                      "xray",     "sunspots",      "solarwind",   "magneticfield", "geomagfield",
                                      "signalnoise", "aurora",     "latdegree",   "muf",         "fof2"};
  constexpr size_t kCount = sizeof(kTags) / sizeof(kTags[0]);
  ElementText found[kCount];
  BandQuery bands[HAMQSL_HF_BAND_MAX * 2];
  for (size_t g = 0; g < HAMQSL_HF_BAND_MAX; ++g) {
    bands[2 * g] = BandQuery(HAMQSL_HF_BAND_NAMES[g], "day");
    bands[2 * g + 1] = BandQuery(HAMQSL_HF_BAND_NAMES[g], "night");
  }
  HamqslState fresh;
  DocumentWalk walk;
  walk.tags = kTags;
  walk.tagCount = kCount;
  walk.elements = found;
  walk.bands = bands;
  walk.bandCount = HAMQSL_HF_BAND_MAX * 2;
  walk.phenomena = fresh.vhfConditions;
  walk.phenomenonCount = &fresh.vhfConditionCount;
  walk.maxPhenomena = HAMQSL_VHF_CONDITION_MAX;
  walk.run(xml);
  // "<solardata" holds "<solar": the one search answers for both.
  if (!walk.solarData) return false;
  const auto element = [&](const char* tag) {
    for (size_t k = 0; k < kCount; ++k) {
      if (std::strcmp(kTags[k], tag) == 0) return hamqslReportedValue(textOf(xml, found[k]));
    }
    return String();
  };
  fresh.updated = element("updated");
  fresh.solarFlux = element("solarflux");
  fresh.aIndex = element("aindex");
  // The feed's own K index is often "No Report"; the planetary one stands in.
  const String kindexnt = element("kindexnt");
  fresh.kIndex = holdsDigit(kindexnt) ? kindexnt : element("kindex");
  fresh.xray = element("xray");
  fresh.sunspots = element("sunspots");
  fresh.solarWind = element("solarwind");
  fresh.magneticField = element("magneticfield");
  fresh.geomagField = element("geomagfield");
  fresh.signalNoise = element("signalnoise");
  fresh.aurora = element("aurora");
  fresh.auroraLatitude = element("latdegree");
  fresh.muf = element("muf");
  fresh.fof2 = element("fof2");
  for (size_t g = 0; g < HAMQSL_HF_BAND_MAX; ++g) {
    const String& day = bands[2 * g].value;
    const String& night = bands[2 * g + 1].value;
    if (day.length() == 0 && night.length() == 0) continue;
    HamqslBandCondition& band = fresh.hfBands[fresh.hfBandCount++];
    band.name = HAMQSL_HF_BAND_NAMES[g];
    band.day = day;
    band.night = night;
  }
  const bool usable = fresh.solarFlux.length() > 0 || fresh.sunspots.length() > 0 || fresh.aIndex.length() > 0 ||
                      fresh.kIndex.length() > 0 || fresh.hfBandCount > 0;
  if (!usable) return false;
  fresh.valid = true;
  out = fresh;
  return true;
}
