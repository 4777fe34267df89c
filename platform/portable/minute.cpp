// The length of "one minute" for waits and timer periods written in minutes, shared by every
// platform. Production code always sees 60000 ms; tests shorten it for their own process with
// PlSetMillisecondsPerMinuteForTesting, or for a whole child process (a handler run from a test)
// with the environment variable KT_TEST_MINUTE_MS.
#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "platform/clock.h"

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

}  // namespace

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
