// Trimming, clipping, fitting, quoting and the canonical names.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "hostile_text.h"
#include "state/config_scanner.h"
#include "state/text_helpers.h"
#include "state_fixture.h"

namespace {

// Builds a String from bytes that may hold NUL.
String bytes(const std::string& s) { return String(s); }

// Prints printable ASCII as is and every other byte as \xHH with upper-case hex. Failure messages
// then show NULs, control bytes and high bytes; for example, "A" followed by NUL prints as A\x00.
std::string show(const String& s) {
  std::string out;
  for (unsigned char c : s.str()) {
    // DEL (0x7F) falls outside this range, so it is escaped too.
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      // "\x" plus two hex digits plus the terminating NUL is five bytes, which fits the eight-byte
      // buffer.
      snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

using TextHelpers = SketchStateTest;

TEST(ClipWithTilde, CutsTheTrimmedTextToExactlyTheLimit) {
  struct Case {
    std::string input;
    size_t maxChars;
    std::string expected;
  };
  // Traced: "  ABCDEFG \t" trims to the 7 bytes ABCDEFG. A limit of 4 keeps 3 bytes plus "~",
  // giving "ABC~". A limit of 0, or any limit of 7 or more, returns the trimmed text uncut. A
  // limit of 1 leaves room for the "~" alone. In "Gr" plus two 2-byte letters, a limit of 4 leaves
  // 3 bytes of room, which would split the first letter, so only "Gr" stays.
  const Case cases[] = {
      {"  ABCDEFG \t", 4, "ABC~"},
      {"  ABCDEFG \t", 7, "ABCDEFG"},
      {"  ABCDEFG \t", 0, "ABCDEFG"},
      {"  ABCDEFG \t", 1, "~"},
      {"  ABCDEFG \t", 2, "A~"},
      {"  ABCDEFG \t", 8, "ABCDEFG"},
      {"  ABCDEFG \t", static_cast<size_t>(-1), "ABCDEFG"},
      {"", 1, ""},
      {" \r\n ", 3, ""},
      {"A", 1, "A"},
      {"AB", 1, "~"},
      // Bytes, not characters; a cut inside a UTF-8 character drops the whole
      // character, so no stray "?" is drawn.
      {"Gr\xC3\xBC\xC3\x9F" "e", 4, "Gr~"},
      {"Gr\xC3\xBC\xC3\x9F" "e", 5, "Gr\xC3\xBC~"},
      {"A\xE2\x82\xAC" "BC", 3, "A~"},
      {"A\xE2\x82\xAC" "BC", 4, "A~"},
      {"A\xF0\x9F\x93\xA1" "BC", 5, "A~"},
      {"A\x80\x80\x80\x80" "B", 4, "A\x80\x80~"},  // no character to keep whole
      {std::string("AB\0CDE", 6), 4, std::string("AB\0~", 4)},
      {"\x01\x02\x03\x04\x1B[2J", 3, "\x01\x02~"},
      {"' ; $(rm) `x`", 6, "' ; $~"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clipWithTilde(bytes(c.input), c.maxChars).str(), c.expected)
        << show(bytes(c.input)) << " max " << c.maxChars;
  }
}

// The text is plain ASCII, so every byte is one shown character and every cut is allowed. Below
// the trimmed length, the result is therefore exactly the limit in bytes.
TEST(ClipWithTilde, EveryLimitGivesThatManyBytesAndLongTextsStayBounded) {
  const String text = " NAME WITH SEVERAL PARTS ";
  const String trimmed = trimSafe(text);
  for (size_t limit = 1; limit <= trimmed.length() + 3; ++limit) {
    const String clipped = clipWithTilde(text, limit);
    if (limit >= trimmed.length()) {
      EXPECT_EQ(clipped, trimmed);
    } else {
      ASSERT_EQ(clipped.length(), limit);
      EXPECT_TRUE(clipped.endsWith("~"));
      EXPECT_TRUE(trimmed.startsWith(clipped.substring(0, static_cast<int>(limit) - 1)));
    }
  }

  const String huge = String(std::string(200000, 'x'));
  const String clipped = clipWithTilde(huge, 80);
  EXPECT_EQ(clipped.str(), std::string(79, 'x') + "~");
  // A limit of 0 means no limit: all 200000 bytes come back.
  EXPECT_EQ(clipWithTilde(huge, 0).length(), 200000u);
}

// Whatever bytes a peer sent: the clipped text is a start of the trimmed
// one cut between two characters as the panel shows them, the longest that
// leaves room for the "~".
TEST(ClipWithTilde, AnyBytesAreCutBetweenCharactersAtTheLastPlaceThatFits) {
  // A broken sequence is one character, as the panel shows it: one "?".
  const std::string stray = "\x94", cutShort = "\xE2\x82", umlaut = "\xC3\xA4";
  struct Case {
    std::string input;
    size_t maxChars;
    std::string expected;
  };
  // Traced: "A", a 2-byte letter, a stray byte, then "BCD" is 7 bytes. A limit of 4 leaves 3 bytes
  // of room, and the cut after the letter is a character boundary, so the result is "A", the
  // letter and "~". With the 2-byte broken sequence, a limit of 4 keeps it whole. A limit of 3
  // would split it, so only "A~" is left.
  const Case cases[] = {
      {"A" + umlaut + stray + "BCD", 4, "A" + umlaut + "~"},  // the cut before a stray byte keeps the letter
      {std::string(60, '\x94'), 10, std::string(9, '\x94') + "~"},
      {stray + stray + "ABC", 2, stray + "~"},
      {"A" + cutShort + "BC", 4, "A" + cutShort + "~"},
      {"A" + cutShort + "BC", 3, "A~"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clipWithTilde(bytes(c.input), c.maxChars).str(), c.expected)
        << show(bytes(c.input)) << " max " << c.maxChars;
  }

  // Limits run up to one past the trimmed length, so the uncut case is checked as well as every
  // cut.
  for (const HostileText& t : hostileTexts()) {
    const String trimmed = trimSafe(t.bytes);
    for (size_t limit = 1; limit <= trimmed.length() + 1; ++limit) {
      const String clipped = clipWithTilde(t.bytes, limit);
      if (limit >= trimmed.length()) {
        EXPECT_EQ(clipped, trimmed) << t.what;
        continue;
      }
      ASSERT_TRUE(clipped.endsWith("~")) << t.what << " max " << limit;
      // kept counts the bytes before the tilde. They must be a start of the trimmed text, shorter
      // than the limit.
      const size_t kept = clipped.length() - 1;
      ASSERT_LT(kept, limit) << t.what;
      EXPECT_EQ(trimmed.substring(0, static_cast<int>(kept)), clipped.substring(0, static_cast<int>(kept))) << t.what;
      EXPECT_TRUE(cutsBetweenShownCharacters(trimmed, kept)) << t.what << " max " << limit;
      // The next boundary after kept must lie beyond limit - 1 bytes, the room left for text.
      // Otherwise a longer cut would have fit.
      EXPECT_GT(nextShownCharacterCut(trimmed, kept), limit - 1) << t.what << " max " << limit;
    }
  }
}

TEST(TrimSafe, RemovesOuterBlanksAndLeavesTheArgument) {
  // The argument is compared again afterwards: trimSafe must return a new String and leave its
  // input as it was. Inner blank runs, as in "A  B", stay.
  const String input = " \t DL1ABC \r\n";
  EXPECT_EQ(trimSafe(input), "DL1ABC");
  EXPECT_EQ(input, " \t DL1ABC \r\n");
  EXPECT_EQ(trimSafe("A  B"), "A  B");
  EXPECT_EQ(trimSafe(""), "");
  EXPECT_EQ(trimSafe(" \n"), "");
}

TEST(NormalizeSingleLineText, FoldsLineBreaksAndBlankRuns) {
  // CR LF turns into one blank, a run of three blanks into one, and outer blanks are dropped. A
  // text made only of line breaks becomes empty.
  EXPECT_EQ(normalizeSingleLineText(" a\r\nb   c "), "a b c");
  EXPECT_EQ(normalizeSingleLineText("\n\n"), "");
}

TEST(BuildOperatorName, JoinsTrimmedPartsWithOneBlankOnlyBetweenTwo) {
  struct Case {
    const char* first;
    const char* last;
    const char* expected;
  };
  // Each part is trimmed, so a part of blanks only counts as empty. The single blank appears only
  // when both parts are non-empty, and blanks inside a part are kept.
  const Case cases[] = {
      {"Hans", "Muster", "Hans Muster"}, {"  Hans ", " Muster  ", "Hans Muster"},
      {"", " Muster ", "Muster"},        {"  ", "Muster", "Muster"},
      {"Hans", "", "Hans"},              {"Hans", "\t", "Hans"},
      {"", "", ""},                      {"Anne Marie", "de la Cruz", "Anne Marie de la Cruz"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(buildOperatorName(c.first, c.last), c.expected) << c.first << "|" << c.last;
  }
}

TEST(FormatCallsignName, CallAloneOrCallDashNameEachClippedOnItsOwn) {
  struct Case {
    const char* call;
    const char* name;
    size_t maxName;
    size_t maxCall;
    const char* expected;
  };
  // The call is trimmed and upper-cased, and an empty call becomes "-", so "" with "Hans" gives "-
  // - Hans". A blank name drops the " - name" part. Limits apply to each part alone: a call limit
  // of 4 gives "DL1~" and a name limit of 5 gives "Hans~". A limit of 0 clips nothing.
  const Case cases[] = {
      {"dl1abc", "Hans", 0, 0, "DL1ABC - Hans"},
      {"  DL1ABC  ", "  Hans  ", 0, 0, "DL1ABC - Hans"},
      {"DL1ABC", "", 0, 0, "DL1ABC"},
      {"DL1ABC", "   ", 3, 3, "DL~"},
      {"", "Hans", 0, 0, "- - Hans"},
      {"  ", "", 0, 0, "-"},
      {"DL1ABC", "Hans Peter", 5, 4, "DL1~ - Hans~"},
      {"DL1ABC", "Hans Peter", 0, 6, "DL1ABC - Hans Peter"},
      {"DL1ABC", "  Hans Peter  ", 10, 0, "DL1ABC - Hans Peter"},
      {"", "Hans", 1, 1, "- - ~"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatCallsignName(c.call, c.name, c.maxName, c.maxCall), c.expected)
        << "'" << c.call << "' '" << c.name << "' " << c.maxName << "/" << c.maxCall;
  }
}

// The fit as the live panel describes it, step by step, as an oracle.
String fitByDescription(const String& input, int availableWidth, int& font) {
  String t = input;
  t.trim();
  if (t.length() == 0) t = "-";
  // Fonts are tried largest first; the first whose width of the whole text fits the box wins. The
  // font stays selected on tft, which the callers compare against.
  for (int f : {4, 2, 1}) {
    font = f;
    tft.setTextFont(static_cast<uint8_t>(f));
    if (tft.textWidth(t) <= availableWidth) return t;
  }
  font = 1;
  // One character at a time, as the panel shows them: a UTF-8 character, or
  // a broken sequence, goes whole, so no cut shows a stray "?".
  String rest = t;
  // Each pass backs up from the last byte to the nearest cut between shown characters, so at least
  // one character is dropped and the loop ends. A text of one character has no cut above 0, which
  // gives "~" alone.
  for (;;) {
    int cut = static_cast<int>(rest.length()) - 1;
    while (cut > 0 && !cutsBetweenShownCharacters(rest, static_cast<size_t>(cut))) --cut;
    if (cut <= 0) break;
    rest = rest.substring(0, cut);
    const String candidate = rest + "~";
    if (tft.textWidth(candidate) <= availableWidth) return candidate;
  }
  return "~";
}

// Selects the font as a side effect and measures one "M". The cases below size their boxes in
// multiples of this width.
int glyphWidthOfFont(uint8_t font) {
  tft.setTextFont(font);
  return tft.textWidth("M");
}

TEST(FitLivePanelPrimaryText, LargestFontThatFitsThenFontOneCutWithTilde) {
  const int w4 = glyphWidthOfFont(4), w2 = glyphWidthOfFont(2), w1 = glyphWidthOfFont(1);
  ASSERT_GT(w4, w2);
  ASSERT_GT(w2, w1);
  struct Case {
    const char* input;
    int width;
    int font;
    const char* expected;
  };
  // Traced: "DL1ABC" in 6*w4 - 1 is too narrow for font 4 but fits font 2. In 6*w1 - 1 no font
  // fits, so the text is cut to "DL1A~", five glyphs. A box of 2*w1 gives "D~"; anything narrower,
  // even 0 or -5, still returns "~". An empty text becomes "-", which fits font 4 in one glyph but
  // nothing at width 0.
  const Case cases[] = {
      {"DL1ABC", 6 * w4, 4, "DL1ABC"},
      {"  DL1ABC  ", 6 * w4, 4, "DL1ABC"},
      {"DL1ABC", 6 * w4 - 1, 2, "DL1ABC"},
      {"DL1ABC", 6 * w2 - 1, 1, "DL1ABC"},
      {"DL1ABC", 6 * w1, 1, "DL1ABC"},
      {"DL1ABC", 6 * w1 - 1, 1, "DL1A~"},
      {"DL1ABC", 2 * w1, 1, "D~"},
      {"DL1ABC", 2 * w1 - 1, 1, "~"},
      {"DL1ABC", 0, 1, "~"},
      {"DL1ABC", -5, 1, "~"},
      {"W", w1 - 1, 1, "~"},
      {"", 1 * w4, 4, "-"},
      {" \t ", 1 * w4, 4, "-"},
      {"", 0, 1, "~"},
      // Broken sequences are one character each, never fitted wider than the box.
      {"\x94\x94\x94\x94\x94\x94\x94\x94", 4 * w1, 1, "\x94\x94\x94~"},
      {"\x94\x94\x94XYZWVUTS", 2 * w1, 1, "\x94~"},
      {"\x94\x94\x94XYZWVUTS", w1, 1, "~"},
      {"A\xC3\xA4\x94\x94XYZWVUT", 4 * w1, 1, "A\xC3\xA4~"},  // "Aae~": the letter stays
  };
  for (const Case& c : cases) {
    int font = -1;
    EXPECT_EQ(fitLivePanelPrimaryText(c.input, c.width, font), c.expected)
        << "'" << c.input << "' in " << c.width;
    EXPECT_EQ(font, c.font) << "'" << c.input << "' in " << c.width;
    // glyphW reports the width of the font selected now, so this checks which font the call left
    // selected.
    const int selectedGlyph = tft.glyphW();  // the chosen font stays selected
    EXPECT_EQ(selectedGlyph, glyphWidthOfFont(static_cast<uint8_t>(c.font)));
  }
}

TEST(FitLivePanelPrimaryText, AgreesWithTheStepwiseFitForEveryWidth) {
  const String inputs[] = {"DL1ABC - Hans Muster", " X ", "AB", "Gr\xC3\xBC\xC3\x9F" "e", "\xC3\x84" "B",
                           "M\xC3\xA4\xC3\x9FIGER \xF0\x9F\x93\xA1 \xC3 \x80\x80",
                           bytes(std::string("A\0B\x01\x7F", 5)), "a'b \"c\" $(d) `e`"};
  std::vector<String> all(std::begin(inputs), std::end(inputs));
  for (const HostileText& t : hostileTexts()) {
    if (t.bytes.size() <= 80) all.emplace_back(t.bytes);
  }
  const int widest = static_cast<int>(22 * glyphWidthOfFont(4));
  for (const String& input : all) {
    // The oracle's font is read off tft before font 2 is selected. A fit that never selected a
    // font would then fail the glyph check whenever the expected font is not 2.
    for (int width = -1; width <= widest; ++width) {
      int expectedFont = -1, font = -1;
      const String expected = fitByDescription(input, width, expectedFont);
      const int expectedGlyph = tft.glyphW();
      tft.setTextFont(2);
      const String got = fitLivePanelPrimaryText(input, width, font);
      ASSERT_EQ(got, expected) << show(input) << " in " << width;
      ASSERT_EQ(font, expectedFont) << show(input) << " in " << width;
      ASSERT_EQ(tft.glyphW(), expectedGlyph) << "font left selected, " << show(input);
    }
  }
}

TEST(FitLivePanelPrimaryText, VeryLongTextIsCutToTheWidth) {
  const int w1 = glyphWidthOfFont(1);
  const String huge = String(std::string(300000, 'N'));
  int font = 0;
  // No font fits 300000 glyphs, so font 1 is used; 49 "N" plus "~" fill the 50 glyphs of the box.
  const String fitted = fitLivePanelPrimaryText(huge, 50 * w1, font);
  EXPECT_EQ(font, 1);
  EXPECT_EQ(fitted.str(), std::string(49, 'N') + "~");
}

TEST(NormalizeModeName, CanonicalNamesAndOtherTextsNormalised) {
  struct Case {
    const char* input;
    const char* expected;
  };
  // Known families map to one name, including prefixed forms such as "dmrplus" and "NXDN48", while
  // "D STAR" with a blank stays as it is. Other text is folded: "a     b  _c" becomes "A B -C",
  // with blank runs turned into one blank, "_" into "-" and letters upper-cased.
  const Case cases[] = {
      {"DMR", "DMR"},
      {"dmr", "DMR"},
      {"DMR Slot 2", "DMR"},
      {"dmrplus", "DMR"},
      {"  d_star  ", "DSTAR"},
      {"D-Star", "DSTAR"},
      {"dstar", "DSTAR"},
      {"D STAR", "D STAR"},
      {"YSF", "YSF"},
      {"ysf2dmr", "YSF"},
      {"System Fusion", "YSF"},
      {"c4fm", "YSF"},
      {"my fusion net", "YSF"},
      {"p25", "P25"},
      {"NXDN48", "NXDN"},
      {"pocsag", "POCSAG"},
      {"svx", "SVXLINK"},
      {"SvxLink", "SVXLINK"},
      {"svx_link", "SVXLINK"},
      {"  m17   voice\t", "M17 VOICE"},
      {"a     b  _c", "A B -C"},
      {"", ""},
      {"   ", ""},
      {"dm", "DM"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9T\xC3\xA9"},  // only ASCII letters change case (C locale)
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalizeModeName(c.input), c.expected) << "'" << c.input << "'";
  }
  // The 100001 blanks fold to one, the control byte stays, and each of the 7 underscores becomes a
  // dash.
  const String longRun = String("m17" + std::string(100001, ' ') + "x\x01" + std::string(7, '_'));
  EXPECT_EQ(normalizeModeName(longRun), "M17 X\x01-------");
}

TEST(StrToBoolLoose, KnownWordsInAnyCaseElseOutputUntouched) {
  const char* yes[] = {"1", "true", "TRUE", "on", " On ", "yes", "YES\r\n", "enabled", "\tEnabled"};
  const char* no[] = {"0", "false", "False", "off", "OFF", "no", " No ", "disabled", "DISABLED\n"};
  const char* neither[] = {"2", "", "  ", "-1", "tru", "yes please", "y", "n", "o n", "01", "enable"};
  for (const char* word : yes) {
    bool out = false;
    EXPECT_TRUE(strToBoolLoose(word, out)) << "'" << word << "'";
    EXPECT_TRUE(out) << "'" << word << "'";
  }
  for (const char* word : no) {
    bool out = true;
    EXPECT_TRUE(strToBoolLoose(word, out)) << "'" << word << "'";
    EXPECT_FALSE(out) << "'" << word << "'";
  }
  for (const char* word : neither) {
    // Each rejected word is tried with out set to false and to true, proving a failed parse writes
    // nothing. Accepted words are trimmed and matched in any case; partial words such as "tru" and
    // "enable" and the form "01" are rejected.
    for (bool before : {false, true}) {
      bool out = before;
      EXPECT_FALSE(strToBoolLoose(word, out)) << "'" << word << "'";
      EXPECT_EQ(out, before) << "'" << word << "'";
    }
  }
}

TEST_F(TextHelpers, JsonLooseValuesFindNothingInTheNullDocumentLayer) {
  bool out = true;
  // A default-constructed ArduinoJson variant or object is null. Each helper then finds nothing
  // and leaves its output, dst or the two frequency globals, as they were.
  EXPECT_FALSE(jsonValueToBoolLoose(JsonVariantConst(), out));
  EXPECT_TRUE(out);
  EXPECT_EQ(extractFreqString(JsonVariantConst()), "");

  String dst = "438.800000";
  setFreqIfPresent(dst, JsonVariantConst());
  EXPECT_EQ(dst, "438.800000");

  hotspotRxFreq = "439.1";
  hotspotTxFreq = "431.5";
  parseFrequencyFieldsFromObject(JsonObjectConst());
  EXPECT_EQ(hotspotRxFreq, "439.1");
  EXPECT_EQ(hotspotTxFreq, "431.5");
}

TEST_F(TextHelpers, DeviceCallsignFallsBackWhenTheSettingIsBlank) {
  struct Case {
    const char* configured;
    const char* expected;
  };
  const Case cases[] = {
      {"DL0XYZ", "DL0XYZ"}, {"  DL0XYZ \n", "DL0XYZ"}, {"", "42TUV17"}, {" \t ", "42TUV17"}};
  for (const Case& c : cases) {
    cfg.deviceCallsign = c.configured;
    EXPECT_EQ(getDeviceCallsign(), c.expected) << "'" << c.configured << "'";
  }
}

// What /bin/sh makes of one quoted word: the bytes printf writes for it.
std::string shellEcho(const String& word) {
  // popen runs the command through /bin/sh, and printf %s writes its argument with no added
  // newline. The output is therefore exactly the word as the shell parsed it.
  const std::string command = "printf %s " + word.str();
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "<popen failed>";
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  const int status = pclose(pipe);
  // A non-zero exit status is appended, so a command the shell rejected can never equal the
  // expected text.
  if (status != 0) out += "<exit " + std::to_string(status) + ">";
  return out;
}

TEST(ShellSingleQuote, QuotedFormForEmptyAndSingleQuotes) {
  EXPECT_EQ(shellSingleQuote(""), "''");
  EXPECT_EQ(shellSingleQuote("abc"), "'abc'");
  // A quote inside the text closes the quoted part, adds an escaped quote and reopens. Each inner
  // quote thus costs 3 extra bytes on top of the 2 outer quotes: "it's" grows from 4 to 9 bytes.
  EXPECT_EQ(shellSingleQuote("it's"), "'it'\\''s'");
  EXPECT_EQ(shellSingleQuote("it's").length(), String("it's").length() + 5);
  EXPECT_EQ(shellSingleQuote("''"), "''\\'''\\'''");
}

TEST(ShellSingleQuote, EveryTextComesBackUnchangedThroughTheShell) {
  // No input holds a NUL, because popen takes a NUL-terminated command. The last input is a run of
  // 5000 single quotes.
  const std::string inputs[] = {
      "",
      "plain",
      "two words",
      "'",
      "''",
      "it's",
      "'leading and trailing'",
      "\"double\"",
      "back\\slash\\",
      "\\'",
      "'\\''",
      "$(echo injected)",
      "`echo injected`",
      "$HOME ${PATH} $1 $$ $?",
      "; echo injected; #",
      "a && b || c | d > /tmp/never < /dev/null &",
      "*  ?  [a-z] ~root",
      "line one\nline two\n",
      "\r\t\v\f",
      "\x01\x1B[31m\x7F",
      "!event !! ^x^y",
      "%s %d %% \\n",
      "-n",
      "--",
      "Gr\xC3\xBC\xC3\x9F" "e 73 \xE2\x9C\x93 \xF0\x9F\x93\xBB",
      "\xFF\xFE invalid utf-8 \xC3",
      std::string(5000, '\''),
  };
  for (const std::string& input : inputs) {
    EXPECT_EQ(shellEcho(shellSingleQuote(String(input))), input) << show(String(input));
  }
}

// The run's end is found eight bytes at a time, then byte by byte: every
// length up to 20 and around each multiple of eight, the run at each of eight
// alignments, at the start, ending at the text's end or at the limit given, and
// followed by another byte, by a byte that only differs in a high bit, or by a
// NUL. The byte right after the run is never taken into it.
TEST(ByteRunEnd, EndsExactlyWhereTheRunEndsWhateverItsLengthAndPlace) {
  std::vector<size_t> lengths;
  for (size_t length = 0; length <= 20; ++length) lengths.push_back(length);
  // The lengths are 0 to 20, then 23, 24, 25, 31, 32, 33 and so on up to 73.
  for (size_t eights = 24; eights <= 72; eights += 8) lengths.insert(lengths.end(), {eights - 1, eights, eights + 1});
  // The bytes after the run are: none, another byte, the quote with its high bit set, a NUL, and
  // "x" followed by a second run of nine quotes that must not join the first.
  const std::string afters[] = {"", "x", std::string(1, static_cast<char>('"' | 0x80)), std::string(1, '\0'),
                                "x\"\"\"\"\"\"\"\"\""};
  for (const size_t length : lengths) {
    for (size_t before = 0; before < 8; ++before) {
      for (const std::string& after : afters) {
        const std::string text = std::string(before, 'a') + std::string(length, '"') + after;
        SCOPED_TRACE("run of " + std::to_string(length) + " after " + std::to_string(before) + " bytes, then \"" +
                     show(String(after)) + "\"");
        // The result is the index of the first byte at or after the start that is not the run
        // byte, or the end limit given if it comes first.
        EXPECT_EQ(byteRunEnd(text.data(), before, text.size(), '"'), before + length);
        // From inside the run, and with the text cut right after it or inside it.
        if (length > 0) {
          EXPECT_EQ(byteRunEnd(text.data(), before + length - 1, text.size(), '"'), before + length);
        }
        EXPECT_EQ(byteRunEnd(text.data(), before, before + length, '"'), before + length);
        // With the limit placed inside the run, the limit itself comes back.
        EXPECT_EQ(byteRunEnd(text.data(), before, before + length / 2, '"'), before + length / 2);
        // A byte that is no run of its own gives where it stands.
        EXPECT_EQ(byteRunEnd(text.data(), before + length, text.size(), '"'), before + length);
      }
    }
  }
}

// The JSON walks pass a run of quotes as empty strings: an even run is that
// many, an odd run's last quote opens a string. Here the string that follows
// holds the "]" that would otherwise close the array.
TEST(ByteRunEnd, TheJsonWalkClosesAfterARunOfQuotesOfAnyLength) {
  for (size_t length = 0; length <= 72; ++length) {
    // Traced for 3 quotes: "[" at 0, quotes at 1 to 3, "]" at 4, a quote at 5, "]" at 6. The third
    // quote opens a string holding the "]" at 4, the quote at 5 closes it, and the array closes at
    // 6, which is length + 3. For an even run the "]" at length + 1 closes it.
    const std::string text = "[" + std::string(length, '"') + "]\"]";
    EXPECT_EQ(desktopJsonMatchingClose(text, 0, ']'), length % 2 ? length + 3 : length + 1) << length << " quotes";
    // Without any "]", even one opened string never closes, so the walk reports no position.
    EXPECT_EQ(desktopJsonMatchingClose("[" + std::string(length, '"'), 0, ']'), JSON_NO_POS) << length << " quotes";
  }
}

}  // namespace
