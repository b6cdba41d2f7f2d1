/*
 * Checks the host String class: number formatting and parsing held to the board's ranges,
 * searching, substring bounds, editing, value moves and appends, and how GoogleTest prints a
 * String. gtest-spi.h supplies EXPECT_NONFATAL_FAILURE, which checks the text of an expected
 * failure.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <Arduino.h>

#include <string>

namespace {

// Worked case: String(2.5, -1) has its decimals raised to 2 and prints "2.50". fromSigned(-1, 16)
// shows all 64 bits set as sixteen F's, while base 2 falls back to decimal, "-5".
TEST(StringNumbers, FormatsIntegersAndFloats) {
  struct Case {
    String actual;
    const char* expected;
  };
  const Case cases[] = {
      {String(3.14159f, 2), "3.14"},
      {String(2.5, -1), "2.50"},           // negative decimals become 2
      {String(1.0, 12), "1.000000000"},    // more than 9 become 9
      {String(-0.5, 0), "-0"},
      {String(255, 10), "255"},
      {String(-17), "-17"},
      {String::fromUnsigned(255, 16), "FF"},
      {String::fromSigned(-1, 16), "FFFFFFFFFFFFFFFF"},
      {String::fromSigned(-5, 2), "-5"},   // only base 16 differs from decimal
      {String(4000000000UL), "4000000000"},
      {String(static_cast<unsigned char>(7)), "7"},
      {String('x'), "x"},
      {String(1e300, 2).substring(0, 5), "10000"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.expected;
  // 1e300 with 2 decimals would need over 300 characters; only the first 63 are kept.
  EXPECT_EQ(String(1e300, 2).length(), 63u) << "long numbers are cut to 63 characters";
  // A char constructor keeps even a NUL byte as one character, unlike building from a C string.
  EXPECT_EQ(String('\0').length(), 1u);
}

// Leading blanks and a sign are skipped, and reading stops at the first non-digit ("12abc" gives
// 12, "3.9" gives 3). A value outside the 32-bit range gives 0 rather than a clamped value:
// "2147483648" gives 0, while "-2147483648" is kept.
TEST(StringNumbers, ToIntKeepsTheBoardRange) {
  struct Case {
    const char* text;
    long expected;
  };
  const Case cases[] = {
      {"  -42x", -42},       {"x42", 0},           {"12abc", 12},
      {"2147483647", 2147483647L}, {"2147483648", 0}, {"-2147483648", -2147483647L - 1},
      {"-2147483649", 0},    {"12345678901", 0},   {"99999999999999999999", 0},
      {"", 0},               {"null", 0},          {"+7", 7},
      {"3.9", 3},            {"\t\n 5", 5},
  };
  for (const Case& c : cases) EXPECT_EQ(String(c.text).toInt(), c.expected) << c.text;
}

TEST(StringNumbers, ToFloat) {
  EXPECT_FLOAT_EQ(String("  1.5e2xyz").toFloat(), 150.0f);
  EXPECT_FLOAT_EQ(String("-0.25").toFloat(), -0.25f);
  EXPECT_EQ(String("abc").toFloat(), 0.0f);
  // A finite text too big for a float gives 0, yet the words "inf" and "nan" still parse.
  EXPECT_EQ(String("1e99").toFloat(), 0.0f) << "out of float range";
  EXPECT_TRUE(std::isinf(String("inf").toFloat()));
  EXPECT_TRUE(std::isnan(String("nan").toFloat()));
}

// An empty needle is found at the start position while that is at most the length (3 for "abc")
// and not past it (4). A negative start counts as 0. lastIndexOf with a start of 7 only takes
// matches that begin at or before 7, and a negative start searches everything.
TEST(StringSearch, IndexOfAndLastIndexOf) {
  const String abc("abc");
  const String text("one two one two");
  EXPECT_EQ(abc.indexOf(""), 0);
  EXPECT_EQ(abc.indexOf("", 3), 3);
  EXPECT_EQ(abc.indexOf("", 4), -1);
  EXPECT_EQ(abc.indexOf('c', -7), 2);
  EXPECT_EQ(abc.indexOf('a', 3), -1);
  EXPECT_EQ(abc.lastIndexOf('z'), -1);
  EXPECT_EQ(abc.indexOf(static_cast<const char*>(nullptr)), -1);
  EXPECT_EQ(text.indexOf("two"), 4);
  EXPECT_EQ(text.indexOf("two", 5), 12);
  EXPECT_EQ(text.indexOf(String("one"), -3), 0);
  EXPECT_EQ(text.indexOf("two", 99), -1);
  EXPECT_EQ(text.lastIndexOf("one"), 8);
  EXPECT_EQ(text.lastIndexOf("one", 7), 0);
  EXPECT_EQ(text.lastIndexOf("one", -1), 8);
  EXPECT_EQ(text.lastIndexOf('o'), 14);
}

// A null pointer is not simply an empty string here: startsWith("") is true but
// startsWith(nullptr) is false. For ==, a null compares equal only to an empty String.
TEST(StringSearch, PrefixSuffixAndComparison) {
  const String s("Pi-Star");
  EXPECT_TRUE(s.startsWith("Pi"));
  EXPECT_TRUE(s.startsWith(""));
  EXPECT_FALSE(s.startsWith(static_cast<const char*>(nullptr)));
  EXPECT_FALSE(s.startsWith("Pi-Star!"));
  EXPECT_TRUE(s.endsWith(String("Star")));
  EXPECT_FALSE(s.endsWith(static_cast<const char*>(nullptr)));
  EXPECT_TRUE(s.equalsIgnoreCase("pi-STAR"));
  EXPECT_FALSE(s.equalsIgnoreCase("pi-STA"));
  EXPECT_LT(String("ab").compareTo("abc"), 0);
  // 0xC3 is above 'z' (0x7A) only when bytes are compared as unsigned.
  EXPECT_GT(String("\xC3").compareTo("z"), 0) << "bytes compare as unsigned";
  EXPECT_EQ(String("x").compareTo("x"), 0);
  EXPECT_TRUE(String(static_cast<const char*>(nullptr)) == "");
  EXPECT_FALSE(String("a") == static_cast<const char*>(nullptr));
  EXPECT_TRUE(String("") == static_cast<const char*>(nullptr));
}

TEST(StringSubstring, Bounds) {
  struct Case {
    int from;
    int to;
    const char* expected;
  };
  // A start past the end gives empty; a negative start is raised to 0, so -3..2 gives "ab"; an end
  // past the length stops at the length.
  const Case cases[] = {
      {2, 1, ""}, {-3, 2, "ab"}, {5, 9, ""}, {0, 99, "abc"}, {1, 1, ""}, {3, 3, ""}, {1, 3, "bc"},
  };
  const String abc("abc");
  for (const Case& c : cases) {
    EXPECT_EQ(abc.substring(c.from, c.to), c.expected) << c.from << ".." << c.to;
  }
  EXPECT_EQ(abc.substring(5), "");
  EXPECT_EQ(abc.substring(1), "bc");
}

// After each replacement the scan goes on past the inserted text. So "a" to "aa" on "aa" gives
// "aaaa" and stops, and "aa" to "b" on "aaa" gives "ba" because matches do not overlap.
TEST(StringEdit, ReplaceNeverRescansInsertedText) {
  struct Case {
    const char* text;
    const char* find;
    const char* replacement;
    const char* expected;
  };
  const Case cases[] = {
      {"aa", "a", "aa", "aaaa"},
      {"aaa", "aa", "b", "ba"},           // matches do not overlap
      {"abc", "", "x", "abc"},            // empty find changes nothing
      {"a&b&c", "&", "&amp;", "a&amp;b&amp;c"},
      {"xyz", "q", "r", "xyz"},
      {"abab", "ab", "", ""},
      {"<<", "<", "&lt;", "&lt;&lt;"},
  };
  for (const Case& c : cases) {
    String s(c.text);
    s.replace(c.find, c.replacement);
    EXPECT_EQ(s, c.expected) << c.text << " / " << c.find;
  }
}

// Only space, tab, CR and LF are trimmed; \v and \f stay at either end.
TEST(StringEdit, TrimRemovesOnlyFourBlankBytes) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"  a b \t\r\n", "a b"}, {"\vx\v", "\vx\v"}, {" \t\r\n", ""}, {"", ""}, {"\fy ", "\fy"},
  };
  for (const Case& c : cases) {
    String s(c.text);
    s.trim();
    EXPECT_EQ(s, c.expected);
  }
}

TEST(StringEdit, CaseRemoveAndSetChar) {
  String s("Grüße dl1abc");
  // Only ASCII letters change case; the UTF-8 bytes of ü and ß are left as they are.
  s.toUpperCase();
  EXPECT_EQ(s, "GRüßE DL1ABC") << "UTF-8 bytes stay as they are";
  s.toLowerCase();
  EXPECT_EQ(s, "grüße dl1abc");

  String r("abcdef");
  r.remove(4);
  EXPECT_EQ(r, "abcd");
  // A start past the end (9) or below zero (-1) removes nothing.
  r.remove(9);
  r.remove(-1);
  EXPECT_EQ(r, "abcd");
  r.remove(1, 2);
  EXPECT_EQ(r, "ad");
  // A count that runs past the end removes up to the end; a count of 0 removes nothing.
  r.remove(1, 50);
  EXPECT_EQ(r, "a");
  r.remove(0, 0);
  EXPECT_EQ(r, "a");
  r.setCharAt(0, 'z');
  // An index past the end is ignored and does not grow the String.
  r.setCharAt(5, 'q');
  EXPECT_EQ(r, "z");
}

TEST(StringValue, MoveCopyAppendAndAccess) {
  String a("abc");
  String b(std::move(a));
  EXPECT_EQ(b, "abc");
  EXPECT_EQ(a.length(), 0u) << "a moved-from String is empty";
  String c;
  c = std::move(b);
  EXPECT_EQ(b.length(), 0u);

  String s;
  s += "x";
  // Appending a null pointer adds nothing; appending 12 adds its decimal text.
  s += static_cast<const char*>(nullptr);
  s += 'y';
  s += String("z");
  s += 12;
  EXPECT_EQ(s, "xyz12");
  EXPECT_EQ(String("a") + "b" + 'c' + String("d"), "abcd");
  EXPECT_EQ("pre" + String("fix"), "prefix");

  // Both an index past the end and a negative index read as '\0'.
  EXPECT_EQ(s.charAt(99), '\0');
  EXPECT_EQ(s[-1], '\0');
  EXPECT_EQ(s[static_cast<size_t>(1)], 'y');
  EXPECT_EQ(std::string(s), "xyz12");

  char buf[4];
  // At most size - 1 characters are copied, then a terminator, so a buffer of 4 keeps "hel".
  String("hello").toCharArray(buf, sizeof buf);
  EXPECT_STREQ(buf, "hel");
  String("hi").toCharArray(nullptr, 4);  // no crash
}

// A failed comparison names the texts, escaped as GoogleTest escapes a
// std::string, instead of the bytes of the object.
TEST(StringValue, FailuresPrintItAsQuotedText) {
  struct Case {
    String text;
    const char* printed;
  };
  const Case cases[] = {
      {"K1ABC", "\"K1ABC\""},
      {"", "\"\""},
      {"say \"hi\"\r\n", "\"say \\\"hi\\\"\\r\\n\""},
      {String('\0'), "\"\\0\""},
      {"\x01\x7F", "\"\\x1\\x7F\""},
  };
  for (const Case& c : cases) EXPECT_EQ(testing::PrintToString(c.text), c.printed) << c.printed;
  // The failure message must contain the other value in quotes, "DL1ABD", which shows the String
  // is printed as text rather than as raw bytes.
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(String("DL1ABC"), String("DL1ABD")), "\"DL1ABD\"");
}

}  // namespace
