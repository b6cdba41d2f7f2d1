// The one-walk word finder against String::indexOf, the search per word it
// replaces: every place, and the first at or after every position.
#include "sources/word_places.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

struct WordSet {
  const char* name;
  std::vector<const char*> words;
  bool foldCase;
  std::string alphabet;  // of the texts tried
};

String lowerCase(const String& text) {
  String lower = text;
  lower.toLowerCase();
  return lower;
}

TEST(WordPlaces, EveryPlaceIsWhereASearchPerWordFindsIt) {
  const std::vector<WordSet> sets = {
      // Words sharing first bytes, one inside another, one overlapping itself.
      {"markup", {"<td", "</td>", "<tr", "</tr>", "<table", "</table>", "<t", "aa", "aaa"}, false, "<>/tdrabl a"},
      {"a word twice, and one byte", {"ab", "ab", "b", "ba"}, false, "ab"},
      {"any letter case", {"reflector", "reflectorlogic", "tg default", "not connected", "connected"}, true,
       "ReFlEcTorLogicNnTtGgdDeEfaul c"},
      {"letters as written", {"Reflector", "Mode:", "Dashboard "}, false, "RrEeflctoMd:Dashbr "},
      // Words of every length a compare takes in chunks (2 to 18 bytes), on
      // a pair with several third bytes, and with bytes next to the letters
      // ("@", "[", "`", "{") that differ from one only in the case bit.
      {"lengths and case bits",
       {"li", "lis", "line", "listening ", "offline", "abcdefgh", "abcdefghi", "disabled-mode-cell", "@a[", "`a{",
        "x@a[b", "x`a{b", "ab@@[[``{{", ">mode</th>", "rx "},
       true, "LlIiSsNnEeTtGg OoFf>[{@`AaBbCcDdHh-mM/<rRxX"},
      {"lengths and case bits, as written", {"li", "lis", "Line", "abcdefgh", "abcdeFghi", "@A[", "`a{", "x@A[b", "ab@@[[``{{"}, false,
       "LlIiSsNnEe@`[{AaBbCcDdEeFfGgHh"},
  };
  std::mt19937 random(66);
  for (const WordSet& set : sets) {
    SCOPED_TRACE(set.name);
    WordPlaces places(set.words.data(), set.words.size(), set.foldCase);
    for (int round = 0; round < 300; ++round) {
      std::string text;
      const size_t length = random() % 80;
      for (size_t i = 0; i < length; ++i) text += set.alphabet[random() % set.alphabet.size()];
      // Words planted whole, so that every word is found now and then; every
      // other time with bytes flipped in the case bit, so that a letter shows
      // in the other case and "@", "[" as "`", "{".
      if (round % 3 == 0 && !text.empty()) {
        std::string planted = set.words[random() % set.words.size()];
        for (char& c : planted) {
          if (round % 2 == 0 && random() % 2 == 0) c = static_cast<char>(c ^ 0x20);
        }
        text.insert(random() % text.size(), planted);
      }
      const String haystack(text);
      places.scan(haystack);
      const String searched = set.foldCase ? lowerCase(haystack) : haystack;
      // The walk without keeping: every place once, by where it starts, the
      // shorter word first; a word given twice as its first.
      std::vector<std::pair<int, int>> walked, expected;
      places.run(text.data(), text.size(), [&](int w, size_t at) {
        walked.push_back({static_cast<int>(at), w});
        return false;
      });
      for (size_t w = 0; w < set.words.size(); ++w) {
        size_t first = 0;
        while (strcmp(set.words[first], set.words[w]) != 0) ++first;
        if (first != w) continue;
        for (int at : places.places(static_cast<int>(w))) expected.push_back({at, static_cast<int>(w)});
      }
      std::sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : strlen(set.words[a.second]) < strlen(set.words[b.second]);
      });
      EXPECT_EQ(walked, expected) << text;
      for (size_t w = 0; w < set.words.size(); ++w) {
        const String word = set.foldCase ? lowerCase(set.words[w]) : String(set.words[w]);
        std::vector<int> every;
        for (int at = searched.indexOf(word); at >= 0; at = searched.indexOf(word, at + 1)) every.push_back(at);
        EXPECT_EQ(places.places(static_cast<int>(w)), every) << text << " / " << set.words[w];
        EXPECT_EQ(places.length(static_cast<int>(w)), static_cast<int>(word.length()));
        // Asked forward, backward and at random, as readers do.
        for (int pos = -1; pos <= static_cast<int>(text.size()) + 1; ++pos) {
          EXPECT_EQ(places.from(static_cast<int>(w), pos), searched.indexOf(word, pos)) << text << " @" << pos;
        }
        for (int pos = static_cast<int>(text.size()); pos >= 0; pos -= 3) {
          EXPECT_EQ(places.from(static_cast<int>(w), pos), searched.indexOf(word, pos)) << text << " @" << pos;
        }
        const int pos = static_cast<int>(random() % (text.size() + 1));
        EXPECT_EQ(places.from(static_cast<int>(w), pos), searched.indexOf(word, pos)) << text << " @" << pos;
      }
    }
  }
}

TEST(WordPlaces, AWalkEndsWhereItsReaderSaysSo) {
  const WordPlaces places({"<td", "x"});
  const std::string text = "<td>x<td>x";
  std::vector<size_t> seen;
  places.run(text.data(), text.size(), [&](int, size_t at) {
    seen.push_back(at);
    return at == 4;
  });
  EXPECT_EQ(seen, (std::vector<size_t>{0, 4}));
}

TEST(WordPlaces, AWordNoLongerWantedIsPassedOver) {
  const WordPlaces places({"<td", "</td>", "off", "x"}, true);
  const std::string text = "<TD>x</td><td>OFF x</TD>off";
  // "<td" only at its first place, "x" never; the walk ends once no word is wanted.
  uint64_t wanted = 0b0111;
  std::vector<std::pair<int, size_t>> seen;
  places.run(text.data(), text.size(), wanted, [&](int w, size_t at) {
    seen.push_back({w, at});
    if (w == 0) wanted &= ~uint64_t{1};
    if (w == 1 && at > 10) wanted &= ~uint64_t{2};
    if (w == 2) wanted &= ~uint64_t{4};
    return false;
  });
  EXPECT_EQ(seen, (std::vector<std::pair<int, size_t>>{{0, 0}, {1, 5}, {2, 14}, {1, 19}}));
  EXPECT_EQ(wanted, 0u);
}

TEST(WordPlaces, ALaterScanForgetsTheEarlierText) {
  WordPlaces places({"<td", "x"});
  places.scan("<td><td>x");
  EXPECT_EQ(places.places(0), (std::vector<int>{0, 4}));
  places.scan("abc");
  EXPECT_FALSE(places.found(0));
  EXPECT_EQ(places.from(1, 0), -1);
  places.scan("x");
  EXPECT_EQ(places.first(1), 0);
  WordPlaces none({""});
  none.scan("abc");
  EXPECT_FALSE(none.found(0));
}

}  // namespace
