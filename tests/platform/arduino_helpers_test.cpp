/*
 * Checks the board-style helpers on the host: map's exact arithmetic and its saturation to the
 * board's 32-bit long, constrain, min and max across mixed argument types and NaN, strlcpy's cut
 * and null handling, and the byte classes under the C locale. Each test stands alone, mostly as a
 * table of cases checked in a loop.
 */
#include <gtest/gtest.h>

#include <Arduino.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Worked case: 25 in 0..100 to 255..0 gives 255 + 25 * -255 / 100, that is 255 - 63 after
// truncation toward zero, so 192. For 2000000 in 0..1000 to 0..2000000 the true answer of 4e9 lies
// above INT32_MAX and comes back as kMax32.
TEST(ArduinoHelpers, MapIsExactAndSaturatesToTheBoardsLong) {
  constexpr long kLongMax = std::numeric_limits<long>::max();
  constexpr long kLongMin = std::numeric_limits<long>::min();
  // Expected results are clamped to these 32-bit bounds even though the host's long is wider.
  constexpr long kMax32 = INT32_MAX;
  constexpr long kMin32 = INT32_MIN;
  struct Case {
    long x, inMin, inMax, outMin, outMax, expected;
  };
  const Case cases[] = {
      {5, 0, 0, 10, 20, 10},     // no division by zero
      {-1, 0, 10, 0, 100, -10},  // outside the range maps outside
      {7, 0, 10, 0, 3, 2},       // truncates toward zero
      {-7, 0, 10, 0, 3, -2},
      {25, 0, 100, 255, 0, 192},  // falling range: 255 - 63.75
      {50, 0, 100, 0, 620, 310},
      {100, 0, 100, 0, 620, 620},
      {1000000, 0, 2000000, 0, 100000, 50000},  // product past 32 bits, result within
      {kMax32, kMin32, kMax32, kMin32, kMax32, kMax32},
      {kMin32, kMin32, kMax32, 0, 255, 0},
      {2000000, 0, 1000, 0, 2000000, kMax32},  // 4e9 does not wrap to a negative value
      {-2000000, 0, 1000, 0, 2000000, kMin32},
      {5, 7, 7, kLongMin, 0, kMin32},  // the outMin answer saturates too
      // This host's long is 64 bits: even its extremes are computed exactly.
      {0, kLongMin, kLongMax, 0, 100, 50},
      {1L << 62, 0, kLongMax, kLongMin, kLongMax, 0},
      {kLongMax, kLongMin, kLongMax, kLongMin, kLongMax, kMax32},
      {kLongMin, kLongMin, kLongMax, kLongMin, kLongMax, kMin32},
      {kLongMax, 0, 1, kLongMin, kLongMax, kMax32},
      {kLongMin, 0, 1, kLongMin, kLongMax, kMin32},
      {kLongMax, kLongMin, kLongMin + 1, kLongMax, kLongMin, kMin32},
  };
  // The streamed text names the failing case, since the table alone gives no index.
  for (const Case& c : cases) {
    EXPECT_EQ(map(c.x, c.inMin, c.inMax, c.outMin, c.outMax), c.expected)
        << c.x << " in " << c.inMin << ".." << c.inMax << " to " << c.outMin << ".." << c.outMax;
  }
}

TEST(ArduinoHelpers, ConstrainMinMax) {
  EXPECT_EQ(constrain(300, 0, 255), 255);
  EXPECT_EQ(constrain(-1, 0, 255), 0);
  EXPECT_EQ(constrain(7L, 0, 10), 7L);
  EXPECT_FLOAT_EQ(constrain(1.5f, 0.0f, 1.0f), 1.0f);
  EXPECT_TRUE(std::isnan(constrain(NAN, 0.0f, 1.0f))) << "NaN comes back unchanged";
  // Mixed types must compile and compare by value: an unsigned char with int bounds, and a long
  // with an int.
  EXPECT_EQ(constrain(static_cast<unsigned char>(200), 0, 100), 100);
  EXPECT_EQ(min(3, 4), 3);
  EXPECT_EQ(max(3L, 4), 4L);
  EXPECT_FLOAT_EQ(min(2.5f, 1.5f), 1.5f);
  EXPECT_EQ(max(static_cast<unsigned long>(5), 9UL), 9UL);
}

TEST(ArduinoHelpers, Strlcpy) {
  char buf[8] = "zzzzzzz";
  // The return value is always the source's length, 5, whatever the size; a size of 3 keeps two
  // characters plus the terminator.
  EXPECT_EQ(strlcpy(buf, "hello", 3), 5u);
  EXPECT_STREQ(buf, "he");
  char untouched[4] = "abc";
  EXPECT_EQ(strlcpy(untouched, "hello", 0), 5u);
  EXPECT_STREQ(untouched, "abc");
  // A null source counts as empty: it returns 0 and writes "", while a null destination still
  // returns the source length.
  EXPECT_EQ(strlcpy(buf, nullptr, sizeof buf), 0u);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(strlcpy(nullptr, "abc", 4), 3u);
}

TEST(ArduinoHelpers, ByteClasses) {
  EXPECT_TRUE(isDigit('0'));
  EXPECT_TRUE(isDigit('9'));
  EXPECT_FALSE(isDigit('a'));
  EXPECT_FALSE(isDigit(0xB2)) << "superscript two is no digit";
  EXPECT_TRUE(isAlpha('Q'));
  EXPECT_FALSE(isAlpha(0xC3)) << "the C locale knows ASCII letters only";
  EXPECT_TRUE(isSpace('\v'));
  EXPECT_FALSE(isSpace('x'));
  // -1, outside the byte range, is accepted and answers false.
  EXPECT_FALSE(isAlpha(-1));
}

}  // namespace
