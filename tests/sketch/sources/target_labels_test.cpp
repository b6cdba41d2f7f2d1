#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../state/state_fixture.h"
#include "cpu_cost.h"
#include "sources/target_labels.h"
#include "temp_dir.h"

namespace {

// Each test gets its own "sdcard" and an empty name cache.
class TargetLabelTest : public SketchStateTest {
protected:
  void SetUp() override {
    SketchStateTest::SetUp();
    for (int i = 0; i < TARGET_NAME_LOOKUP_CACHE_SIZE; ++i) savedCache_[i] = targetNameLookupCache[i];
    savedWriteIndex_ = targetNameLookupCacheWriteIndex;
    clearTargetNameLookupCache();
    cfg.targetListLookupEnabled = true;
    mkdir("sdcard", 0700);
    mkdir("sdcard/lookup", 0755);
  }
  void TearDown() override {
    for (int i = 0; i < TARGET_NAME_LOOKUP_CACHE_SIZE; ++i) targetNameLookupCache[i] = savedCache_[i];
    targetNameLookupCacheWriteIndex = savedWriteIndex_;
    SketchStateTest::TearDown();
  }
  void writeList(const char* file, const std::string& content) {
    writeHostFile(dir_.at(std::string("sdcard/lookup/") + file), content);
  }

