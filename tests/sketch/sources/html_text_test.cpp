// The HTML and free-text helpers, as tables of input and expected output.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "sources/html_text.h"

namespace {

// One row of a table: the input text and the exact text the helper must return for it.
struct Case {
  std::string in;
  std::string want;
};

// Wraps each input in a `String`, calls the helper and compares its C string. `EXPECT_EQ` keeps
// the loop going after a miss, and the message names the helper and the input.
void expectAll(const char* name, const std::function<String(const String&)>& fn, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(std::string(fn(String(c.in)).c_str()), c.want) << name << "(\"" << c.in << "\")";
  }
}

// Tags vanish without leaving a blank, so "A" and "B" join. The six basic entities are decoded
// once, line breaks become blanks, runs collapse and the ends are trimmed. An unclosed "<" drops
// everything after it.
TEST(HtmlText, ExtractKeepsTextOutsideTagsFolded) {
  expectAll("extractHtmlText", extractHtmlText,
            {
                {"<b>A</b><i>B</i>", "AB"},
                {"<td style=\"x\">&nbsp;438.800 MHz&nbsp;</td>", "438.800 MHz"},
                {"\r\n    Listening\r\n  DMR\r\n", "Listening DMR"},
                {"a&amp;b &lt;c&gt; &quot;d&quot; &#39;e&#39;", "a&b <c> \"d\" 'e'"},
                {"&amp;nbsp;", "&nbsp;"},  // decoded once, not twice
                {"x     y", "x y"},
                {"<span>unclosed", "unclosed"},
                {"before<span", "before"},
                {"a > b", "a b"},  // a stray ">" is taken as a tag end
                {"", ""},
            });
}

// Unlike `extractHtmlText`, a tag leaves a blank between words. Umlauts and sharp s in both
// spellings become UTF-8, `&ndash;` becomes "-" and `&deg;` becomes "deg". "&amp;lt;" comes out as
// "<", so an escaped entity is decoded as well.
TEST(HtmlText, StripSeparatesWordsAndDecodesTheWiderSet) {
  expectAll("stripHtmlTags", stripHtmlTags,
            {
                {"<b>A</b><i>B</i>", "A B"},
                {"  <p>Hello</p>\r\n\t<p>World</p>  ", "Hello World"},
                {"K&ouml;ln &ndash; 5&deg;C", "K\xC3\xB6ln - 5degC"},
                {"&amp;lt;", "<"},
                {"&Auml;&AUML;&Uuml;&UUML;&Ouml;&OUML;&szlig;&SZLIG;",
                 "\xC3\x84\xC3\x84\xC3\x9C\xC3\x9C\xC3\x96\xC3\x96\xC3\x9F\xC3\x9F"},
                {"it&apos;s&nbsp;", "it's"},
                {"<br/>", ""},
                {"", ""},
            });
}

// `htmlDecodeBasic` knows only six entities and keeps the blanks at the ends; `htmlEntityDecode`
// trims and knows a wider set.
TEST(HtmlText, BasicAndWiderEntityDecoding) {
  expectAll("htmlDecodeBasic", htmlDecodeBasic,
            {
                {" &nbsp;x&nbsp; ", "  x  "},  // not trimmed
                {"&lt;b&gt;&amp;&quot;&#39;", "<b>&\"'"},
                {"&apos;&auml;", "&apos;&auml;"},
                {"&amp;lt;&&gt;&amp;&amp;", "<&>&&"},  // an "&" from "&amp;" begins an entity, once
                {"no entity", "no entity"},
                // An "&" that "&amp;" leaves begins an entity decoded after it, never one before it.
                {"&amp;lt;b&amp;gt;&amp;quot;&amp;#39;", "<b>\"'"},
                {"&amp;nbsp;&amp;amp;&amp;&lt;", "&nbsp;&amp;&<"},
                {"&&&;&#39&lt&;", "&&&;&#39&lt&;"},
            });
  expectAll("htmlEntityDecode", htmlEntityDecode,
            {
                {" &nbsp;x&nbsp; ", "x"},
                {"&mdash;&apos;&auml;&uuml;", "-'\xC3\xA4\xC3\xBC"},  // letters stay letters: the display spells them
                {"&Auml;&OUML;&szlig;&SZLIG; 5&deg;", "\xC3\x84\xC3\x96\xC3\x9F\xC3\x9F 5deg"},
                {"&amp;amp;", "&amp;"},  // one pass: "&amp;" is decoded first and once
                {"&&&&amp;deg;&&", "&&&deg&&"},
                {"&amp;nbsp;x&amp;auml;&amp;amp;lt;", "x\xC3\xA4&amp;lt;"},
                {"&unknown;", "&unknown;"},
            });
}

