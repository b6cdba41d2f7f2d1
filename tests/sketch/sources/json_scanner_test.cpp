#include "sources/json_scanner.h"

#include <gtest/gtest.h>

#include <string>

#include "dashboard_server.h"
#include "sources/heard_parse.h"
#include "state/heard_model.h"

namespace {

// Scalar reads: the value read for a key, or no value at all.
struct ValueCase {
  // A trace label, the text, the key, and whether a value is expected; `value` is checked only
  // when `found` is true.
  const char* what;
  std::string json;
  const char* key;
  bool found;
  std::string value;
};

TEST(JsonScannerTest, ReadsScalarValuesOfKeys) {
  const ValueCase cases[] = {
      {"first hit at any depth wins", R"({"a":{"b":1},"b":2})", "b", true, "1"},
      {"a string equal to the key is no key", R"({"x":"b","c":"y"})", "b", false, ""},
      {"a string equal to the key, nothing after", R"({"x":"b"})", "b", false, ""},
      {"a string equal to the key before the key", R"({"label":"rssi","rssi":"-70"})", "rssi",
       true, "-70"},
      {"a string equal to the key in an array", R"({"list":["name"],"call":"DL1ABC"})", "name",
       false, ""},
      {"blanks and line breaks before the colon", "{\"name\" \t\r\n: \"Ann\"}", "name", true, "Ann"},
      {"line breaks after the colon", "{\"a\":\r\n  true}", "a", true, "true"},
      {"escapes", R"({"s":"q\"s\/b\\n\nt\tu"})", "s", true, "q\"s/b\\n\nt\tu"},
      {"control escapes", R"({"s":"\b\f\r"})", "s", true, "\b\f\r"},
      {"unknown escape gives the character", R"({"s":"a\qb"})", "s", true, "aqb"},
      {"\\u escape is its character in UTF-8", R"({"s":"caf\u00e9!"})", "s", true, "caf\xC3\xA9!"},
      {"escaped surrogate pair is one character", R"({"s":"\ud83d\ude00"})", "s", true,
       "\xF0\x9F\x98\x80"},
      {"short \\u at the end skips nothing", R"({"s":"\u1"})", "s", true, "?1"},
      {"bytes above 127 unchanged", "{\"s\":\"M\xc3\xbcnchen\"}", "s", true, "M\xc3\xbcnchen"},
      {"empty string", R"({"name":""})", "name", true, ""},
      {"null comes as its text", R"({"name":null})", "name", true, "null"},
      {"number before blanks and comma", R"({"n":12   ,"m":1})", "n", true, "12"},
      {"bare text with a blank inside", R"({"n":12 34,"m":1})", "n", true, "12 34"},
      {"bare value at the end of the text", R"({"n":7)", "n", true, "7"},
      {"bare value ends at a line break", "{\"n\":-85\r\n}", "n", true, "-85"},
      {"empty bare value", R"({"n":,"m":1})", "n", false, ""},
      {"array value is not a scalar", R"({"a":[1,2]})", "a", false, ""},
      {"object value is not a scalar", R"({"a":{"b":1}})", "a", false, ""},
      {"first of two occurrences", R"({"data":5,"data":[1]})", "data", true, "5"},
      {"unterminated string", R"({"s":"abc)", "s", false, ""},
      {"key at the very end", R"({"a")", "a", false, ""},
      {"key and colon at the very end", R"({"a":)", "a", false, ""},
      {"missing key", R"({"a":1})", "b", false, ""},
      {"case matters", R"({"TS":"1"})", "ts", false, ""},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Preset so that a read returning true without writing would show.
    String out = "before";
    EXPECT_EQ(desktopDataJsonGetValue(c.json, c.key, out), c.found);
    if (c.found) {
      EXPECT_EQ(out.str(), c.value);
    }
    // `desktopJsonHasKeyRaw` must agree with `desktopDataJsonFindValue` returning a position other
    // than `JSON_NO_POS`.
    EXPECT_EQ(desktopJsonHasKeyRaw(c.json, c.key),
              desktopDataJsonFindValue(c.json, c.key, 0) != JSON_NO_POS);
    // The one-walk index reads the same, beside keys the text does not hold.
    DesktopJsonKeys index({"zz", c.key, "other"});
    // The index holds two keys that no text contains, beside the one sought; `scan` must come
    // before `value`.
    index.scan(c.json);
    String viaIndex = "before";
    EXPECT_EQ(index.value(c.key, viaIndex), c.found);
    if (c.found) {
      EXPECT_EQ(viaIndex.str(), c.value);
    }
  }
}

