#include "data/codec.h"

#include "pc/byte_order.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace domira {

namespace {
int64_t largestOf(int digits) {
  int64_t n = 0;
  for (int i = 0; i < digits; ++i) n = n * 10 + 9;
  return n;
}
}  // namespace

void encodePacked(int64_t value, int digits, std::span<uint8_t> out) {
  const bool negative = value < 0;
  uint64_t magnitude = negative ? static_cast<uint64_t>(-(value + 1)) + 1 : static_cast<uint64_t>(value);
  const auto largest = static_cast<uint64_t>(largestOf(digits));
  if (magnitude > largest) magnitude = largest;
  if (magnitude == 0) {
    for (uint8_t& b : out) b = 0;
    return;
  }
  // Nibble 0 is the sign, nibbles 1..digits the digits; a trailing nibble is 0.
  const int nibbles = static_cast<int>(out.size()) * 2;
  for (uint8_t& b : out) b = 0;
  for (int nibble = digits; nibble >= 1; --nibble) {
    const uint8_t digit = static_cast<uint8_t>(magnitude % 10);
    magnitude /= 10;
    if (nibble < nibbles) out[nibble / 2] |= (nibble % 2 == 0) ? digit << 4 : digit;
  }
  if (negative) out[0] |= 0x80;
}

namespace {
// The two digits of each byte after the first, as one number: a damaged nibble reads as
// its nearest digit, never as garbage.
constexpr auto kDigitPairs = [] {
  std::array<uint8_t, 256> pairs{};
  for (int b = 0; b < 256; ++b) pairs[b] = static_cast<uint8_t>(std::min(b >> 4, 9) * 10 + std::min(b & 0x0F, 9));
  return pairs;
}();
constexpr auto kPowersOf100 = [] {
  std::array<int64_t, 10> powers{};
  powers[0] = 1;
  for (size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 100;
  return powers;
}();
}  // namespace

int64_t decodePacked(std::span<const uint8_t> in, int digits) {
  if (in.empty()) return 0;
  // Digit k (from 1) is the low nibble of byte k / 2 when k is odd, the high one when even;
  // a byte after the first holds two digits, high nibble first.
  const int last = std::min(digits, static_cast<int>(in.size()) * 2 - 1);
  if (last < 1) return 0;
  const int pairs = (last - 1) / 2;
  if (pairs >= static_cast<int>(kPowersOf100.size())) {
    // More digits than a whole number holds: read in turn, as far as it goes.
    int64_t value = std::min(in[0] & 0x0F, 9);
    for (int i = 1; i <= pairs; ++i) value = value * 100 + kDigitPairs[in[i]];
    return (in[0] & 0x80) ? -value : value;
  }
  const bool half = (last - 1) % 2 == 1;  // the last digit stands alone in a high nibble
  // Each pair times its own power of 100, so that no multiplication waits for another.
  const int scale = half ? 10 : 1;
  int64_t value = std::min(in[0] & 0x0F, 9) * kPowersOf100[pairs] * scale;
  for (int i = 1; i <= pairs; ++i) value += kDigitPairs[in[i]] * kPowersOf100[pairs - i] * scale;
  if (half) value += std::min(in[pairs + 1] >> 4, 9);
  return (in[0] & 0x80) ? -value : value;
}

void encodeLong(int32_t value, std::span<uint8_t> out) {
  put32le(out.data(), static_cast<uint32_t>(value));
}

int32_t decodeLong(std::span<const uint8_t> in) {
  return static_cast<int32_t>(get32le(in.data()));
}

namespace {
// Days from 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
constexpr int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

CalendarDate civilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

constexpr int64_t kDayZero = daysFromCivil(1800, 12, 28);

int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}
}  // namespace

bool isValidDate(CalendarDate d) {
  return d.year >= 1801 && d.year <= 2099 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
         d.day <= daysInMonth(d.year, d.month);
}

int32_t dayNumber(CalendarDate d) {
  return static_cast<int32_t>(daysFromCivil(d.year, static_cast<unsigned>(d.month), static_cast<unsigned>(d.day)) -
                              kDayZero);
}

std::optional<CalendarDate> calendarDate(int32_t n) {
  if (n < kFirstValidDay || n > kLastValidDay) return std::nullopt;
  return civilFromDays(kDayZero + n);
}

}  // namespace domira
