#pragma once
// Text helpers for every reader of HTML pages and free text.

#include <Arduino.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Text outside tags with the basic entities decoded, line breaks and double
// blanks folded, trimmed; tags leave nothing behind ("<b>A</b><i>B</i>" is "AB").
String extractHtmlText(const String& html);
// The same of html[from, to), without copying that part out first.
String extractHtmlTextBetween(const String& html, size_t from, size_t to);
// Tags and white-space runs become single blanks between words, then the
// wider entity set is decoded.
String stripHtmlTags(const String& html);
// The basic entities decoded, line breaks and tabs as blanks, trimmed, blank
// runs folded.
String decodedFoldedText(const String& s);
// The same on a byte string, in place.
void decodeAndFoldInPlace(std::string& text);
// Every run of blanks as one blank, in one pass.
String collapseBlankRuns(const String& s);
// "&nbsp;", "&amp;", "&quot;", "&#39;", "&lt;", "&gt;"; not trimmed.
String htmlDecodeBasic(const String& s);
// The basic entities plus dashes, umlauts and sharp s (as UTF-8 letters) and
// the degree sign ("deg"); trimmed. Taken by value, so a text handed over is
// not copied.
String htmlEntityDecode(String value);
// Trimmed, the degree sign written "deg". Letters stay UTF-8: the display
// spells what its font lacks by one rule, so a reader never spells them itself.
String readableAsciiText(String value);
// An entity as written ("&" to ";", neither inside) and the text it stands for,
// never longer than the entity.
struct HtmlEntity {
  const char* written;
  const char* text;
};
// Every entity of the table replaced where a search from the left meets it, in
// one pass. That is what a replace per entity in table order gives as long as
// no replacement can begin or complete an entity of the table, as holds for
// every table here: "&amp;" always has a pass of its own, first.
String replaceHtmlEntities(const String& text, const HtmlEntity* table, size_t count);

// The same on a byte string, in place: no output is longer than its input, so
// a large text is rewritten where it lies instead of copied at each step.
void stripHtmlTagsInPlace(std::string& text);
void collapseBlankRunsInPlace(std::string& text);
void htmlEntityDecodeInPlace(std::string& text);
void replaceHtmlEntitiesInPlace(std::string& text, const HtmlEntity* table, size_t count);
template <size_t N>
void replaceHtmlEntitiesInPlace(std::string& text, const HtmlEntity (&table)[N]) {
  replaceHtmlEntitiesInPlace(text, table, N);
}
// A pass with `first`, then one with `then`, in one walk: an "&" the first
// makes (from "&amp;") may begin an entity of the second.
void replaceHtmlEntityPassesInPlace(std::string& text, const HtmlEntity* first, size_t firstCount,
                                    const HtmlEntity* then, size_t thenCount);
template <size_t N, size_t M>
void replaceHtmlEntityPassesInPlace(std::string& text, const HtmlEntity (&first)[N], const HtmlEntity (&then)[M]) {
  replaceHtmlEntityPassesInPlace(text, first, N, then, M);
}
// Blanks, tabs, CR and LF taken off both ends, as String::trim does.
void trimBlanksInPlace(std::string& text);

// The first c in s[from, end), or end. The next few bytes are looked at in
// turn before the library search, so text dense with c costs no call per byte.
size_t nextByteFrom(const char* s, size_t from, size_t end, char c);

// The first c at or after positions that only grow, in s[0, n): searched
// again only once the last one found lies behind, so a walk that asks at
// every byte of a run looks at each byte about once.
class ByteAhead {
 public:
  ByteAhead(const char* s, size_t n, char c) : s_(s), n_(n), c_(c) {}
  // n when there is none.
  size_t operator()(size_t from) {
    if (!known_ || at_ < from) {
      at_ = nextByteFrom(s_, from, n_, c_);
      known_ = true;
    }
    return at_;
  }

 private:
  const char* s_;
  size_t n_;
  char c_;
  size_t at_ = 0;
  bool known_ = false;
};

// A search for one text, made once and used at many places. Candidates are
// found by its first byte, the next few bytes looked at in turn before the
// library search, so markup dense with that byte costs no call per byte. It is
// linear whatever fills the text searched when its first byte stands nowhere
// else in it (as the "<" of a tag).
class TextFinder {
 public:
  // The text sought is not copied: it must outlive the finder.
  TextFinder(const char* text, size_t length);
  explicit TextFinder(const char* text);
  // Where it first stands in s at or after from; std::string::npos when nowhere.
  size_t in(const std::string& s, size_t from) const;

 private:
  const char* text_;
  size_t length_;
};

String uppercaseTrimmed(const String& value);
String targetDigitsOnly(const String& value);
// "007" gives "7", "000" gives "0".
String trimLeadingZeros(const String& value);
// "-" for an empty or not-a-number value; "%" dropped unless keepPercent;
// suffix appended when the value does not already end with it.
String prettyMetricValue(const String& value, const char* suffix = nullptr, bool keepPercent = false);
