// Time services on Linux: local time, sleeping, a monotonic clock and the length of a minute.
//
// Owns the process-wide length of "one minute" used by waits and timer periods written in
// minutes.
#include "platform/clock.h"

#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {

constexpr uint32_t kRealMinute = 60000;

// 0 until first asked for, then the minute in force.
std::atomic<uint32_t> g_millisecondsPerMinute{0};

// KT_TEST_MINUTE_MS shortens the minute for a whole process (a handler run from a test); only a
// whole positive number up to a real minute counts.
uint32_t MinuteFromEnvironment() {
  const char* text = getenv("KT_TEST_MINUTE_MS");
  if (text == nullptr || *text < '0' || *text > '9') return kRealMinute;
  errno = 0;
  char* end = nullptr;
  unsigned long value = strtoul(text, &end, 10);
  if (errno != 0 || *end != '\0' || value == 0 || value > kRealMinute) return kRealMinute;
  return static_cast<uint32_t>(value);
}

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

uint32_t PlMillisecondsPerMinute() {
  uint32_t minute = g_millisecondsPerMinute.load();
  if (minute != 0) return minute;
  uint32_t unset = 0;
  // A concurrent PlSetMillisecondsPerMinuteForTesting wins over the environment.
  g_millisecondsPerMinute.compare_exchange_strong(unset, MinuteFromEnvironment());
  return g_millisecondsPerMinute.load();
}

void PlSetMillisecondsPerMinuteForTesting(uint32_t milliseconds) {
  g_millisecondsPerMinute.store(milliseconds == 0 ? kRealMinute : milliseconds);
}
