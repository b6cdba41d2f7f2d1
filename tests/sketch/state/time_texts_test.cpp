// Dashboard time stamps: parsing, the epoch of a UTC time and its local form.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "../state/state_fixture.h"
#include "state/time_texts.h"

namespace {

// Sets a fixed zone for one test and puts the previous one back.
class FixedZone {
public:
  // Saves whether TZ was set and its text, installs the given rule and calls tzset so the C
  // library's local-time functions read it. The destructor restores or removes TZ and calls tzset
  // again, so a zone never leaks into other tests.
  explicit FixedZone(const char* tz) {
    const char* old = std::getenv("TZ");
    hadOld_ = old != nullptr;
    if (old) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~FixedZone() {
    if (hadOld_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

private:
  bool hadOld_ = false;
  std::string old_;
};

using TimeTextsTest = SketchStateTest;

// Days count from 1970-01-01 and are negative before it, so 1969-12-31 is -1. 2024-02-29 checks a
// leap day, 1900-03-01 a century year without one, 1600 a 400-year leap year, and year 0 is
// covered too.
TEST_F(TimeTextsTest, DaysFromCivilCountsFromTheEpochBothWays) {
  struct Case {
    int y;
    unsigned m, d;
    int64_t days;
  };
  const Case cases[] = {{1970, 1, 1, 0},          {2000, 3, 1, 11017},   {1969, 12, 31, -1},
                        {2024, 2, 29, 19782},     {1600, 1, 1, -135140}, {1900, 3, 1, -25508},
                        {9999, 12, 31, 2932896},  {0, 3, 1, -719468}};
  for (const Case& c : cases) EXPECT_EQ(daysFromCivil(c.y, c.m, c.d), c.days) << c.y << "-" << c.m << "-" << c.d;
}

TEST_F(TimeTextsTest, ParsedStampsGiveTheSameEpochAsTheCLibrary) {
  // Covers the T separator, a leap day, one second past the signed 32-bit limit in 2038, a seconds
  // field of 60 and surrounding blanks.
  const char* stamps[] = {"1970-01-01 00:00:00", "2024-05-01T13:45:10", "2000-02-29 23:59:59",
                          "2038-01-19 03:14:08", "2100-03-01 00:00:00", "  2024-12-31 23:59:60  "};
  for (const char* s : stamps) {
    tm t{};
    ASSERT_TRUE(parseApiDateTime(s, t)) << s;
    // timegm takes a non-const tm and may normalise it, so it works on a copy and t reaches
    // utcTmToEpoch unchanged.
    tm copy = t;
    EXPECT_EQ(utcTmToEpoch(t), timegm(&copy)) << s;
  }
}

// Each field is range-checked: year from 1970, month 1-12, day 1-31, hour below 24, minute below
// 60, second up to 60. The day is not checked against its month, so February 30 passes.
TEST_F(TimeTextsTest, ParserChecksEachFieldButNotTheMonthLength) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {"2024-02-30 10:00:00", true},  {"2024-05-01 13:45:60", true}, {"2024-05-01T13:45:10", true},
      {"1969-12-31 23:59:59", false}, {"2024-05-01 24:00:00", false}, {"2024-13-01 10:00:00", false},
      {"2024-05-00 10:00:00", false}, {"2024-05-32 10:00:00", false}, {"2024-05-01 13:60:00", false},
      {"2024-05-01 13:45", false},    {"2024-05-01 13:45:xx", false}, {"yesterday at noon!!", false},
      {"", false},
  };
  for (const Case& c : cases) {
    tm t{};
    EXPECT_EQ(parseApiDateTime(c.text, t), c.ok) << c.text;
  }
  tm t{};
  ASSERT_TRUE(parseApiDateTime("2024-05-01T13:45:10", t));
  // tm counts years from 1900 and months from 0, and an isdst of -1 leaves daylight saving to be
  // worked out. Formatting always writes a space between date and time.
  EXPECT_EQ(t.tm_year, 124);
  EXPECT_EQ(t.tm_mon, 4);
  EXPECT_EQ(t.tm_isdst, -1);
  EXPECT_EQ(formatApiDateTime(t), "2024-05-01 13:45:10");
}

// CET is UTC+1, or +2 in summer. EST5 is UTC-5, so 02:00 on New Year's Day becomes 21:00 the day
// before. February 30 rolls over to March 1, and text that isn't a stamp comes back trimmed.
TEST_F(TimeTextsTest, HeardTimesShowInTheLocalZoneWhenAsked) {
  struct Case {
    const char* zone;
    const char* utc;
    const char* shown;
  };
  const Case cases[] = {
      {"CET-1CEST,M3.5.0,M10.5.0/3", "2024-05-01T13:45:10", "2024-05-01 15:45:10"},  // summer
      {"CET-1CEST,M3.5.0,M10.5.0/3", "2024-01-15 12:00:00", "2024-01-15 13:00:00"},  // winter
      {"EST5", "2024-01-01 02:00:00", "2023-12-31 21:00:00"},                         // day before
      {"UTC0", "2024-02-30 10:00:00", "2024-03-01 10:00:00"},  // an impossible day rolls over
      {"EST5", "  not a time stamp  ", "not a time stamp"},
      {"EST5", "   ", ""},
  };
  cfg.apiUtcToLocalTime = true;
  for (const Case& c : cases) {
    FixedZone zone(c.zone);
    EXPECT_EQ(normalizeHeardTimeDisplay(c.utc), String(c.shown)) << c.zone << " " << c.utc;
  }
  FixedZone zone("EST5");
  // With conversion off the stamp is only trimmed, even though a zone is set.
  cfg.apiUtcToLocalTime = false;
  EXPECT_EQ(normalizeHeardTimeDisplay(" 2024-01-01 02:00:00 "), "2024-01-01 02:00:00");
}

// Finds the first h:mm:ss or hh:mm:ss with hour below 24, minutes below 60 and seconds up to 60. A
// longer digit run on either side disqualifies it, so "123:45:67" and "12:34:567" are skipped.
TEST_F(TimeTextsTest, HeardClockTextIsTheFirstTimeOfDayInTheStamp) {
  const struct {
    const char* stamp;
    const char* clock;
  } cases[] = {
      {"2024-05-01 12:34:56", "12:34:56"},
      {"2024-05-01T12:34:56.250Z", "12:34:56"},
      {"15:03:22 May 12", "15:03:22"},
      {"&nbsp;9:03:22 May 3rd", "9:03:22"},
      {"23:59:60", "23:59:60"},
      // Digit runs that are not a clock, or a clock out of range, are passed over.
      {"123:45:67 10:11:12", "10:11:12"},
      {"12:34:567", ""},
      {"24:00:00 99:00:00", ""},
      {"12:60:00", ""},
      {"2024-05-01 12:34", ""},
      {"12:34:5", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(heardClockText(c.stamp), c.clock) << c.stamp;
}

}  // namespace