// Texts made of entity pieces, so that entities, half entities, escaped ones
// ("&amp;lt;") and runs of "&" come up often.
std::vector<std::string> entityPieceTexts() {
  // Pieces chosen so that whole, half and escaped entities, runs of "&", blanks, line breaks and
  // tag brackets meet often. Seed 66 gives the same 3000 texts on every run.
  static const char* const kPieces[] = {"&",    "amp;", "lt;", "gt;", "quot;", "#39;", "#160;", "nbsp;", "&amp;",
                                        "&lt;", "a",    ";",   " ",   "  ",    "\t",   "\r\n",  "<b>",   ">"};
  std::mt19937 random(66);
  // Hand-picked texts placed ahead of the random ones.
  std::vector<std::string> texts = {"", "&", "&&&&", "&amp;&amp;lt;", "&amp;amp;lt;", "&amp;#39;", "&amp;nbsp;"};
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    // Each random text holds 0 to 11 pieces.
    const int pieces = static_cast<int>(random() % 12);
    for (int p = 0; p < pieces; ++p) text += kPieces[random() % (sizeof(kPieces) / sizeof(kPieces[0]))];
    texts.push_back(text);
  }
  return texts;
}

// What replacing each entity in turn, one String::replace pass each, gives.
String replacedInTurn(String text, const char* const (*pairs)[2], size_t count) {
  // The reference: each pair is replaced across the whole text before the next pair starts. An "&"
  // left by "&amp;" can therefore begin a later pair's entity: with the basic order, "&amp;lt;"
  // becomes "&lt;" at the second pass and "<" at the fifth.
  for (size_t k = 0; k < count; ++k) text.replace(pairs[k][0], pairs[k][1]);
  return text;
}

// The one-walk decoders read every text as the pass per entity did, for both
// orders in use; the text readers as the chain of String steps they replace.
TEST(HtmlText, OneWalkDecodingReadsAsAPassPerEntity) {
  // Pair order that `htmlDecodeBasic` must match.
  static const char* const kBasic[][2] = {{"&nbsp;", " "}, {"&amp;", "&"}, {"&quot;", "\""},
                                          {"&#39;", "'"},  {"&lt;", "<"},  {"&gt;", ">"}};
  // The same six replacements in the cell order; `kCellFirst` and `kCellThen` split exactly these
  // pairs into two groups.
  static const char* const kCell[][2] = {{"&nbsp;", " "}, {"&#160;", " "}, {"&amp;", "&"},
                                         {"&lt;", "<"},   {"&gt;", ">"},   {"&quot;", "\""}};
  static const HtmlEntity kCellFirst[] = {{"&nbsp;", " "}, {"&#160;", " "}, {"&amp;", "&"}};
  static const HtmlEntity kCellThen[] = {{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}};
  for (const std::string& t : entityPieceTexts()) {
    const String text(t);
    std::string cell = t;
    // Decodes a `std::string` copy in place; the result must equal the six passes over the
    // `String`.
    replaceHtmlEntityPassesInPlace(cell, kCellFirst, kCellThen);
    EXPECT_EQ(String(cell), replacedInTurn(text, kCell, 6)) << t;
    const String basic = replacedInTurn(text, kBasic, 6);
    EXPECT_EQ(htmlDecodeBasic(text), basic) << t;

    // Reference for `decodedFoldedText`: basic decoding, then CR, LF and tab to blanks, trim, then
    // collapsing blank runs.
    String folded = basic;
    folded.replace('\n', ' ');
    folded.replace('\r', ' ');
    folded.replace('\t', ' ');
    folded.trim();
    EXPECT_EQ(decodedFoldedText(text), collapseBlankRuns(folded)) << t;

    std::string outside;
    bool inTag = false;
    // Reference tag stripping: "<" enters a tag and ">" leaves one, even a stray ">", and both are
    // dropped. Only tabs are not folded before the comparison with `extractHtmlText`.
    for (char c : t) {
      if (c == '<' || c == '>') {
        inTag = c == '<';
      } else if (!inTag) {
        outside += c;
      }
    }
    String extracted = htmlDecodeBasic(String(outside));
    extracted.replace('\n', ' ');
    extracted.replace('\r', ' ');
    extracted.trim();
    EXPECT_EQ(extractHtmlText(text), collapseBlankRuns(extracted)) << t;
  }
}

