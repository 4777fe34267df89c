// The store's date and time values: VelDate, VelTime and VelDateTime.
//
// DATE, TIME and DATETIME columns hold their values as VelDateTime records of 11 bytes, the
// stored width of every date and time value. A VelDateTime holds its date part and its time part
// inside itself, each with a mark saying whether it is present, so that any byte copy of a stored
// value is a complete, independent value. This module owns the constructors, text forms and
// readers of these records, their comparison and calendar arithmetic, the current date-time, and
// the format-driven time parser the arithmetic uses. Every record and text it hands out is a
// zero-filled heap block that the caller releases with free().
#pragma once

#include <cstdint>
#include <ctime>

#pragma pack(push, 1)
struct VelDate {
  uint16_t year;
  uint8_t month;   // normally 1 to 12; not checked
  uint8_t day;     // not checked
};

struct VelTime {
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
};

struct VelDateTime {
  VelDate date;
  VelTime time;
  uint8_t hasDate;      // 1 when the date part is present
  uint8_t hasTime;      // 1 when the time part is present
  uint8_t reserved[2];  // zero; read by no operation
};
#pragma pack(pop)

static_assert(sizeof(VelDate) == 4, "VelDate is four bytes");
static_assert(sizeof(VelTime) == 3, "VelTime is three bytes");
static_assert(sizeof(VelDateTime) == 11, "a stored date or time value is 11 bytes wide");

// The stored width of every date and time value.
enum : int32_t { VEL_DATETIME_WIDTH = 11 };

// Units of AddToVelDateTime and SubtractFromVelDateTime.
enum VelTimeUnit : int {
  VEL_UNIT_NANOSECONDS = 1,
  VEL_UNIT_MICROSECONDS = 2,
  VEL_UNIT_MILLISECONDS = 3,
  VEL_UNIT_SECONDS = 4,
  VEL_UNIT_MINUTES = 5,
  VEL_UNIT_HOURS = 6,
  VEL_UNIT_DAYS = 7,
  VEL_UNIT_WEEKS = 8,
  VEL_UNIT_MONTHS = 9,
};

// Constructors. Fields are truncated to their widths: the year modulo 65536, the others modulo 256.
VelDate* CreateVelDate(int year, int month, int day);
VelTime* CreateVelTime(int hour, int minute, int second);
// A complete record (both parts present).
VelDateTime* CreateVelDateTime(int year, int month, int day, int hour, int minute, int second);

// Text forms: "%04d-%02d-%02d", "%02d:%02d:%02d", and for a date-time both joined by a space, or
// only the part that is present. Null for a null record (or a date-time with neither part).
char* VelDateToString(const VelDate* date);
char* VelTimeToString(const VelTime* time);
char* VelDateTimeToString(const VelDateTime* dateTime);

// Readers of "y-m-d h:m:s", "y-m-d" and "h:m:s" texts (numbers the text does not reach are 0).
// A complete record; the parts the text does not give are zero.
VelDateTime* ConvertStringToVelDateTime(const char* text);
// A record with exactly the parts the text gives.
VelDateTime* ConvertStringToVelGenDateTime(const char* text);
// A VelDateTime for a date and a time, a VelDate for a date only, a VelTime for a time only; the
// caller knows from the text which record it receives.
void* ConvertStringToVelDateOrTime(const char* text);

// Reads a DATE (16), TIME (17) or DATETIME (18) text as a database hands it out: 16 by "%d-%d-%d"
// into a record with only its date part, 17 by "%d:%d:%d" into one with only its time part, 18 by
// "%d-%d-%d %d:%d:%d" into a complete one; numbers follow scanf's %d and wrap like the
// constructors' fields. Numbers the text does not reach are 0 ("2024-01-01" as 18 is midnight,
// "10:20" as 17 is 10:20:00). False, leaving *record as it was, for another type code, a null
// text, a text of which the pattern reads no number, and a text where anything follows the last
// number read other than a fraction of seconds (a point and digits after the seconds, not kept):
// "2024-01-01" as 17 is refused, never hour 2024.
bool ReadVelDateTimeOfType(const char* text, uint8_t typeCode, VelDateTime* record);

// True when first is strictly later than second; false when either is null. A part that a record
// does not hold counts as zero.
bool CompareVelDateTime(const VelDateTime* first, const VelDateTime* second);

// Calendar arithmetic in place on a complete record; answers the record, or null (record
// unchanged) for a null or partial record. Fields beyond their calendar range are carried like any
// overflow (month 13 of 2010 is January 2011, hour 25 is 01:00 of the next day), and the year of
// the result is taken modulo 65536. Units are the VelTimeUnit codes; any other code changes no
// field but still normalises the record.
VelDateTime* AddToVelDateTime(VelDateTime* dateTime, uint32_t amount, int unit);
VelDateTime* SubtractFromVelDateTime(VelDateTime* dateTime, uint32_t amount, int unit);

// A complete record of the current local date and time.
VelDateTime* GetCurrentVelDateTime();
// Whole seconds since 1970-01-01 00:00:00 UTC, the low 32 bits of the system's count.
uint32_t GetCurrentTimeInSeconds();

// Parses text by a strptime-style format into the fields of a broken-down time; fields no
// directive sets keep their values. Answers the position just after the parsed part, or null when
// the text does not match.
const char* ParseTimeByFormat(const char* text, const char* format, struct tm* brokenDownTime);
