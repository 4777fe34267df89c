// Tests of the store's date and time values: layout, constructors, text forms, readers,
// comparison, calendar arithmetic, the current time and the format-driven parser.
#include "store/values/datetimevalues.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "store/storetestsupport.h"

namespace {

// Holder for a record returned by the Create and Convert functions, released when it is reset or
// goes out of scope.
template <typename T>
using Owned = kttest::CBlock<T>;

// Copies and frees a returned string; a null result becomes "<null>", so refusals compare as text.
std::string TakeText(char* text) {
  if (text == nullptr) return "<null>";
  std::string copy = text;
  free(text);
  return copy;
}

// VelDateTimeToString gives null for a null record or a record with neither part, which TakeText
// prints as "<null>".
std::string Print(const VelDateTime* record) { return TakeText(VelDateTimeToString(record)); }

// Reads with the complete reader, which fills a missing date or time with zeros.
Owned<VelDateTime> Parse(const char* text) {
  return Owned<VelDateTime>(ConvertStringToVelDateTime(text));
}

// ---------------------------------------------------------------------------------------------
// Layout and constructors

TEST(VelDateTimeLayout, ByteCopyIsACompleteIndependentValue) {
  // The record's bytes are copied out and the original released before the copy is read, so the
  // record has to hold its values inline for the copy to print correctly.
  Owned<VelDateTime> original(CreateVelDateTime(2010, 5, 1, 8, 9, 10));
  ASSERT_NE(original, nullptr);
  unsigned char stored[VEL_DATETIME_WIDTH];
  memcpy(stored, original.get(), sizeof stored);
  original.reset();  // the copy must not refer to anything the original owned
  VelDateTime copy;
  memcpy(&copy, stored, sizeof copy);
  EXPECT_EQ(Print(&copy), "2010-05-01 08:09:10");
}

TEST(VelDateTimeConstructors, FieldsAreTruncatedToTheirWidths) {
  // Fields are cut to their widths without a calendar check: year 65536+2010 keeps 2010 in 16
  // bits, month 261 keeps 5, day 257 keeps 1, hour 279 keeps 23, minute -1 becomes 255, second 300
  // becomes 44.
  Owned<VelDate> date(CreateVelDate(65536 + 2010, 256 + 5, 257));
  ASSERT_NE(date, nullptr);
  EXPECT_EQ(date->year, 2010);
  EXPECT_EQ(date->month, 5);
  EXPECT_EQ(date->day, 1);
  Owned<VelTime> time(CreateVelTime(256 + 23, -1, 300));
  ASSERT_NE(time, nullptr);
  EXPECT_EQ(time->hour, 23);
  EXPECT_EQ(time->minute, 255);
  EXPECT_EQ(time->second, 44);
  Owned<VelDateTime> both(CreateVelDateTime(2010, 13, 45, 25, 61, 99));
  ASSERT_NE(both, nullptr);
  EXPECT_EQ(both->hasDate, 1);
  EXPECT_EQ(both->hasTime, 1);
  EXPECT_EQ(both->reserved[0], 0);
  EXPECT_EQ(both->reserved[1], 0);
  // Month 13, day 45 and the other out-of-range fields print as given, because nothing normalises
  // them here.
  EXPECT_EQ(Print(both.get()), "2010-13-45 25:61:99");
}

TEST(VelDateTimeText, FormsOfEachRecord) {
  Owned<VelDate> date(CreateVelDate(7, 1, 2));
  Owned<VelTime> time(CreateVelTime(3, 4, 5));
  // The year is padded to four digits, so 7 prints as 0007.
  EXPECT_EQ(TakeText(VelDateToString(date.get())), "0007-01-02");
  EXPECT_EQ(TakeText(VelTimeToString(time.get())), "03:04:05");
  EXPECT_EQ(TakeText(VelDateToString(nullptr)), "<null>");
  EXPECT_EQ(TakeText(VelTimeToString(nullptr)), "<null>");
  EXPECT_EQ(Print(nullptr), "<null>");
  VelDateTime neither;
  memset(&neither, 0, sizeof neither);
  // A record with neither hasDate nor hasTime set prints as "<null>", the same as a null record.
  EXPECT_EQ(Print(&neither), "<null>");
}

// ---------------------------------------------------------------------------------------------
// Readers

struct ReaderCase {
  // The text handed to both readers.
  const char* text;
  // The printed result of the complete reader, or "<null>" when it refuses.
  const char* complete;  // through ConvertStringToVelDateTime
  // The printed result of the partial reader, or "<null>" when it refuses.
  const char* partial;   // through ConvertStringToVelGenDateTime
};

// Names the case by its text in failure messages.
std::ostream& operator<<(std::ostream& out, const ReaderCase& c) {
  return out << '"' << c.text << '"';
}

class VelDateTimeReaders : public ::testing::TestWithParam<ReaderCase> {};

// The complete reader fills absent parts with zeros, while the partial reader keeps only the parts
// the text gives.
TEST_P(VelDateTimeReaders, ReadAndPrintBack) {
  const ReaderCase& c = GetParam();
  Owned<VelDateTime> complete(ConvertStringToVelDateTime(c.text));
  Owned<VelDateTime> partial(ConvertStringToVelGenDateTime(c.text));
  EXPECT_EQ(Print(complete.get()), c.complete);
  EXPECT_EQ(Print(partial.get()), c.partial);
}

// Wraps traced: "70000-300-1" keeps 70000 mod 65536 = 4464 and 300 mod 256 = 44. "4294969306" is
// 2^32+2010 and wraps to 2010. "--1" reads -1, stored as 255. "2010 -05-01" stops after the year,
// and "T" ends the reading after the date.
INSTANTIATE_TEST_SUITE_P(
    Texts, VelDateTimeReaders,
    ::testing::Values(ReaderCase{"2010-05-01", "2010-05-01 00:00:00", "2010-05-01"},
                      ReaderCase{"7:5:9", "0000-00-00 07:05:09", "07:05:09"},
                      ReaderCase{"2010-05-01 08:09:10", "2010-05-01 08:09:10",
                                 "2010-05-01 08:09:10"},
                      ReaderCase{"2010-5-1 8:00", "2010-05-01 08:00:00", "2010-05-01 08:00:00"},
                      ReaderCase{"2010-13-45", "2010-13-45 00:00:00", "2010-13-45"},
                      ReaderCase{"70000-300-1", "4464-44-01 00:00:00", "4464-44-01"},
                      ReaderCase{"  2010- 05", "2010-05-00 00:00:00", "2010-05-00"},
                      ReaderCase{"x-y", "0000-00-00 00:00:00", "0000-00-00"},
                      ReaderCase{"99999999999999999999-1-1", "65535-01-01 00:00:00",
                                 "65535-01-01"},
                      // Numbers follow scanf's %d (a sign, blanks before it) and wrap past
                      // 32 bits; the reading stops at the first text the pattern does not take.
                      ReaderCase{"2010-+5-1", "2010-05-01 00:00:00", "2010-05-01"},
                      ReaderCase{"2010--1-1", "2010-255-01 00:00:00", "2010-255-01"},
                      ReaderCase{"4294969306-1-1", "2010-01-01 00:00:00", "2010-01-01"},
                      ReaderCase{"2010-05-01\t08:09:10", "2010-05-01 08:09:10",
                                 "2010-05-01 08:09:10"},
                      ReaderCase{"2010 -05-01 08:09", "2010-00-00 00:00:00",
                                 "2010-00-00 00:00:00"},
                      ReaderCase{"2010-05-01T08:09:10", "2010-05-01 00:00:00",
                                 "2010-05-01 00:00:00"},
                      ReaderCase{"08:09:10.75 extra", "0000-00-00 08:09:10", "08:09:10"},
                      ReaderCase{"- 5:1", "0000-00-00 00:00:00", "0000-00-00 00:00:00"},
                      ReaderCase{"2010 05 01", "<null>", "<null>"},
                      ReaderCase{"", "<null>", "<null>"}));

// Each reader logs "datetimeStr NULL" once for a null text, three messages in all.
// ConvertStringToVelDateTime's trace line is counted twice across the three calls.
TEST(VelDateTimeReadersLog, MessagesForMissingAndForeignTexts) {
  storetest::CapturedLog log;
  EXPECT_EQ(ConvertStringToVelDateTime(nullptr), nullptr);
  EXPECT_EQ(ConvertStringToVelGenDateTime(nullptr), nullptr);
  EXPECT_EQ(ConvertStringToVelDateOrTime(nullptr), nullptr);
  EXPECT_EQ(log.Count("[ERROR]", "datetimeStr NULL \n"), 3u);
  EXPECT_EQ(log.Count("[TRACE]", "Inside ConvertStringToVelDateTime \n"), 2u);
  EXPECT_TRUE(log.Has("[TRACE]", "Inside ConvertStringToVelGenDateTime \n"));

  // For "2010 05 01" the complete reader returns null without the "not a datetimeStr" message;
  // only the partial reader logs it.
  EXPECT_EQ(ConvertStringToVelDateTime("2010 05 01"), nullptr);
  EXPECT_FALSE(log.Has("[ERROR]", "The String is not a datetimeStr \n"));
  EXPECT_EQ(ConvertStringToVelGenDateTime("2010 05 01"), nullptr);
  EXPECT_TRUE(log.Has("[ERROR]", "The String is not a datetimeStr \n"));
}

// The returned record's type follows the text: a date text gives a VelDate, a time text a VelTime,
// and both a VelDateTime, so the caller casts by what it passed. "20100501" is refused.
TEST(VelDateTimeReaders, DateOrTimeGivesTheRecordTheTextNames) {
  Owned<VelDate> date(static_cast<VelDate*>(ConvertStringToVelDateOrTime("2010-05-01")));
  ASSERT_NE(date, nullptr);
  EXPECT_EQ(TakeText(VelDateToString(date.get())), "2010-05-01");
  Owned<VelTime> time(static_cast<VelTime*>(ConvertStringToVelDateOrTime("7:5:9")));
  ASSERT_NE(time, nullptr);
  EXPECT_EQ(TakeText(VelTimeToString(time.get())), "07:05:09");
  Owned<VelDateTime> both(
      static_cast<VelDateTime*>(ConvertStringToVelDateOrTime("2010-05-01 07:05:09")));
  ASSERT_NE(both, nullptr);
  EXPECT_EQ(Print(both.get()), "2010-05-01 07:05:09");
  EXPECT_EQ(ConvertStringToVelDateOrTime("20100501"), nullptr);
}

// The typed reader (the one database drivers use): parts by type, missing fields 0, refusals
// leave the record as it was. The full table of texts is in the ODBC driver's tests.
TEST(VelDateTimeTypedReader, PartsByTypeAndRefusalsLeaveTheRecord) {
  // Types 16, 17 and 18 are read as date, time and date-time in these cases. A date-time needs
  // both parts, so "12:34:56" as 18 is refused. Trailing fractions are dropped, while other
  // trailing text refuses the value.
  struct Case {
    const char* text;
    uint8_t type;
    const char* printed;   // null: refused
  } cases[] = {
      {"2024-01-01", 16, "2024-01-01"},         {"2024-01-01", 18, "2024-01-01 00:00:00"},
      {"10:20", 17, "10:20:00"},                {"10:20:30.25", 18, nullptr},
      {"10:20:30.25", 17, "10:20:30"},          {"2024-01-01", 17, nullptr},
      {"2024-01-01x", 16, nullptr},             {"x", 18, nullptr},
      {"2024-01-01", 15, nullptr},              {"2024-01-01", 19, nullptr},
      // The fixed-width form databases answer in, and the shapes just beside it.
      {"2024-05-06 12:34:56", 18, "2024-05-06 12:34:56"},
      {"2024-05-06 12:34:56.789", 18, "2024-05-06 12:34:56"},
      {"2024-05-06 12:34:56x", 18, nullptr},    {"2024-05-06 12:34:56", 16, nullptr},
      {"2024-05-06 12:34:56", 17, nullptr},     {"12:34:56", 17, "12:34:56"},
      {"12:34:56", 18, nullptr},                {"2024-05-06", 16, "2024-05-06"},
      {"2024-5-6 7:08:09", 18, "2024-05-06 07:08:09"},
      {"02024-05-06 12:34:56", 18, "2024-05-06 12:34:56"},
      {"2024-05-06  12:34:56", 18, "2024-05-06 12:34:56"},
      {"2024-05-06 12:34:056", 18, "2024-05-06 12:34:56"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " as " + std::to_string(c.type));
    VelDateTime record;
    // Filling the record with 0xA5 makes any write by a refused read show up in the memcmp below.
    memset(&record, 0xA5, sizeof record);
    const VelDateTime before = record;
    ASSERT_EQ(ReadVelDateTimeOfType(c.text, c.type, &record), c.printed != nullptr);
    if (c.printed == nullptr) {
      EXPECT_EQ(memcmp(&record, &before, sizeof record), 0);
      continue;
    }
    EXPECT_EQ(Print(&record), c.printed);
    // A successful read clears both reserved bytes, even though they started as 0xA5.
    EXPECT_EQ(record.reserved[0], 0);
    EXPECT_EQ(record.reserved[1], 0);
  }
  VelDateTime record{};
  // A null text or a null record is refused.
  EXPECT_FALSE(ReadVelDateTimeOfType(nullptr, 16, &record));
  EXPECT_FALSE(ReadVelDateTimeOfType("2024-01-01", 16, nullptr));
}

// ---------------------------------------------------------------------------------------------
// Comparison

TEST(VelDateTimeCompare, StrictlyLaterByFieldOrder) {
  // CompareVelDateTime is true only when the first value is strictly later, so equal values give
  // false. The cases change one field at a time, from year down to second, against a later lower
  // field.
  struct Case {
    const char* first;
    const char* second;
    bool later;
  };
  const Case cases[] = {
      {"2010-01-01 00:00:01", "2010-01-01 00:00:00", true},
      {"2010-01-01 00:00:00", "2010-01-01 00:00:01", false},
      {"2010-01-01 00:00:00", "2010-01-01 00:00:00", false},
      {"2011-01-01 00:00:00", "2010-12-31 23:59:59", true},
      {"2010-02-01 00:00:00", "2010-01-31 23:59:59", true},
      {"2010-01-02 00:00:00", "2010-01-01 23:59:59", true},
      {"2010-01-01 01:00:00", "2010-01-01 00:59:59", true},
      {"2010-01-01 00:01:00", "2010-01-01 00:00:59", true},
  };
  for (const Case& c : cases) {
    Owned<VelDateTime> first = Parse(c.first);
    Owned<VelDateTime> second = Parse(c.second);
    EXPECT_EQ(CompareVelDateTime(first.get(), second.get()), c.later) << c.first << " " << c.second;
  }
}

TEST(VelDateTimeCompare, AbsentRecordsAndPartsCountAsNothingOrZero) {
  Owned<VelDateTime> value = Parse("2010-01-01 00:00:00");
  // A null on either side gives false.
  EXPECT_FALSE(CompareVelDateTime(value.get(), nullptr));
  EXPECT_FALSE(CompareVelDateTime(nullptr, value.get()));
  Owned<VelDateTime> dateOnly(ConvertStringToVelGenDateTime("2010-01-01"));
  Owned<VelDateTime> later = Parse("2010-01-01 00:00:01");
  // A date-only value compares equal to midnight in both directions and earlier than 00:00:01, so
  // its missing time counts as zero.
  EXPECT_FALSE(CompareVelDateTime(dateOnly.get(), value.get()));
  EXPECT_FALSE(CompareVelDateTime(value.get(), dateOnly.get()));
  EXPECT_TRUE(CompareVelDateTime(later.get(), dateOnly.get()));
}

// ---------------------------------------------------------------------------------------------
// Arithmetic

struct ShiftCase {
  // The value before shifting, read with the complete reader.
  const char* start;
  // The number of units to shift by, unsigned, so a single case can reach 4294967295.
  uint32_t amount;
  // The unit code passed to the arithmetic functions.
  int unit;
  // True selects AddToVelDateTime, false selects SubtractFromVelDateTime.
  bool add;
  // The printed value expected after the shift.
  const char* expected;
};

// Describes the shift in failure messages.
std::ostream& operator<<(std::ostream& out, const ShiftCase& c) {
  return out << c.start << (c.add ? " + " : " - ") << c.amount << " of unit " << c.unit;
}

class VelDateTimeArithmetic : public ::testing::TestWithParam<ShiftCase> {};

// The shift modifies the record in place and returns the same pointer.
TEST_P(VelDateTimeArithmetic, ShiftsAndNormalises) {
  const ShiftCase& c = GetParam();
  Owned<VelDateTime> value = Parse(c.start);
  ASSERT_NE(value, nullptr);
  VelDateTime* result = c.add ? AddToVelDateTime(value.get(), c.amount, c.unit)
                              : SubtractFromVelDateTime(value.get(), c.amount, c.unit);
  EXPECT_EQ(result, value.get());
  EXPECT_EQ(Print(value.get()), c.expected);
}

// Traced: 2010-03-31 minus a month is February 31, which carries to March 3 since 2010's February
// has 28 days. 999 ms is truncated to no change, while 1500 ms adds one second. Jan 31 plus 13
// months is 2011-02-31, giving 2011-03-03. 23:59:60 with amount 0 normalises to the next day. The
// unknown unit 42 leaves the value unchanged.
INSTANTIATE_TEST_SUITE_P(
    Units, VelDateTimeArithmetic,
    ::testing::Values(
        ShiftCase{"2010-01-15 00:00:00", 30, VEL_UNIT_DAYS, true, "2010-02-14 00:00:00"},
        ShiftCase{"2010-03-31 12:00:00", 1, VEL_UNIT_MONTHS, false, "2010-03-03 12:00:00"},
        ShiftCase{"2010-01-01 00:00:00", 1500, VEL_UNIT_MILLISECONDS, true, "2010-01-01 00:00:01"},
        ShiftCase{"2010-01-01 00:00:00", 999, VEL_UNIT_MILLISECONDS, true, "2010-01-01 00:00:00"},
        ShiftCase{"2010-12-25 10:00:00", 2, VEL_UNIT_WEEKS, true, "2011-01-08 10:00:00"},
        ShiftCase{"2010-01-01 00:00:00", 2000000000, VEL_UNIT_NANOSECONDS, true,
                  "2010-01-01 00:00:02"},
        ShiftCase{"2010-01-01 00:00:00", 3000000, VEL_UNIT_MICROSECONDS, true,
                  "2010-01-01 00:00:03"},
        ShiftCase{"2011-01-01 00:00:00", 1, VEL_UNIT_SECONDS, false, "2010-12-31 23:59:59"},
        ShiftCase{"2010-01-01 23:30:00", 90, VEL_UNIT_MINUTES, true, "2010-01-02 01:00:00"},
        ShiftCase{"2010-01-01 00:00:00", 25, VEL_UNIT_HOURS, false, "2009-12-30 23:00:00"},
        ShiftCase{"2010-01-31 00:00:00", 13, VEL_UNIT_MONTHS, true, "2011-03-03 00:00:00"},
        ShiftCase{"2012-02-28 00:00:00", 1, VEL_UNIT_DAYS, true, "2012-02-29 00:00:00"},
        ShiftCase{"2000-03-01 00:00:00", 1, VEL_UNIT_DAYS, false, "2000-02-29 00:00:00"},
        ShiftCase{"1900-03-01 00:00:00", 1, VEL_UNIT_DAYS, false, "1900-02-28 00:00:00"},
        ShiftCase{"2000-01-01 00:00:00", 4294967295u, VEL_UNIT_SECONDS, true,
                  "2136-02-07 06:28:15"},
        ShiftCase{"9999-12-31 23:59:59", 1, VEL_UNIT_SECONDS, true, "10000-01-01 00:00:00"},
        ShiftCase{"2010-06-30 23:59:60", 0, 0, true, "2010-07-01 00:00:00"},
        ShiftCase{"2010-06-15 10:00:00", 7, 42, true, "2010-06-15 10:00:00"}));

TEST(VelDateTimeArithmeticZone, ShiftingNeverMovesTheHourAcrossDaylightSaving) {
  // TZ is saved and restored around the test, with tzset after each change, so later tests see the
  // original zone.
  const char* old = getenv("TZ");
  std::string saved = old != nullptr ? old : "";
  setenv("TZ", "America/New_York", 1);
  tzset();
  Owned<VelDateTime> value = Parse("2010-03-14 01:30:00");
  AddToVelDateTime(value.get(), 1, VEL_UNIT_HOURS);
  // 02:30 does not exist in New York on that date, and 12:00 plus a day across the autumn change
  // stays 12:00, so the arithmetic is not moved by daylight saving.
  EXPECT_EQ(Print(value.get()), "2010-03-14 02:30:00");
  Owned<VelDateTime> day = Parse("2010-11-06 12:00:00");
  AddToVelDateTime(day.get(), 1, VEL_UNIT_DAYS);
  EXPECT_EQ(Print(day.get()), "2010-11-07 12:00:00");
  if (old != nullptr) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST(VelDateTimeArithmeticRefusals, NullAndPartialRecordsStayUnchanged) {
  // Null and partial records give null from both functions. The two partial texts log one error
  // per call, four in all, and still print unchanged.
  storetest::CapturedLog log;
  EXPECT_EQ(AddToVelDateTime(nullptr, 1, VEL_UNIT_DAYS), nullptr);
  EXPECT_EQ(SubtractFromVelDateTime(nullptr, 1, VEL_UNIT_DAYS), nullptr);
  for (const char* text : {"2010-05-01", "10:00:00"}) {
    Owned<VelDateTime> partial(ConvertStringToVelGenDateTime(text));
    EXPECT_EQ(AddToVelDateTime(partial.get(), 1, VEL_UNIT_DAYS), nullptr) << text;
    EXPECT_EQ(SubtractFromVelDateTime(partial.get(), 1, VEL_UNIT_DAYS), nullptr) << text;
    EXPECT_EQ(Print(partial.get()), text);
  }
  EXPECT_EQ(log.Count("[ERROR]", "Date arithmetic needs a value with both a date and a time.\n"),
            4u);
}

// Records carry no calendar check; fields beyond what "%Y-%m-%d %H:%M:%S" reads are carried by
// the normalisation, and the year of the result wraps at the width of its field.
INSTANTIATE_TEST_SUITE_P(
    OutsideTheCalendar, VelDateTimeArithmetic,
    ::testing::Values(
        ShiftCase{"2010-13-01 00:00:00", 1, VEL_UNIT_DAYS, false, "2010-12-31 00:00:00"},
        ShiftCase{"2010-13-45 10:00:00", 0, VEL_UNIT_SECONDS, true, "2011-02-14 10:00:00"},
        ShiftCase{"2010-00-10 00:00:00", 1, VEL_UNIT_DAYS, false, "2009-12-09 00:00:00"},
        ShiftCase{"2010-02-30 00:00:00", 0, VEL_UNIT_SECONDS, true, "2010-03-02 00:00:00"},
        ShiftCase{"2010-01-01 24:00:00", 1, VEL_UNIT_DAYS, false, "2010-01-01 00:00:00"},
        ShiftCase{"2010-01-01 00:00:99", 0, VEL_UNIT_SECONDS, true, "2010-01-01 00:01:39"},
        ShiftCase{"2010-01-01 00:60:00", 1, VEL_UNIT_MINUTES, true, "2010-01-01 01:01:00"},
        ShiftCase{"10000-01-01 00:00:00", 1, VEL_UNIT_DAYS, false, "9999-12-31 00:00:00"},
        ShiftCase{"0000-00-00 12:00:00", 1, VEL_UNIT_HOURS, true, "65535-11-30 13:00:00"},
        ShiftCase{"0000-01-01 00:00:00", 1, VEL_UNIT_SECONDS, false, "65535-12-31 23:59:59"},
        ShiftCase{"65535-12-31 23:59:59", 1, VEL_UNIT_SECONDS, true, "0000-01-01 00:00:00"},
        ShiftCase{"9999-01-01 00:00:00", 4294967295u, VEL_UNIT_MONTHS, true,
                  "31844-04-01 00:00:00"}));

// ---------------------------------------------------------------------------------------------
// Current time

TEST(VelDateTimeNow, CurrentValueLiesBetweenTwoReadingsOfTheClock) {
  // The clock is read before and after, so the current value must fall between the two readings.
  time_t before = time(nullptr);
  Owned<VelDateTime> now(GetCurrentVelDateTime());
  uint32_t seconds = GetCurrentTimeInSeconds();
  time_t after = time(nullptr);
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->hasDate, 1);
  EXPECT_EQ(now->hasTime, 1);
  // Builds a record from local time, adding 1900 to tm_year and 1 to tm_mon to match the record's
  // fields.
  auto asRecord = [](time_t t) {
    struct tm local;
    localtime_r(&t, &local);
    return Owned<VelDateTime>(CreateVelDateTime(local.tm_year + 1900, local.tm_mon + 1,
                                                local.tm_mday, local.tm_hour, local.tm_min,
                                                local.tm_sec));
  };
  // The comparison is strict, so "not later" in both directions means before <= now <= after.
  EXPECT_FALSE(CompareVelDateTime(asRecord(before).get(), now.get()));
  EXPECT_FALSE(CompareVelDateTime(now.get(), asRecord(after).get()));
  // The seconds value is compared with the readings as 32-bit unsigned numbers.
  EXPECT_GE(seconds, static_cast<uint32_t>(before));
  EXPECT_LE(seconds, static_cast<uint32_t>(after));
}

// ---------------------------------------------------------------------------------------------
// ParseTimeByFormat

enum Field { kYear, kMonth, kDay, kHour, kMinute, kSecond, kWeekday, kYearDay };

// Maps each Field to its tm member; the trailing -1 is reached by no enumerator.
int FieldOf(const struct tm& t, Field field) {
  switch (field) {
    case kYear: return t.tm_year;
    case kMonth: return t.tm_mon;
    case kDay: return t.tm_mday;
    case kHour: return t.tm_hour;
    case kMinute: return t.tm_min;
    case kSecond: return t.tm_sec;
    case kWeekday: return t.tm_wday;
    case kYearDay: return t.tm_yday;
  }
  return -1;
}

// A field still at -77 after parsing was never written.
const int kUnset = -77;

struct FormatCase {
  // The text given to ParseTimeByFormat.
  const char* text;
  // The format whose directives read the text.
  const char* format;
  // The expected distance of the returned pointer from the start of the text.
  int consumed;  // characters parsed; -1 when the parse fails
  // The expected value of each field the format writes.
  std::vector<std::pair<Field, int>> fields;  // every other field keeps kUnset
};

std::ostream& operator<<(std::ostream& out, const FormatCase& c) {
  return out << '"' << c.text << "\" by \"" << c.format << '"';
}

// Parameterised over the table of directive cases below.
class ParseTimeByFormatDirectives : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ParseTimeByFormatDirectives, ParsesAndSetsOnlyItsFields) {
  const FormatCase& c = GetParam();
  struct tm t;
  // Every field starts at kUnset, so the test can show which fields a format writes.
  t.tm_year = t.tm_mon = t.tm_mday = t.tm_hour = t.tm_min = t.tm_sec = t.tm_wday = t.tm_yday =
      kUnset;
  const char* end = ParseTimeByFormat(c.text, c.format, &t);
  // On failure only the null return is checked, not the fields.
  if (c.consumed < 0) {
    EXPECT_EQ(end, nullptr);
    return;
  }
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end - c.text, c.consumed);
  // A field the case does not name must still be kUnset, so a directive that writes more than its
  // own fields fails.
  for (Field field : {kYear, kMonth, kDay, kHour, kMinute, kSecond, kWeekday, kYearDay}) {
    int expected = kUnset;
    for (const auto& [f, value] : c.fields) {
      if (f == field) expected = value;
    }
    EXPECT_EQ(FieldOf(t, field), expected) << "field " << field;
  }
}

