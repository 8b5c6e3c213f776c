#include "pc/clock.h"

#include <sys/time.h>

#include <ctime>

namespace domira {

ClockReading SystemClock::now() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  std::tm local{};
  const time_t seconds = tv.tv_sec;
  localtime_r(&seconds, &local);
  return {{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday},
          ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 100 + static_cast<int>(tv.tv_usec / 10000)};
}

}  // namespace domira
