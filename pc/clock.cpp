/*
 * Reads the system's local time as a date with the hundredths since midnight, and formats such a
 * reading for file names.
 */
#include "pc/clock.h"

#include <sys/time.h>

#include <cstdio>
#include <ctime>

namespace domira {

std::string fileTimeStamp(ClockReading reading) {
  const int seconds = reading.hundredths / 100;
  char stamp[32];
  // 3690000 hundredths are 36900 seconds, which print as 101500.
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", reading.date.year, reading.date.month,
                reading.date.day, seconds / 3600, seconds / 60 % 60, seconds % 60);
  return stamp;
}

ClockReading SystemClock::now() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  std::tm local{};
  const time_t seconds = tv.tv_sec;
  localtime_r(&seconds, &local);
  // tm counts years from 1900 and months from 0.
  return {{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday},
          ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 100 + static_cast<int>(tv.tv_usec / 10000)};
}

}  // namespace domira
