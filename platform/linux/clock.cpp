// Time services on Linux: local time, sleeping, a monotonic clock.
#include "platform/clock.h"

#include <time.h>

#include <cerrno>

namespace {

timespec Now(clockid_t clock) {
  timespec now;
  clock_gettime(clock, &now);
  return now;
}

}  // namespace

void PlGetLocalTime(PlLocalTime* time) {
  if (time == nullptr) return;
  timespec now = Now(CLOCK_REALTIME);
  tm local;
  localtime_r(&now.tv_sec, &local);
  time->year = static_cast<uint16_t>(local.tm_year + 1900);
  time->month = static_cast<uint16_t>(local.tm_mon + 1);
  time->dayOfWeek = static_cast<uint16_t>(local.tm_wday);
  time->day = static_cast<uint16_t>(local.tm_mday);
  time->hour = static_cast<uint16_t>(local.tm_hour);
  time->minute = static_cast<uint16_t>(local.tm_min);
  // A leap second shows as second 59, as the Windows clock never reports 60.
  time->second = static_cast<uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
  time->milliseconds = static_cast<uint16_t>(now.tv_nsec / 1000000);
}

void PlSleep(uint32_t milliseconds) {
  // An absolute deadline, so that interruptions by signals neither shorten nor stretch the
  // sleep.
  timespec deadline = Now(CLOCK_MONOTONIC);
  deadline.tv_sec += milliseconds / 1000;
  deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

uint64_t PlMonotonicMilliseconds() {
  timespec now = Now(CLOCK_MONOTONIC);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

