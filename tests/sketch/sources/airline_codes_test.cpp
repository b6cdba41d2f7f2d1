// Airline codes of call signs, the table file "/adsb/airlines.dat" in the
// public OpenFlights layout with its cache, and which logo file an aircraft
// gets, on a storage in a temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../state/state_fixture.h"
#include "sources/watch/airline_codes.h"
#include "temp_dir.h"

namespace {

// The tests share the global lookup cache, so SetUp saves and empties it with its next-slot
// counter, and TearDown restores both. dir_ is built with the fixture, before SetUp runs, so the
// sdcard/adsb folders are made inside the temporary working folder.
class AirlineCodesTest : public SketchStateTest {
protected:
  void SetUp() override {
    SketchStateTest::SetUp();
    for (int i = 0; i < ADSB_AIRLINE_LOOKUP_CACHE_SIZE; ++i) saved_[i] = adsbAirlineLookupCache[i];
    savedNext_ = adsbAirlineLookupCacheNext;
    for (AdsbAirlineLookupCacheEntry& e : adsbAirlineLookupCache) e = AdsbAirlineLookupCacheEntry();
    adsbAirlineLookupCacheNext = 0;
    mkdir("sdcard", 0700);
    mkdir("sdcard/adsb", 0700);
  }
  void TearDown() override {
    for (int i = 0; i < ADSB_AIRLINE_LOOKUP_CACHE_SIZE; ++i) adsbAirlineLookupCache[i] = saved_[i];
    adsbAirlineLookupCacheNext = savedNext_;
    SketchStateTest::TearDown();
  }
  // Files go under sdcard/adsb, which the code under test reaches as /adsb, as the expected logo
  // paths show.
  static void storeFile(const std::string& name, const std::string& content = "x") {
    writeHostFile("sdcard/adsb/" + name, content);
  }
  // A record with only a call sign, which is all the logo lookup reads.
  static AdsbAircraftRecord flight(const char* call) {
    AdsbAircraftRecord r;
    r.flight = call;
    return r;
  }