// UTF-8 letters stay as they are, the degree sign becomes "deg", and the ends are trimmed.
TEST(HtmlText, ReadableAsciiAndSmallTextHelpers) {
  expectAll("readableAsciiText", readableAsciiText,
            {
                {" M\xC3\xBCnchen ", "M\xC3\xBCnchen"},  // letters stay UTF-8: the display spells them
                {"\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F", "\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F"},
                {"21\xC2\xB0", "21deg"},
                {"caf\xC3\xA9", "caf\xC3\xA9"},
            });
  expectAll("uppercaseTrimmed", uppercaseTrimmed, {{"  tg 262 ", "TG 262"}, {"", ""}});
  // `targetDigitsOnly` keeps only the digits. `trimLeadingZeros` trims blanks and strips leading
  // zeros but leaves one "0", and leaves text that starts with a letter alone.
  expectAll("targetDigitsOnly", targetDigitsOnly, {{"TG 2620-1", "26201"}, {"XLX", ""}, {" 007 ", "007"}});
  expectAll("trimLeadingZeros", trimLeadingZeros,
            {{"0", "0"}, {"", ""}, {"000", "0"}, {"007", "7"}, {" 0100 ", "100"}, {"A01", "A01"}});
}

TEST(HtmlText, PrettyMetricValue) {
  struct MetricCase {
    const char* value;
    const char* suffix;
    bool keepPercent;
    const char* want;
  };
  // Empty, "NaN", "N/A" and "null" become "-". Every "%" is removed unless `keepPercent` is set
  // ("1%2%" gives "12"), then the suffix is added if the value lacks it, so " 45% " with "%" gives
  // "45%".
  const std::vector<MetricCase> cases = {
      {" 45% ", "%", false, "45%"},   {"NaN", nullptr, false, "-"},   {"1.2", " dB", false, "1.2 dB"},
      {"1.2 dB", " dB", false, "1.2 dB"}, {"", " dB", false, "-"},    {"N/A", "%", true, "-"},
      {"null", nullptr, false, "-"},  {"12%", nullptr, true, "12%"},  {"12%", "", false, "12"},
      {"1%2%", nullptr, false, "12"},
  };
  for (const MetricCase& c : cases) {
    EXPECT_EQ(prettyMetricValue(c.value, c.suffix, c.keepPercent), c.want)
        << c.value << " / " << (c.suffix ? c.suffix : "(none)") << " / " << c.keepPercent;
  }
  // With the default arguments a plain number comes back unchanged.
  EXPECT_EQ(prettyMetricValue("7"), "7");
}

}  // namespace
