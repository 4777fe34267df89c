// Local time, the monotonic clock and the length of "one minute".
#include "platform/clock.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

TEST(PlatformClock, LocalTimeMatchesTheCRunTime) {
  // Up to five attempts are made. Whenever time() changes during the call the attempt is dropped,
  // since both readings must fall in the same second.
  for (int attempt = 0; attempt < 5; ++attempt) {
    time_t before = time(nullptr);
    PlLocalTime now;
    PlGetLocalTime(&now);
    if (time(nullptr) != before) continue;  // a second boundary passed in between
    tm expected;
    localtime_r(&before, &expected);
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
    EXPECT_EQ(now.year, expected.tm_year + 1900);
    EXPECT_EQ(now.month, expected.tm_mon + 1);
    EXPECT_EQ(now.day, expected.tm_mday);
    EXPECT_EQ(now.dayOfWeek, expected.tm_wday);
    EXPECT_EQ(now.hour, expected.tm_hour);
    EXPECT_EQ(now.minute, expected.tm_min);
    EXPECT_EQ(now.second, expected.tm_sec);
    EXPECT_LT(now.milliseconds, 1000);
    return;
  }
  FAIL() << "the clock kept crossing second boundaries";
}

TEST(PlatformClock, SleepLastsAtLeastItsTime) {
  uint64_t start = PlMonotonicMilliseconds();
  PlSleep(30);
  // The span is measured on the monotonic clock, so a change of wall time cannot shorten it.
  EXPECT_GE(PlMonotonicMilliseconds() - start, 30u);
}

TEST(PlatformClock, TheTestSeamShortensTheMinuteAndZeroRestoresIt) {
  // A nonzero value overrides the minute, and 0 restores the full 60000 ms.
  PlSetMillisecondsPerMinuteForTesting(100);
  EXPECT_EQ(PlMillisecondsPerMinute(), 100u);
  PlSetMillisecondsPerMinuteForTesting(0);
  EXPECT_EQ(PlMillisecondsPerMinute(), 60000u);
}

// The environment is read once per process, so each case runs in a fresh child process.
void ExitWithMinuteFromEnvironment(const char* value, bool thenRestore) {
  setenv("KT_TEST_MINUTE_MS", value, 1);
  uint32_t minute = PlMillisecondsPerMinute();
  if (thenRestore) {
    PlSetMillisecondsPerMinuteForTesting(0);
    minute = PlMillisecondsPerMinute();
  }
  // The exit code encodes the result: 0 for 60000, 1 for 250, and 2 for anything else.
  _exit(minute == 60000 ? 0 : minute == 250 ? 1 : 2);
}

TEST(PlatformClockDeathTest, TheEnvironmentShortensTheMinuteForAWholeProcess) {
  // The threadsafe style runs each death test in a freshly started process, which has not yet read
  // the environment.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ExitWithMinuteFromEnvironment("250", false), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(ExitWithMinuteFromEnvironment("250", true), testing::ExitedWithCode(0), "");
  // Each of these values is rejected, so the minute stays 60000: zero, negative, non-numeric, a
  // trailing unit, empty, above 60000, and too large to parse.
  for (const char* refused : {"0", "-5", "abc", "250ms", "", "60001", "99999999999"}) {
    EXPECT_EXIT(ExitWithMinuteFromEnvironment(refused, false), testing::ExitedWithCode(0), "")
        << "value " << refused;
  }
}

}  // namespace