// The one-walk index against the search per key, on texts made of the bytes
// that decide where a key is: quotes, brackets, colons, backslashes, blanks
// and the letters of the names. One index serves every text, as a reader's
// does across the elements of a list.
TEST(JsonScannerTest, OneWalkFindsWhatTheSearchPerKeyFinds) {
  // "a", "ab" and "abc" are prefixes of each other, so a match must end at the key's closing
  // quote.
  static const char* const kKeys[] = {"a", "b", "ab", "ba", "abc"};
  // One index for all texts: each `scan` must drop what the text before it found, or a stale
  // position would fail the comparison.
  DesktopJsonKeys index(kKeys);
  // Three quotes weigh the draw towards strings; `sizeof - 1` leaves out the terminating NUL.
  const char alphabet[] = "\"\"\"{}[]::,, \\abab\nx";
  uint32_t seed = 12345;
  // A linear congruential step keeping 15 bits; the fixed seed repeats the same texts on each run.
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7fff;
  };
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const size_t len = next() % 40;
    for (size_t i = 0; i < len; ++i) {
      // Every other text holds runs of quotes as long as the eight-byte steps that pass them.
      if (round % 2 && next() % 4 == 0) text.append(next() % 20, '"');
      text += alphabet[next() % (sizeof(alphabet) - 1)];
    }
    index.scan(text);
    for (const char* key : kKeys) {
      SCOPED_TRACE(text + " / " + key);
      // Positions of the scalar value and of each container kind must equal those of the search
      // per key.
      ASSERT_EQ(index.valueAt(key), desktopDataJsonFindValue(text, key, 0));
      ASSERT_EQ(index.containerAt(key, '['), desktopDataJsonFindContainerValue(text, key, '[', 0));
      ASSERT_EQ(index.containerAt(key, '{'), desktopDataJsonFindContainerValue(text, key, '{', 0));
      // Both outputs start as "x", so the comparison also covers an output left unwritten.
      String bySearch = "x", byIndex = "x";
      ASSERT_EQ(index.value(key, byIndex), desktopDataJsonGetValue(text, key, bySearch));
      ASSERT_EQ(byIndex, bySearch);
    }
    // Count 5 covers all of `kKeys`.
    ASSERT_EQ(index.firstValue(kKeys), desktopDataJsonFirstValue(text, kKeys, 5));
  }
}

// Keys in one long bare value share its end: reading each of them walks the
// value once between them, not once each. Here every key's value runs to the
// end of the text.
TEST(JsonScannerTest, KeysInsideOneLongBareValueReadToItsEnd) {
  // No comma or line break follows, so each bare value runs to the end: "a"'s value starts after
  // the five characters `{"a":`, hence a length of `text.size() - 5`.
  std::string text = R"({"a":1 "b":2 "ab":3 )" + std::string(1000, 'x');
  DesktopJsonKeys index({"a", "b", "ab"});
  index.scan(text);
  String value;
  // "b" is read before "a", whose value contains b's; both must still run to the end.
  ASSERT_TRUE(index.value("b", value));
  EXPECT_EQ(value.str(), "2 \"ab\":3 " + std::string(1000, 'x'));
  ASSERT_TRUE(index.value("a", value));
  EXPECT_EQ(value.length(), text.size() - 5);
}

