// How field values are stored inside a record: packed decimals, little-endian longs and
// day numbers (days counted from 28 December 1800).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "pc/calendar_date.h"

namespace domira {

// A decimal of `digits` digits and no places in (digits + 2) / 2 bytes: a sign nibble
// (0 or 8) first, then the digits, most significant first. Values beyond the field's
// digits are clamped to the largest value it can hold, so nothing wraps around.
void encodePacked(int64_t value, int digits, std::span<uint8_t> out);
int64_t decodePacked(std::span<const uint8_t> in, int digits);

void encodeLong(int32_t value, std::span<uint8_t> out);
int32_t decodeLong(std::span<const uint8_t> in);

inline constexpr int32_t kFirstValidDay = 4;        // 1 January 1801
inline constexpr int32_t kLastValidDay = 109211;    // 31 December 2099

bool isValidDate(CalendarDate d);  // a real calendar day from 1801 to 2099
int32_t dayNumber(CalendarDate d);
// The calendar date of a day number, or nothing outside 1 January 1801 .. 31 December 2099.
std::optional<CalendarDate> calendarDate(int32_t dayNumber);

}  // namespace domira