  ScopedTempWorkingDir dir_;

private:
  AdsbAirlineLookupCacheEntry saved_[ADSB_AIRLINE_LOOKUP_CACHE_SIZE];
  uint8_t savedNext_ = 0;
};

// Field indexes start at 0. Doubled quotes inside quotes give one quote, and commas inside quotes
// stay in the field. An unquoted \N is kept as written, a trailing CR LF is dropped, and quotes in
// mid-field are removed with their text kept. Asking past the last field returns false and empties
// out.
TEST(AirlineCsv, FieldsQuotesAndShortLines) {
  const struct {
    const char* line;
    uint8_t index;
    bool ok;
    const char* value;
  } cases[] = {
      {R"(324,"All Nippon Airways","ANA All Nippon Airways","NH","ANA","ALL NIPPON","Japan","Y")", 3, true, "NH"},
      {R"(324,"All Nippon Airways","ANA All Nippon Airways","NH","ANA","ALL NIPPON","Japan","Y")", 4, true, "ANA"},
      {R"(1,"Comma, ""Quoted"" Air",\N,"Q1","QQQ")", 1, true, "Comma, \"Quoted\" Air"},
      {R"(1,"Comma, ""Quoted"" Air",\N,"Q1","QQQ")", 2, true, "\\N"},
      {"1,2,3,4\r\n", 3, true, "4"},
      {"1,2,3,4", 4, false, ""},
      {R"(1,x"in quotes, too"y,3)", 1, true, "xin quotes, tooy"},
      {"", 0, true, ""},
      {"a,b", 9, false, ""},
  };
  for (const auto& c : cases) {
    String out = "left over";
    EXPECT_EQ(adsbCsvFieldAt(c.line, c.index, out), c.ok) << c.line << " #" << int(c.index);
    EXPECT_EQ(out, c.value) << c.line << " #" << int(c.index);
  }
}

// Only one to eight ASCII letters or digits pass. Nine characters, an empty code, dots, slashes,
// spaces and non-ASCII bytes all fail.
TEST(AirlineCodes, OnlyLettersAndDigitsMakeAFileName) {
  const struct {
    const char* code;
    bool safe;
  } cases[] = {{"LH", true}, {"x3", true}, {"ABCDEFGH", true}, {"ABCDEFGHI", false}, {"", false},
               {"../a", false}, {"L H", false}, {"LH.png", false}, {"L\xC3\xBC", false}};
  for (const auto& c : cases) EXPECT_EQ(adsbSafeFileCode(c.code), c.safe) << c.code;
}

// A line of four fields has no ICAO field. A \N, a "-" or a five-letter IATA gives no code. The
// first line of a code decides, so NUL stays empty though a later line has N9. Lookups trim and
// upper-case the code, and codes of two or four letters find nothing.
TEST_F(AirlineCodesTest, TableFileLookupsAreReadOnceAndCached) {
  storeFile("airlines.dat",
            "1,\"Private flight\",\\N,\"-\",\"N/A\",\"\",\"\",\"Y\"\r\n"
            "\n"
            "4,\"Four fields only\",\\N,\"F4\"\n"
            "10,\"Xyz Air\",\\N,\"X1\",\"XYZ\",\"XYZAIR\",\"Nowhere\",\"Y\"\n"
            "11,\"Null Air\",\\N,\\N,\"NUL\",\"NULL\",\"Nowhere\",\"Y\"\n"
            "12,\"Null Air Again\",\\N,\"N9\",\"NUL\",\"NULL\",\"Nowhere\",\"Y\"\n"
            "13,\"Dash Air\",\\N,\"-\",\"DSH\",\"DASH\",\"Nowhere\",\"Y\"\n"
            "14,\"Long Code\",\\N,\"ABCDE\",\"LNG\",\"LONG\",\"Nowhere\",\"Y\"\n"
            "15,\"Quoted, Air\",\\N,\"Q7\",\"QAI\",\"\"\"Q\"\"\",\"Nowhere\",\"Y\"");
  const struct {
    const char* icao;
    const char* iata;
  } cases[] = {
      {"XYZ", "X1"}, {" xyz ", "X1"}, {"NUL", ""},  // the first line of a code decides
      {"DSH", ""},   {"LNG", ""},     {"QAI", "Q7"}, {"ABC", ""}, {"XY", ""}, {"XYZW", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(adsbIataFromAirlinesDat(c.icao), c.iata) << c.icao;

  String iata;
  ASSERT_TRUE(adsbAirlinesDatLookupCached("XYZ", iata));
  EXPECT_EQ(iata, "X1");
  ASSERT_TRUE(adsbAirlinesDatLookupCached("ABC", iata)) << "misses are remembered";
  EXPECT_EQ(iata, "");
  EXPECT_FALSE(adsbAirlinesDatLookupCached("XY", iata)) << "no code, no entry";

  // Remembered answers stand without the file.
  storeFile("airlines.dat", "10,\"Xyz Air\",\\N,\"X9\",\"XYZ\"\n99,\"Abc\",\\N,\"A1\",\"ABC\"\n");
  // XYZ keeps X1 and ABC its remembered miss, although the new file gives them X9 and A1.
  EXPECT_EQ(adsbIataFromAirlinesDat("XYZ"), "X1");
  EXPECT_EQ(adsbIataFromAirlinesDat("ABC"), "");
  // The built-in table answers first; other codes go to the file.
  EXPECT_EQ(adsbIataFromIcaoPrefix("DLH"), "LH");
  EXPECT_EQ(adsbIataFromIcaoPrefix("CLH"), "LH");
  EXPECT_EQ(adsbIataFromIcaoPrefix("EZY"), "U2");
  EXPECT_EQ(adsbIataFromIcaoPrefix("WZZ"), "W6");
  EXPECT_EQ(adsbIataFromIcaoPrefix("dlh"), "") << "the built-in table is exact; the file has no DLH";
}

// i runs from 0, and each code is "M" followed by the letters for i/10 and i%10, so 0, 1 and 2
// give MAA, MAB and MAC. With no table file, each lookup fills one slot with a miss until the
// cache is full.
TEST_F(AirlineCodesTest, CacheReplacesTheOldestEntry) {
  for (int i = 0; i < ADSB_AIRLINE_LOOKUP_CACHE_SIZE; ++i) {
    const String code = String("M") + char('A' + i / 10) + char('A' + i % 10);
    EXPECT_EQ(adsbIataFromAirlinesDat(code), "");  // no table file: a remembered miss
  }
  adsbAirlinesDatRememberLookup("MAC", "M3");  // an entry of the same code is updated in place
  String iata;
  ASSERT_TRUE(adsbAirlinesDatLookupCached("MAC", iata));
  EXPECT_EQ(iata, "M3");
  // ZZZ is one entry more than the cache holds, so it takes the slot of the oldest, MAA, while MAB
  // stays.
  EXPECT_EQ(adsbIataFromAirlinesDat("ZZZ"), "");
  EXPECT_FALSE(adsbAirlinesDatLookupCached("MAA", iata)) << "the oldest went";
  EXPECT_TRUE(adsbAirlinesDatLookupCached("MAB", iata));
  EXPECT_TRUE(adsbAirlinesDatLookupCached("ZZZ", iata));
  // After the fills and ZZZ the counter stands at the cache size plus one, so the empty code adds
  // nothing to it.
  adsbAirlinesDatRememberLookup("", "X");
  EXPECT_EQ(adsbAirlineLookupCacheNext, ADSB_AIRLINE_LOOKUP_CACHE_SIZE + 1);
}

// Large logos are sought as IATA_64, IATA, ICAO_64, ICAO; small ones take the plain IATA file
// before its _64 one. U21234 yields U2, and neither EZY.png nor U21.png is taken. A two-letter
// call sign is its own code, one letter or none finds nothing, and XQZ77 uses its first three
// letters.
TEST_F(AirlineCodesTest, LogoFilesInTheirOrder) {
  struct Case {
    const char* flight;
    bool large;
    std::vector<const char*> stored;
    const char* path;
  } cases[] = {
      {"DLH4AB", true, {"LH_64.png", "LH.png", "DLH_64.png", "DLH.png"}, "/adsb/LH_64.png"},
      {"DLH4AB", true, {"LH.png", "DLH_64.png", "DLH.png"}, "/adsb/LH.png"},
      {"DLH4AB", true, {"DLH_64.png", "DLH.png"}, "/adsb/DLH_64.png"},
      {"DLH4AB", true, {"DLH.png"}, "/adsb/DLH.png"},
      {"DLH4AB", true, {}, ""},
      {"DLH4AB", false, {"LH_64.png", "LH.png"}, "/adsb/LH.png"},
      {"dlh4ab", false, {"LH_64.png"}, "/adsb/LH_64.png"},
      {"U21234", true, {"U2_64.png", "EZY.png", "U21.png"}, "/adsb/U2_64.png"},
      {"U21234", true, {"EZY.png", "U21.png"}, ""},
      {"LH", false, {"LH.png"}, "/adsb/LH.png"},
      {"L", false, {"L.png"}, ""},
      {"", false, {"LH.png"}, ""},
      {"XQZ77", false, {"XQZ.png"}, "/adsb/XQZ.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.flight) + (c.large ? " large" : " small"));
    // Every file a case may store is removed first, so no logo left by an earlier case can answer.
    for (const char* name : {"LH_64.png", "LH.png", "DLH_64.png", "DLH.png", "U2_64.png", "EZY.png", "U21.png",
                             "L.png", "XQZ.png"})
      unlink(("sdcard/adsb/" + std::string(name)).c_str());
    for (const char* name : c.stored) storeFile(name);
    EXPECT_EQ(adsbAirlineLogoPath(flight(c.flight), c.large), c.path);
  }
  storeFile("LH.png");
  EXPECT_EQ(adsbExistingLogoPathForCode("../LH", false), "/adsb/LH.png") << "only letters and digits reach a path";
  EXPECT_EQ(adsbExistingLogoPathForCode("LHABC", false), "") << "five characters";
}

}  // namespace