// Dashboards send letters beyond ASCII as \u escapes; they come out as UTF-8,
// and a broken escape or lone surrogate as "?", never as a broken sequence.
TEST(JsonScannerTest, DecodesUnicodeEscapesToUtf8) {
  struct Case {
    const char* what;
    std::string json;
    std::string value;
  };
  const Case cases[] = {
      {"Latin-1, both cases", R"({"name":"J\u00fcrgen \u00DCbel"})", "J\xC3\xBCrgen \xC3\x9C" "bel"},
      {"Latin Extended-A", R"({"name":"\u0141ukasz"})", "\xC5\x81ukasz"},
      {"Cyrillic", R"({"name":"\u0418\u0432\u0430\u043d"})", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD"},
      {"three bytes", R"({"name":"\u20ac5"})", "\xE2\x82\xAC" "5"},
      {"surrogate pair", R"({"name":"\ud83d\udce1!"})", "\xF0\x9F\x93\xA1!"},
      {"lone high surrogate", R"({"name":"a\ud83db"})", "a?b"},
      {"high surrogate at the end", R"({"name":"a\ud83d"})", "a?"},
      {"lone low surrogate", R"({"name":"\udce1x"})", "?x"},
      {"pair the wrong way round", R"({"name":"\udce1\ud83d"})", "??"},
      {"high surrogate before a plain escape", R"({"name":"\ud83d\u00fc"})", "?\xC3\xBC"},
      {"high surrogate before a broken escape", R"({"name":"\ud83d\uZZ"})", "??ZZ"},
      {"not hexadecimal", R"({"name":"\uZZ12x"})", "?ZZ12x"},
      {"raw UTF-8 beside an escape", "{\"name\":\"S\xC3\xB8ren \\u00c6r\xC3\xB8\"}",
       "S\xC3\xB8ren \xC3\x86r\xC3\xB8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    String out;
    ASSERT_TRUE(desktopDataJsonGetValue(c.json, "name", out));
    EXPECT_EQ(out.str(), c.value);
  }
}

// A WPSD last-heard answer as its API sends it: names with \u escapes (also a
// surrogate pair) and one in raw UTF-8. The bytes expected are what Python's
// json module reads from the same file.
TEST(JsonScannerTest, WpsdNamesArriveAsUtf8) {
  // The fixture's five rows must come out in the order of `rows`, call sign and name alike.
  const std::string payload = dashboardFixture("wpsd/last_heard_names_unicode.json");
  struct Row {
    const char* callsign;
    std::string name;
  };
  const Row rows[] = {
      {"DL1JMU", "J\xC3\xBCrgen M\xC3\xBCller"},
      {"R2ABC", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD"},
      {"SP5XYZ", "\xC5\x81ukasz \xC5\xBB\xC3\xB3\xC5\x82w"},
      {"JA1XYZ", "Kenji \xF0\x9F\x93\xA1"},
      {"OZ1ABC", "S\xC3\xB8ren \xC3\x86r\xC3\xB8"},
  };
  // `desktopParseHeardList` fills `list`, at most `MAX_HEARD` entries, and sets `count`.
  HeardRecord list[MAX_HEARD];
  int count = 0;
  ASSERT_TRUE(desktopParseHeardList(payload, list, count));
  ASSERT_EQ(count, static_cast<int>(sizeof rows / sizeof rows[0]));
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(rows[i].callsign);
    EXPECT_EQ(list[i].callsign, rows[i].callsign);
    EXPECT_EQ(list[i].name.str(), rows[i].name);
  }
}

TEST(JsonScannerTest, FailedReadsLeaveTheOutputAlone) {
  // An unterminated string, an array value and a key present only as a string value all fail
  // without touching `out`.
  String out = "before";
  EXPECT_FALSE(desktopDataJsonGetValue(R"({"s":"abc)", "s", out));
  EXPECT_FALSE(desktopDataJsonGetValue(R"({"a":[1]})", "a", out));
  EXPECT_FALSE(desktopDataJsonGetValue(R"({"x":"b","c":"y"})", "b", out));
  EXPECT_EQ(out, "before");
  // The one exception: an empty bare scalar empties it.
  EXPECT_FALSE(desktopDataJsonGetValue(R"({"n":,})", "n", out));
  EXPECT_EQ(out, "");

  // Failed array and object reads leave their target string as it was.
  std::string text = "keep";
  EXPECT_FALSE(desktopDataJsonGetArray(R"({"a":[1,2)", "a", text));
  EXPECT_FALSE(desktopDataJsonGetObject(R"({"a":[1]})", "a", text));
  EXPECT_EQ(text, "keep");
}

TEST(JsonScannerTest, ReadsStringsAndValuesAtPositions) {
  // Index 2 holds the opening quote and 8 the closing one, so `end` becomes 9.
  const std::string s = R"(  "ab\"c" , 42 ])";
  EXPECT_EQ(desktopDataJsonSkipWs(s, 0), 2u);
  EXPECT_EQ(desktopDataJsonSkipWs(s, s.size()), s.size());
  String out;
  size_t end = 0;
  EXPECT_FALSE(desktopDataJsonReadStringAt(s, 0, out, &end));  // a blank, not a quote
  ASSERT_TRUE(desktopDataJsonReadStringAt(s, 2, out, &end));
  EXPECT_EQ(out, "ab\"c");
  EXPECT_EQ(end, 9u);
  // Starting at index 11, a blank, the reader skips it, reads "42" and leaves `end` at the "]" at
  // 15, past the blank after the digits.
  ASSERT_TRUE(desktopDataJsonReadValueAt(s, end + 2, out, &end));
  EXPECT_EQ(out, "42");
  EXPECT_EQ(s[end], ']');
  // At the end of the text there is no value; a null end pointer is accepted.
  EXPECT_FALSE(desktopDataJsonReadValueAt(s, s.size(), out, nullptr));
}

TEST(JsonScannerTest, AliasListTakesTheFirstUsableValue) {
  // An empty string and a bare null are passed over and "  Jo Doe  " comes back trimmed. With
  // count 3 only the first three keys are tried, none usable, so the result is "". A quoted "NULL"
  // is returned as it stands.
  const std::string json = R"({"name":"","display_name":null,"full_name":"  Jo Doe  ","fullname":"X"})";
  const char* const keys[] = {"missing", "name", "display_name", "full_name", "fullname"};
  EXPECT_EQ(desktopDataJsonFirstValue(json, keys, 5), "Jo Doe");
  EXPECT_EQ(desktopDataJsonFirstValue(json, keys, 3), "");
  const char* const upper[] = {"NULLISH"};
  EXPECT_EQ(desktopDataJsonFirstValue(R"({"NULLISH":"NULL"})", upper, 1), "NULL");
}

// Container reads: the text cut out for a key, or none.
struct ContainerCase {
  // `array` chooses `desktopDataJsonGetArray` over `desktopDataJsonGetObject`.
  const char* what;
  std::string json;
  const char* key;
  bool array;
  bool found;
  std::string value;
};

TEST(JsonScannerTest, CutsOutArraysAndObjects) {
  // Brackets inside strings and escaped quotes do not count, and only the asked bracket kind
  // nests. Unlike scalar reads, a later occurrence of the key that holds the container is taken
  // when the first one holds another kind of value.
  const ContainerCase cases[] = {
      {"array", R"({"a":[1,[2,3]],"b":0})", "a", true, true, "[1,[2,3]]"},
      {"closing bracket inside a string", R"({"a":["x]"]})", "a", true, true, R"(["x]"])"},
      {"escaped quote inside a string", R"({"a":["q\"]",1]})", "a", true, true, R"(["q\"]",1])"},
      {"escaped backslash ends the string", R"({"a":["q\\",1]})", "a", true, true, R"(["q\\",1])"},
      {"second occurrence holds the array", R"({"data":5,"data":[1]})", "data", true, true, "[1]"},
      {"string equal to the key first", R"({"x":"data","data":[7]})", "data", true, true, "[7]"},
      {"object, braces in strings", R"({"s":"{","a":{"k":"}"}})", "a", false, true, R"({"k":"}"})"},
      {"only the own bracket kind counts", R"({"a":{"k":[}]})", "a", false, true, R"({"k":[})"},
      {"not closed", R"({"a":[1,2)", "a", true, false, ""},
      {"value of another kind only", R"({"a":"[1]"})", "a", true, false, ""},
      {"object asked, array there", R"({"a":[{}]})", "a", false, false, ""},
      {"missing key", R"({"b":[1]})", "a", true, false, ""},
  };
  for (const ContainerCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out;
    const bool found = c.array ? desktopDataJsonGetArray(c.json, c.key, out)
                               : desktopDataJsonGetObject(c.json, c.key, out);
    EXPECT_EQ(found, c.found);
    if (c.found) {
      EXPECT_EQ(out, c.value);
    }
  }
  std::string out;
  // No position, a position at the text's end, or one not on the opening bracket all fail.
  EXPECT_FALSE(desktopDataJsonExtractContainerAt("[1]", JSON_NO_POS, '[', ']', out));
  EXPECT_FALSE(desktopDataJsonExtractContainerAt("[1]", 3, '[', ']', out));
  EXPECT_FALSE(desktopDataJsonExtractContainerAt("x[1]", 0, '[', ']', out));
}