  ScopedTempWorkingDir dir_;

private:
  TargetNameLookupCacheEntry savedCache_[TARGET_NAME_LOOKUP_CACHE_SIZE];
  int savedWriteIndex_ = 0;
};

HeardRecord rec(const char* mode, const char* target, const char* targetName = "") {
  HeardRecord r;
  r.mode = mode;
  r.target = target;
  r.targetName = targetName;
  r.callsign = "DL1ABC";
  r.valid = true;
  return r;
}

TEST(TargetText, SplitsListLines) {
  const struct {
    const char* line;
    bool ok;
    const char* key;
    const char* name;
  } cases[] = {
      {"262|Germany", true, "262", "Germany"},
      {"262\tGermany", true, "262", "Germany"},
      {"262 Germany North", true, "262", "Germany North"},
      {"  262 ; Germany, North ", true, "262", "Germany, North"},
      {"262,Germany", true, "262", "Germany"},
      {"262;A|B", true, "262;A", "B"},
      {"262\r", false, "", ""},
      {"262", false, "", ""},
      {"", false, "", ""},
      {"# 262|Comment", false, "", ""},
      {"|Germany", false, "", "Germany"},
  };
  for (const auto& c : cases) {
    String key = "x", name = "x";
    EXPECT_EQ(splitTargetListLine(c.line, key, name), c.ok) << c.line;
    if (c.ok || c.key[0] || c.name[0]) {
      EXPECT_EQ(key, c.key) << c.line;
      EXPECT_EQ(name, c.name) << c.line;
    }
  }
}

TEST(TargetText, NormalizesModesAndKeys) {
  const struct {
    const char* mode;
    const char* target;
    const char* key;
  } cases[] = {
      {"DMR", "TG 0262", "262"},  {"dmr slot 2", "000", "0"},    {"D-Star", "xlx7 c", "XLX007"},
      {"DSTAR", "REF001", ""},    {"DSTAR", "XLX1234 B", "XLX123"}, {"DSTAR", "XLX", ""},
      {"Fusion", "ROOM 012345", "12345"}, {"P25", "NET 10100", "10100"}, {"NXDN", "  65000 ", "65000"},
      {"POCSAG", "262", ""},      {"DMR", "Talkgroup", ""},    {"", "262", ""},
      {"DMR", "", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(normalizeTargetLookupKey(c.mode, c.target), c.key) << c.mode << " / " << c.target;

  EXPECT_EQ(normalizeBrakelMode("d-star"), "DSTAR");
  EXPECT_EQ(normalizeBrakelMode("C4FM"), "YSF");
  EXPECT_EQ(normalizeBrakelMode("SvxLink"), "");
  EXPECT_STREQ(targetListFilePathForMode("NXDN"), "/lookup/nxdn.txt");
  EXPECT_STREQ(targetListFilePathForMode("nxdn"), "");
  EXPECT_EQ(sanitizeTargetListName(" K&ouml;ln|\tBonn\r\n \xC3\x9F  "), "K\xC3\xB6ln- Bonn \xC3\x9F");
}

TEST(TargetText, StripsLabelsAndJoins) {
  const struct {
    const char* value;
    const char* label;
    const char* out;
  } strips[] = {
      {"TG:262", "TG", "262"}, {"TG262", "TG", "262"},     {"TGIF", "TG", "TGIF"},
      {"tg", "TG", ""},        {"tg - # 91", "TG", "91"},  {"NETWORK 5", "NET", "NETWORK 5"},
      {" 262 ", "", "262"},    {"", "TG", ""},             {"TG ", "TG", ""},
  };
  for (const auto& s : strips) EXPECT_EQ(stripTargetLabelPrefix(s.value, s.label), s.out) << s.value;

  const struct {
    const char* label;
    const char* target;
    const char* name;
    const char* out;
  } joins[] = {
      {"TG", "262", "Germany", "TG 262 Germany"}, {"TG", "262", "262", "TG 262"},
      {"", "", "", "-"},                         {"TG", "", "", "TG"},
      {"", "12345", "", "12345"},                {" REF ", " XLX262 B ", " germany ", "REF XLX262 B germany"},
      {"", "", "Name", "Name"},
  };
  for (const auto& j : joins) EXPECT_EQ(joinTargetDisplay(j.label, j.target, j.name), j.out);
  EXPECT_EQ(cleanSvxlinkTargetValue("DST TG 2620"), "2620");
  EXPECT_EQ(lookupCommonTalkgroupName(" 9990 "), "Parrot");
  EXPECT_EQ(lookupCommonTalkgroupName("0262"), "");
}

TEST_F(TargetLabelTest, ShowsRecordNameThenListThenBuiltIn) {
  writeList("dmr.txt", "# Quorrel target-name list\n# Format: target|name\n# Mode: DMR\n"
                       "262|Germany List\n0091|WW from list\n91|Second line loses\n2620|Bar\xC3\xA4\r\n");
  writeList("dstar.txt", "XLX262|Reflector DE\n");
  const struct {
    HeardRecord r;
    const char* shown;
  } cases[] = {
      {rec("DMR", "TG 262"), "TG 262 Germany List"},
      {rec("DMR", "TG 91"), "TG 91 WW from list"},
      {rec("DMR", "TG 9"), "TG 9 Local"},
      {rec("DMR", "TG 9990", "Echo"), "TG 9990 Echo"},
      {rec("DMR", "2620"), "TG 2620 Bar\xC3\xA4"},  // "BARAE" on the panel
      {rec("DMR", "TG 12345"), "TG 12345"},
      {rec("DMR", "TG 262", "TG 262"), "TG 262"},  // a name that repeats the target hides the list
      {rec("D-Star", "XLX262 B"), "REF XLX262 B Reflector DE"},
      {rec("DSTAR", "REF001 C"), "REF 001 C"},
      {rec("YSF", "ROOM 12345"), "12345"},
      {rec("P25", "NET 10100"), "NET 10100"},
      {rec("NXDN", "NETWORK"), "NET NETWORK"},
      {rec("POCSAG", "DST 2"), "DST 2"},
      {rec("SvxLink", "DST TG 2620"), "2620"},
      {rec("SvxLink", "", ""), "-"},
      {rec("SvxLink", "TG 9", "DST Local"), "Local"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolveTargetDisplay(c.r), c.shown) << c.r.mode.c_str() << " " << c.r.target.c_str();
  EXPECT_EQ(resolveTargetLabel(rec("fusion", "")), "");
  EXPECT_EQ(resolveTargetLabel(rec("d-star", "")), "REF");
}

TEST_F(TargetLabelTest, MissingOrUnreadableListsFallBack) {
  // No list files at all: built-in names or the bare number.
  EXPECT_EQ(resolveTargetDisplay(rec("DMR", "TG 91")), "TG 91 World-Wide");
  EXPECT_EQ(resolveTargetDisplay(rec("DMR", "TG 2621")), "TG 2621");
  EXPECT_EQ(resolveTargetDisplay(rec("YSF", "ROOM 12345")), "12345");
  EXPECT_TRUE(targetListMissingForAnyMode());

  // A folder where the list file should be, binary junk, and no lookups at all.
  clearTargetNameLookupCache();
  mkdir("sdcard/lookup/dmr.txt", 0755);
  EXPECT_EQ(resolveTargetDisplay(rec("DMR", "TG 262")), "TG 262 Germany");
  EXPECT_EQ(resolveTargetDisplay(rec("DMR", "TG 2621")), "TG 2621");
  writeList("ysf.txt", std::string("\0\xff\xfe|\n\n12345\0|x\n", 14));
  EXPECT_EQ(resolveTargetDisplay(rec("YSF", "12345")), "12345 x");

  clearTargetNameLookupCache();
  writeList("p25.txt", "10100|Should not be read\n");
  cfg.targetListLookupEnabled = false;
  EXPECT_EQ(resolveTargetDisplay(rec("P25", "10100")), "NET 10100");
  EXPECT_EQ(targetNameLookupCacheIndex("P25", "10100"), -1);
  cfg.targetListLookupEnabled = true;
  EXPECT_EQ(resolveTargetDisplay(rec("P25", "10100")), "NET 10100 Should not be read");
}

TEST_F(TargetLabelTest, CacheKeepsHitsAndMissesFirstInFirstOut) {
  writeList("dmr.txt", "1|One\n");
  EXPECT_EQ(targetNameLookupCached("DMR", "TG 1"), "One");
  for (int i = 2; i <= 16; ++i) EXPECT_EQ(targetNameLookupCached("DMR", String(i)), "") << i;
  // The file changes: cached hits and misses keep their answers until overwritten.
  writeList("dmr.txt", "1|Changed\n2|Two\n17|Seventeen\n");
  EXPECT_EQ(targetNameLookupCached("DMR", "1"), "One");
  EXPECT_EQ(targetNameLookupCached("DMR", "2"), "");
  EXPECT_EQ(targetNameLookupCached("DMR", "17"), "Seventeen");  // the 17th lookup overwrites the first
  EXPECT_EQ(targetNameLookupCacheIndex("DMR", "1"), -1);
  EXPECT_EQ(targetNameLookupCached("DMR", "1"), "Changed");
  clearTargetNameLookupCache();
  EXPECT_EQ(targetNameLookupCacheWriteIndex, 0);
  EXPECT_EQ(targetNameLookupCached("DMR", "2"), "Two");
}

TEST_F(TargetLabelTest, FileScanAgreesWithTheLineRulesForOddKeys) {
  struct Case {
    const char* mode;
    const char* file;
    std::vector<const char*> lines;
    std::vector<const char*> keys;
  };
  const Case cases[] = {
      {"DMR",
       "dmr.txt",
       {"000|Zeros", "0|Zero", "2-62|Dashed", " 262 Blank first", "TG 0 262;Split", "10|Ten", "# 91|Comment", "91",
        "9 1|Spaced", "x9y1z,Letters", "\t 92\tTabbed", "9 2 Two blanks", "93 |", "12a34|Mixed", "00100|Hundred",
        // The trailing tab is trimmed away, so ";" splits the line: the key is 94, not 945.
        "94;Name 5\t"},
       {"0", "262", "10", "91", "92", "93", "1234", "100", "1", "9", "94"}},
      {"DSTAR",
       "dstar.txt",
       {"REF001|Ref", " xlx7 c|Seven", "XL X9|Broken", "xlx|None", "XLX1234|Cut to three", "XLX262 B;Two six two",
        "xlx007\tDuplicate", "X|Short", "XLX 9 9|Spaced"},
       {"XLX007", "XLX262", "XLX123", "XLX009", "XLX001", "XLX099"}},
  };
  for (const Case& c : cases) {
    std::string file;
    for (const char* l : c.lines) file += std::string(l) + "\n";
    writeList(c.file, file);
    for (const char* key : c.keys) {
      // The reference: the first line whose split key equals the key decides.
      String expected;
      for (const char* l : c.lines) {
        String k, n;
        if (splitTargetListLine(l, k, n) && normalizeTargetLookupKey(c.mode, k) == key) {
          expected = sanitizeTargetListName(n);
          break;
        }
      }
      String name;
      EXPECT_EQ(lookupTargetNameInSdFile(c.mode, key, name), !expected.isEmpty()) << c.mode << " " << key;
      EXPECT_EQ(name, expected) << c.mode << " " << key;
    }
  }
}

// Blank lines are passed over, and a line is cut where the line reader cuts
// it, blanks at its start included.
TEST_F(TargetLabelTest, BlankLinesAndLinesPastTheCut) {
  const size_t cut = TargetListLineReader::MAX_LINE;
  writeList("dmr.txt", std::string(cut + 100, ' ') + "262|Past the cut\n" + std::string(cut - 100, ' ') + "91|" +
                           std::string(200, 'n') + "\n" + "\n\n\r\n \t \n" + std::string(10000, '\n') +
                           "92|After blank lines\n   \t");
  String name;
  EXPECT_FALSE(lookupTargetNameInSdFile("DMR", "262", name));
  EXPECT_TRUE(lookupTargetNameInSdFile("DMR", "91", name));
  EXPECT_EQ(name, std::string(100 - 3, 'n'));
  EXPECT_TRUE(lookupTargetNameInSdFile("DMR", "92", name));
  EXPECT_EQ(name, "After blank lines");
}

// Looking a name up in a list file of any bytes costs about what a real list
// file grown to the same size with plain letters costs: blank lines are
// passed over in runs, and no line is made a text before its key matches.
// Measured from outside the lookup, against the same machine in the same test.
TEST_F(TargetLabelTest, ListFilesOfAnyBytesCostAboutPlainLetters) {
  const std::string real = "262|Germany\n91|World-Wide\nXLX262|Germany\n";
  const char* grows = "262|Germany";
  // The line end and blanks, the separators and the comment mark, the digits
  // and letters of a key, and the bytes HTML and JSON are made of.
  const std::string bytes = "\n \t|;,#9X\"<>{}&";
  const auto grown = [&](char c, size_t size, bool alone) {
    if (alone) return std::string(size, c);
    const size_t at = real.find(grows) + strlen(grows);
    return real.substr(0, at) + std::string(size - real.size(), c) + real.substr(at);
  };
  const auto lookups = [] {
    String name;
    // Misses: each reads the whole file.
    EXPECT_FALSE(lookupTargetNameInSdFile("DMR", "2620", name));
    EXPECT_FALSE(lookupTargetNameInSdFile("DSTAR", "XLX999", name));
  };
  // The cost over that of the real list grown with letters, taken in turns so
  // that a busy spell of the machine falls on both; more turns when the first
  // three say over two thirds of the bound, as other work only adds to a
  // turn's cost.
  const auto ratio = [&](char c, size_t size, bool alone) {
    const std::string letters = grown('x', size, false), broken = grown(c, size, alone);
    double cost = 1e9, plain = 1e9;
    for (int i = 0; i < 12 && (i < 3 || cost > 2 * plain); ++i) {
      writeList("dmr.txt", letters);
      writeList("dstar.txt", letters);
      plain = std::min(plain, bestCpuSeconds(lookups, 1));
      writeList("dmr.txt", broken);
      writeList("dstar.txt", broken);
      cost = std::min(cost, bestCpuSeconds(lookups, 1));
    }
    return cost / plain;
  };
  // Every shape at 1 MiB; each form's costliest shape again at 4 MiB.
  for (const bool alone : {false, true}) {
    double worst = 0;
    char worstByte = 0;
    for (const char c : bytes) {
      const double r = ratio(c, size_t{1} << 20, alone);
      EXPECT_LT(r, 3) << (alone ? "a file" : "a name") << " of 1 MiB of byte " << int(c);
      if (r > worst) worst = r, worstByte = c;
    }
    const double large = ratio(worstByte, size_t{4} << 20, alone);
    EXPECT_LT(large, 3) << (alone ? "a file" : "a name") << " of 4 MiB of byte " << int(worstByte);
    std::printf("%s: at worst byte %d, %.2f times plain letters' time at 1 MiB, %.2f at 4 MiB\n",
                alone ? "a file of one byte" : "a name grown", int(worstByte), worst, large);
  }
}

TEST_F(TargetLabelTest, LineReaderKeepsLongLinesBounded) {
  const std::string longLine = "262|" + std::string(100000, 'n');
  writeList("dmr.txt", longLine + "\n91|After the long line\nlast-no-newline");
  fs::File f = storageOpen("/lookup/dmr.txt", "rb");
  ASSERT_TRUE(f);
  TargetListLineReader reader(f);
  String line;
  ASSERT_TRUE(reader.next(line));
  EXPECT_EQ(line.length(), TargetListLineReader::MAX_LINE);
  ASSERT_TRUE(reader.next(line));
  EXPECT_EQ(line, "91|After the long line");
  ASSERT_TRUE(reader.next(line));
  EXPECT_EQ(line, "last-no-newline");
  EXPECT_FALSE(reader.next(line));
  String name;
  EXPECT_TRUE(lookupTargetNameInSdFile("DMR", "91", name));
  EXPECT_EQ(name, "After the long line");
}

}  // namespace
