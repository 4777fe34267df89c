// Time services: local time with milliseconds, sleeping, and the length of "one minute".
//
// Waits and timer periods that are written in minutes ask PlMillisecondsPerMinute how long a
// minute is. Production code always sees 60000; tests shorten it through
// PlSetMillisecondsPerMinuteForTesting or, for a whole test process such as the handler run from
// a test, the environment variable KT_TEST_MINUTE_MS.
#pragma once

#include <cstdint>

struct PlLocalTime {
  uint16_t year;
  uint16_t month;         // 1-12
  uint16_t dayOfWeek;     // 0 = Sunday
  uint16_t day;           // 1-31
  uint16_t hour;
  uint16_t minute;
  uint16_t second;
  uint16_t milliseconds;
};

void PlGetLocalTime(PlLocalTime* time);

void PlSleep(uint32_t milliseconds);

// Milliseconds since an arbitrary fixed point, never going back.
uint64_t PlMonotonicMilliseconds();

uint32_t PlMillisecondsPerMinute();
// 0 restores the real minute.
void PlSetMillisecondsPerMinuteForTesting(uint32_t milliseconds);