// tm_year counts from 1900. "2010" by %Y is 110, "19" by %C alone is 0, and %C%y "2010" is
// 20*100+10-1900 = 110. %y 68 is 2068, giving 168, while 69 is 1969, giving 69. %C%D "20" with
// "12/31/99" gives 2099, which is 199. "10000" by %Y reads four digits, 1000-1900 = -900. %M "60"
// reads only "6". %I 12 is hour 0, and PM adds 12.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseTimeByFormatDirectives,
    ::testing::Values(
        FormatCase{"2010-05-01 08:09:10",
                   "%Y-%m-%d %H:%M:%S",
                   19,
                   {{kYear, 110}, {kMonth, 4}, {kDay, 1}, {kHour, 8}, {kMinute, 9}, {kSecond, 10}}},
        FormatCase{"%", "%%", 1, {}}, FormatCase{"x", "%%", -1, {}},
        FormatCase{"sunday", "%a", 6, {{kWeekday, 0}}},
        FormatCase{"Thursday", "%A", 8, {{kWeekday, 4}}},
        FormatCase{"Thurs", "%a", 3, {{kWeekday, 4}}},
        // Names and AM/PM ignore the case of ASCII letters only.
        FormatCase{"tHuRsDaY", "%A", 8, {{kWeekday, 4}}}, FormatCase{"\xD4hu", "%a", -1, {}},
        FormatCase{"\xF4hursday", "%a", -1, {}}, FormatCase{"sEPtember", "%B", 9, {{kMonth, 8}}},
        FormatCase{"se", "%b", -1, {}}, FormatCase{"1 pM", "%I %p", 4, {{kHour, 13}}},
        FormatCase{"1 P\xCD", "%I %p", -1, {}}, FormatCase{"1 am ", "%I %p", -1, {}},
        FormatCase{"Sonntag", "%a", -1, {}}, FormatCase{"february", "%B", 8, {{kMonth, 1}}},
        FormatCase{"Dec", "%b", 3, {{kMonth, 11}}}, FormatCase{"JUNE", "%h", 4, {{kMonth, 5}}},
        FormatCase{"19", "%C", 2, {{kYear, 0}}}, FormatCase{"2010", "%C%y", 4, {{kYear, 110}}},
        FormatCase{"10 19", "%y %C", 5, {{kYear, 10}}},
        // The century and the year of the century meet across the composite directives.
        FormatCase{"2012/31/99", "%C%D", 10, {{kYear, 199}, {kMonth, 11}, {kDay, 31}}},
        FormatCase{"12/31/99 20", "%D %C", 11, {{kYear, 199}, {kMonth, 11}, {kDay, 31}}},
        FormatCase{
            "2012/31/99 01:02:03",
            "%C%c",
            19,
            {{kYear, 199}, {kMonth, 11}, {kDay, 31}, {kHour, 1}, {kMinute, 2}, {kSecond, 3}}},
        FormatCase{"19 01/02/03", "%C %x", 11, {{kYear, 3}, {kMonth, 0}, {kDay, 2}}},
        // Only a %C splits the year: a second %y reads its own year.
        FormatCase{"99 10", "%y %y", 5, {{kYear, 110}}},
        FormatCase{"10 99", "%y %y", 5, {{kYear, 99}}},
        FormatCase{"05/01/10 08:09:10",
                   "%c",
                   17,
                   {{kMonth, 4}, {kDay, 1}, {kYear, 110}, {kHour, 8}, {kMinute, 9}, {kSecond, 10}}},
        FormatCase{"12/31/99", "%D", 8, {{kMonth, 11}, {kDay, 31}, {kYear, 99}}},
        FormatCase{"7", "%e", 1, {{kDay, 7}}}, FormatCase{"31", "%d", 2, {{kDay, 31}}},
        FormatCase{"32", "%d", -1, {}}, FormatCase{"0", "%d", -1, {}},
        FormatCase{"23", "%H", 2, {{kHour, 23}}}, FormatCase{"24", "%H", -1, {}},
        FormatCase{"123", "%H", 2, {{kHour, 12}}}, FormatCase{"12", "%I", 2, {{kHour, 0}}},
        FormatCase{"13", "%I", -1, {}}, FormatCase{"366", "%j", 3, {{kYearDay, 365}}},
        FormatCase{"0", "%j", -1, {}}, FormatCase{"7", "%k", 1, {{kHour, 7}}},
        FormatCase{"12", "%l", 2, {{kHour, 0}}}, FormatCase{"59", "%M", 2, {{kMinute, 59}}},
        FormatCase{"60", "%M", 1, {{kMinute, 6}}}, FormatCase{"12", "%m", 2, {{kMonth, 11}}},
        FormatCase{"0", "%m", -1, {}}, FormatCase{" \t x", "%nx", 4, {}},
        FormatCase{"  x", "%tx", 3, {}}, FormatCase{"11 pm", "%I %p", 5, {{kHour, 23}}},
        FormatCase{"12 am", "%I %p", 5, {{kHour, 0}}}, FormatCase{"1 PM x", "%I %p", -1, {}},
        FormatCase{"13 PM", "%H %p", -1, {}},
        FormatCase{"08:30", "%R", 5, {{kHour, 8}, {kMinute, 30}}},
        FormatCase{"08:30:15 PM", "%r", 11, {{kHour, 20}, {kMinute, 30}, {kSecond, 15}}},
        FormatCase{"61", "%S", 2, {{kSecond, 61}}}, FormatCase{"62", "%S", -1, {}},
        FormatCase{"23:59:61", "%T", 8, {{kHour, 23}, {kMinute, 59}, {kSecond, 61}}},
        FormatCase{"53", "%U", 2, {}}, FormatCase{"54", "%W", -1, {}},
        FormatCase{"6", "%w", 1, {{kWeekday, 6}}}, FormatCase{"7", "%w", -1, {}},
        FormatCase{"01:02:03", "%X", 8, {{kHour, 1}, {kMinute, 2}, {kSecond, 3}}},
        FormatCase{"01/02/03", "%x", 8, {{kMonth, 0}, {kDay, 2}, {kYear, 103}}},
        FormatCase{"9999", "%Y", 4, {{kYear, 8099}}}, FormatCase{"10000", "%Y", 4, {{kYear, -900}}},
        FormatCase{"68", "%y", 2, {{kYear, 168}}}, FormatCase{"69", "%y", 2, {{kYear, 69}}},
        FormatCase{"10", "%Ey", 2, {{kYear, 110}}}, FormatCase{"10", "%Oy", 2, {{kYear, 110}}},
        FormatCase{"2010", "%EY", 4, {{kYear, 110}}}, FormatCase{"2010", "%OY", -1, {}},
        FormatCase{"20", "%EC", 2, {{kYear, 100}}}, FormatCase{"5", "%Od", 1, {{kDay, 5}}},
        FormatCase{"5", "%Ed", -1, {}}, FormatCase{"5", "%OH", 1, {{kHour, 5}}},
        FormatCase{"5", "%Ok", -1, {}}, FormatCase{"5", "%EOd", -1, {}},
        FormatCase{"x", "%q", -1, {}}, FormatCase{"x", "%", -1, {}},
        FormatCase{"   5", " %H", 4, {{kHour, 5}}}, FormatCase{"08-30", "%H:%M", -1, {}},
        FormatCase{"8", "%H:%M", -1, {}},
        FormatCase{"08:30 rest", "%H:%M", 5, {{kHour, 8}, {kMinute, 30}}}));

// A null text, a null format or a null tm each give a null result.
TEST(ParseTimeByFormat, MissingArgumentsFail) {
  struct tm t;
  memset(&t, 0, sizeof t);
  EXPECT_EQ(ParseTimeByFormat(nullptr, "%H", &t), nullptr);
  EXPECT_EQ(ParseTimeByFormat("1", nullptr, &t), nullptr);
  EXPECT_EQ(ParseTimeByFormat("1", "%H", nullptr), nullptr);
}

}  // namespace
