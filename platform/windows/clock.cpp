// Time services on Windows: GetLocalTime, Sleep and GetTickCount64.
#include "platform/clock.h"

#include <windows.h>

// Copies each SYSTEMTIME field into the platform record; a null pointer returns before the clock
// is read.
void PlGetLocalTime(PlLocalTime* time) {
  if (time == nullptr) return;
  SYSTEMTIME now;
  GetLocalTime(&now);
  time->year = now.wYear;
  time->month = now.wMonth;
  time->dayOfWeek = now.wDayOfWeek;
  time->day = now.wDay;
  time->hour = now.wHour;
  time->minute = now.wMinute;
  time->second = now.wSecond;
  time->milliseconds = now.wMilliseconds;
}

void PlSleep(uint32_t milliseconds) { Sleep(milliseconds); }

// A 64-bit count of milliseconds since system start, so it does not wrap as a 32-bit tick count
// would.
uint64_t PlMonotonicMilliseconds() { return GetTickCount64(); }