TEST(JsonScannerTest, IteratesTheObjectsOfAnArray) {
  // A string and a number between the objects are passed over, and `{"b":2}` stays inside its
  // parent; the last object is left unclosed.
  const std::string array = R"([{"a":1,"in":{"b":2}}, "text", 3, {"a":4}, {"a":)";
  size_t pos = 0;
  std::string obj;
  ASSERT_TRUE(desktopDataJsonNextObject(array, pos, obj));
  EXPECT_EQ(obj, R"({"a":1,"in":{"b":2}})");
  ASSERT_TRUE(desktopDataJsonNextObject(array, pos, obj));
  EXPECT_EQ(obj, R"({"a":4})");
  // A failed step leaves `pos` where it was, so the caller can stop there.
  const size_t before = pos;
  EXPECT_FALSE(desktopDataJsonNextObject(array, pos, obj));  // the last is not closed
  EXPECT_EQ(pos, before);
  size_t past = array.size() + 5;
  EXPECT_FALSE(desktopDataJsonNextObject(array, past, obj));
}

struct PayloadCase {
  const char* what;
  std::string payload;
  bool found;
  std::string array;
};

TEST(JsonScannerTest, FindsTheHeardArrayOfAnAnswer) {
  // Either a bare array after white space, or the array of the first known key: "last_heard" wins
  // over "data" in either order, and a scalar "data" is passed over. An unclosed or empty text
  // finds nothing.
  const PayloadCase cases[] = {
      {"bare array after white space", " \r\n\t[{\"last_heard\":[1]}]", true,
       "[{\"last_heard\":[1]}]"},
      {"last_heard wins over data before it", R"({"data":[1],"last_heard":[2]})", true, "[2]"},
      {"last_heard wins over data after it", R"({"last_heard":[2],"data":[1]})", true, "[2]"},
      {"traffic", R"({"traffic":[3]})", true, "[3]"},
      {"results after a scalar data", R"({"data":"x","results":[4]})", true, "[4]"},
      {"heard", R"({"heard":[5]})", true, "[5]"},
      {"lastHeard", R"({"lastHeard":[6]})", true, "[6]"},
      {"no known key", R"({"entries":[1]})", false, ""},
      {"unclosed bare array", "[{\"a\":1}", false, ""},
      {"empty text", "", false, ""},
  };
  for (const PayloadCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out;
    EXPECT_EQ(desktopDataJsonArrayForHeardPayload(c.payload, out), c.found);
    if (c.found) {
      EXPECT_EQ(out, c.array);
    }
  }
}

