// A day of the calendar, as the PC's clock reports it and as the date fields hold it.
#pragma once

namespace domira {

struct CalendarDate {
  int year;
  int month;  // 1..12
  int day;    // 1..31
  constexpr bool operator==(const CalendarDate&) const = default;
};

}  // namespace domira
