// The system clock: today's date and the time of day.
#pragma once

#include <string>

#include "pc/calendar_date.h"

namespace domira {

struct ClockReading {
  CalendarDate date;
  int hundredths;  // hundredths of a second since midnight
};

// "20261222-101500": the date and the time to the second, as file names carry them.
std::string fileTimeStamp(ClockReading reading);

class Clock {
 public:
  virtual ~Clock() = default;
  virtual ClockReading now() = 0;
};

class SystemClock : public Clock {
 public:
  ClockReading now() override;
};

// A clock that says what the test sets.
class FixedClock : public Clock {
 public:
  explicit FixedClock(ClockReading reading) : reading_(reading) {}
  ClockReading now() override { return reading_; }
  void set(ClockReading reading) { reading_ = reading; }

 private:
  ClockReading reading_;
};

}  // namespace domira