TEST(JsonScannerTest, ReadsNumbers) {
  // Quoted numbers are read and 3.9 is cut to 3. null and non-numeric text give 0 with success; a
  // blank string or a missing key fail and leave the number as it was.
  const std::string json = R"({"f":"12.5","i":-42,"n":null,"t":"abc","b":"  ","big":3.9})";
  float f = -1;
  int i = -1;
  EXPECT_TRUE(desktopJsonGetFloatRaw(json, "f", f));
  EXPECT_FLOAT_EQ(f, 12.5f);
  EXPECT_TRUE(desktopJsonGetIntRaw(json, "i", i));
  EXPECT_EQ(i, -42);
  EXPECT_TRUE(desktopJsonGetIntRaw(json, "big", i));
  EXPECT_EQ(i, 3);
  for (const char* zeroKey : {"n", "t"}) {
    SCOPED_TRACE(zeroKey);
    f = -1;
    i = -1;
    EXPECT_TRUE(desktopJsonGetFloatRaw(json, zeroKey, f));
    EXPECT_TRUE(desktopJsonGetIntRaw(json, zeroKey, i));
    EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(i, 0);
  }
  for (const char* noKey : {"b", "missing"}) {
    SCOPED_TRACE(noKey);
    f = -1;
    i = -1;
    EXPECT_FALSE(desktopJsonGetFloatRaw(json, noKey, f));
    EXPECT_FALSE(desktopJsonGetIntRaw(json, noKey, i));
    EXPECT_EQ(f, -1.0f);
    EXPECT_EQ(i, -1);
  }
}

}  // namespace
