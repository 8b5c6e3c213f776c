/*
 * Checks packed decimals and day numbers in both directions. The expected bytes are compared with
 * what encodePacked writes and are also what decodePacked reads, so neither is tested only against
 * the other. Dates are tried at both ends of the valid range and just outside it.
 */
#include "data/codec.h"

#include <gtest/gtest.h>

#include <vector>

namespace domira {
namespace {

// One nibble for the sign and one a digit, rounded up to whole bytes: 7 digits take 4 bytes, and
// so do 6.
std::vector<uint8_t> packed(int64_t value, int digits) {
  std::vector<uint8_t> out(static_cast<size_t>((digits + 2) / 2));
  encodePacked(value, digits, out);
  return out;
}

TEST(PackedDecimal, StoresSignFirstThenDigits) {
  struct Case {
    int64_t value;
    int digits;
    std::vector<uint8_t> bytes;
    int64_t readBack;
  };
  const Case cases[] = {
      {1234, 7, {0x00, 0x00, 0x12, 0x34}, 1234},
      {-5, 7, {0x80, 0x00, 0x00, 0x05}, -5},
      {123, 5, {0x00, 0x01, 0x23}, 123},
      {123456789, 9, {0x01, 0x23, 0x45, 0x67, 0x89}, 123456789},
      {0, 7, {0x00, 0x00, 0x00, 0x00}, 0},
      {9999999, 7, {0x09, 0x99, 0x99, 0x99}, 9999999},
      {10000000, 7, {0x09, 0x99, 0x99, 0x99}, 9999999},  // beyond the field: clamped, never wrapped
      {9999999999999, 13, {0x09, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99}, 9999999999999},
      {-123456, 6, {0x81, 0x23, 0x45, 0x60}, -123456},  // an even count: the last digit alone
  };
  for (const Case& c : cases) {
    EXPECT_EQ(packed(c.value, c.digits), c.bytes) << c.value;
    EXPECT_EQ(decodePacked(c.bytes, c.digits), c.readBack) << c.value;
  }
}

TEST(PackedDecimal, ADamagedNibbleReadsAsItsNearestDigit) {
  // After the sign nibble 0 come C, A, 1, 2, F, B, 0; each nibble above 9 reads as 9, which gives
  // 9912990.
  EXPECT_EQ(decodePacked(std::vector<uint8_t>{0x0C, 0xA1, 0x2F, 0xB0}, 7), 9912990);
  EXPECT_EQ(decodePacked(std::vector<uint8_t>{0x8A, 0xF3, 0xE0}, 4), -9939);
}

TEST(DayNumber, CountsFromTheTwentyEighthOfDecember1800) {
  EXPECT_EQ(dayNumber({1801, 1, 1}), 4);
  EXPECT_EQ(dayNumber({1990, 1, 1}), 69035);
  EXPECT_EQ(dayNumber({2099, 12, 31}), kLastValidDay);
  EXPECT_EQ(calendarDate(4), (CalendarDate{1801, 1, 1}));
  EXPECT_EQ(calendarDate(69035), (CalendarDate{1990, 1, 1}));
  EXPECT_EQ(calendarDate(dayNumber({1989, 1, 3})), (CalendarDate{1989, 1, 3}));
  // Day 3 would be 31 December 1800, which isValidDate refuses too; day 4 is the first with a
  // date.
  EXPECT_FALSE(calendarDate(0));
  EXPECT_FALSE(calendarDate(3));
  EXPECT_FALSE(calendarDate(kLastValidDay + 1));
}

TEST(DayNumber, RefusesImpossibleDates) {
  EXPECT_TRUE(isValidDate({2000, 2, 29}));
  EXPECT_FALSE(isValidDate({1900, 2, 29}));
  EXPECT_FALSE(isValidDate({1990, 4, 31}));
  EXPECT_FALSE(isValidDate({1990, 13, 1}));
  EXPECT_FALSE(isValidDate({1800, 12, 31}));
}

}  // namespace
}  // namespace domira
