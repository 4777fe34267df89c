// The store's date and time values: constructors, text forms, readers, comparison, calendar
// arithmetic, the current date-time and the format-driven time parser.
//
// Owns nothing beyond the records and texts it hands to its callers. Calendar arithmetic is done
// in a proleptic Gregorian calendar without daylight saving, so that shifting a value never moves
// its hour and never depends on the machine's time zone.
#include "store/values/datetimevalues.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "agent/logging/logwriter.h"
#include "common/textscan.h"
#include "platform/clock.h"
#include "store/values/typecodes.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Text forms

char* HeapCopyOf(const std::string& text) {
  char* copy = static_cast<char*>(calloc(text.size() + 1, 1));
  if (copy == nullptr) return nullptr;
  memcpy(copy, text.data(), text.size());
  return copy;
}

std::string DateText(const VelDate& date) {
  char buffer[32];
  snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", date.year, date.month, date.day);
  return buffer;
}

std::string TimeText(const VelTime& time) {
  char buffer[32];
  snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", time.hour, time.minute, time.second);
  return buffer;
}

// ---------------------------------------------------------------------------------------------
// Reading "y-m-d h:m:s" texts with the matching rules of the C library's scanf for "%d" and
// literal characters, but with overflow wrapping round instead of being undefined.

// Fills values[] in the order of the "%d" directives of pattern until the text stops matching;
// values the text does not reach are left as they are (zero). Answers how many were read and,
// through end, where the last one read ended.
int ScanNumbers(const char* text, const char* pattern, int* values, const char** end = nullptr) {
  std::vector<ScannedField> fields;
  int count = ScanPattern(text, pattern, DecimalOverflow::kWrap, &fields, end);
  for (int i = 0; i < count; ++i) values[i] = fields[static_cast<size_t>(i)].number;
  return count;
}

enum class DateTimeTextKind { kNone, kDateAndTime, kDateOnly, kTimeOnly };

DateTimeTextKind ClassifyDateTimeText(const char* text) {
  bool hasDash = strchr(text, '-') != nullptr;
  bool hasColon = strchr(text, ':') != nullptr;
  if (hasDash && hasColon) return DateTimeTextKind::kDateAndTime;
  if (hasDash) return DateTimeTextKind::kDateOnly;
  if (hasColon) return DateTimeTextKind::kTimeOnly;
  return DateTimeTextKind::kNone;
}

// The numbers of a date-time text, year, month, day, hour, minute, second, and how far the
// pattern of its kind got.
struct ScannedDateTime {
  int fields[6] = {0, 0, 0, 0, 0, 0};
  int count = 0;              // numbers read
  bool secondsRead = false;   // the last number read was the seconds
  const char* end = nullptr;  // just after the last number read
};

// The fixed-width form databases answer in, "yyyy-mm-dd hh:mm:ss" (or its date or its time
// alone), read straight from its digits: every row of a loaded table carries such texts, and the
// pattern reader costs many times more. Any other shape (fewer or more digits, other separators,
// blanks) answers false and is left to the pattern reader, so the numbers and the end are the
// ones it would give.
bool ScanFixedWidthDateTime(const char* text, DateTimeTextKind kind, ScannedDateTime* scanned) {
  static const int kWidths[6] = {4, 2, 2, 2, 2, 2};
  static const char kSeparatorBefore[6] = {'\0', '-', '-', ' ', ':', ':'};
  const int first = kind == DateTimeTextKind::kTimeOnly ? 3 : 0;
  const int last = kind == DateTimeTextKind::kDateOnly ? 3 : 6;
  int fields[6] = {0, 0, 0, 0, 0, 0};
  const char* at = text;
  for (int i = first; i < last; ++i) {
    if (i > first && *at++ != kSeparatorBefore[i]) return false;
    int number = 0;
    for (int digit = 0; digit < kWidths[i]; ++digit, ++at) {
      if (!IsDigitChar(*at)) return false;
      number = number * 10 + (*at - '0');
    }
    fields[i] = number;
  }
  if (IsDigitChar(*at)) return false;  // a wider number than the form has
  std::copy(fields, fields + 6, scanned->fields);
  scanned->count = last - first;
  scanned->secondsRead = last == 6;
  scanned->end = at;
  return true;
}

ScannedDateTime ScanDateTimeText(const char* text, DateTimeTextKind kind) {
  ScannedDateTime scanned;
  scanned.end = text;
  if (kind != DateTimeTextKind::kNone && ScanFixedWidthDateTime(text, kind, &scanned)) {
    return scanned;
  }
  switch (kind) {
    case DateTimeTextKind::kDateAndTime:
      scanned.count = ScanNumbers(text, "%d-%d-%d %d:%d:%d", scanned.fields, &scanned.end);
      scanned.secondsRead = scanned.count == 6;
      break;
    case DateTimeTextKind::kDateOnly:
      scanned.count = ScanNumbers(text, "%d-%d-%d", scanned.fields, &scanned.end);
      break;
    case DateTimeTextKind::kTimeOnly:
      scanned.count = ScanNumbers(text, "%d:%d:%d", scanned.fields + 3, &scanned.end);
      scanned.secondsRead = scanned.count == 3;
      break;
    case DateTimeTextKind::kNone:
      break;
  }
  return scanned;
}

DateTimeTextKind KindOfTypeCode(uint8_t typeCode) {
  switch (typeCode) {
    case VEL_SQL_DATE: return DateTimeTextKind::kDateOnly;
    case VEL_SQL_TIME: return DateTimeTextKind::kTimeOnly;
    case VEL_SQL_DATETIME: return DateTimeTextKind::kDateAndTime;
    default: return DateTimeTextKind::kNone;
  }
}

// After the seconds, a point and digits: the fraction a database adds, which no record keeps.
const char* SkipFractionOfSeconds(const char* text) {
  if (text[0] == '.' && IsDigitChar(text[1])) return SkipDigits(text + 1);
  return text;
}

void SetDatePart(VelDateTime* record, int year, int month, int day) {
  record->date.year = static_cast<uint16_t>(year);
  record->date.month = static_cast<uint8_t>(month);
  record->date.day = static_cast<uint8_t>(day);
  record->hasDate = 1;
}

void SetTimePart(VelDateTime* record, int hour, int minute, int second) {
  record->time.hour = static_cast<uint8_t>(hour);
  record->time.minute = static_cast<uint8_t>(minute);
  record->time.second = static_cast<uint8_t>(second);
  record->hasTime = 1;
}

VelDateTime* AllocateVelDateTime() {
  VelDateTime* record = static_cast<VelDateTime*>(calloc(1, sizeof(VelDateTime)));
  if (record == nullptr) LogError("VelDateTime creation failed");
  return record;
}

// ---------------------------------------------------------------------------------------------
// Proleptic Gregorian calendar on day numbers (day 0 is 1970-01-01).

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2 ? 1 : 0;
  int64_t era = FloorDiv(year, 400);
  int64_t yearOfEra = year - era * 400;
  int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(int64_t days, int64_t* year, int64_t* month, int64_t* day) {
  days += 719468;
  int64_t era = FloorDiv(days, 146097);
  int64_t dayOfEra = days - era * 146097;
  int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  *day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  *month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  *year = yearOfEra + era * 400 + (*month <= 2 ? 1 : 0);
}

// The change one call of the arithmetic makes, split by field as the unit table says.
struct FieldChange {
  int64_t seconds = 0;
  int64_t minutes = 0;
  int64_t hours = 0;
  int64_t days = 0;
  int64_t months = 0;
};

FieldChange ChangeForUnit(uint32_t amount, int unit) {
  FieldChange change;
  int64_t value = amount;
  switch (unit) {
    case VEL_UNIT_NANOSECONDS: change.seconds = value / 1000000000; break;
    case VEL_UNIT_MICROSECONDS: change.seconds = value / 1000000; break;
    case VEL_UNIT_MILLISECONDS: change.seconds = value / 1000; break;
    case VEL_UNIT_SECONDS: change.seconds = value; break;
    case VEL_UNIT_MINUTES: change.minutes = value; break;
    case VEL_UNIT_HOURS: change.hours = value; break;
    case VEL_UNIT_DAYS: change.days = value; break;
    case VEL_UNIT_WEEKS: change.days = 7 * value; break;
    case VEL_UNIT_MONTHS: change.months = value; break;
    default: break;
  }
  return change;
}

// The broken-down time of a record's fields exactly as it holds them.
struct tm BrokenDownFields(const VelDateTime& record) {
  struct tm parts;
  memset(&parts, 0, sizeof parts);
  parts.tm_year = record.date.year - 1900;
  parts.tm_mon = record.date.month - 1;
  parts.tm_mday = record.date.day;
  parts.tm_hour = record.time.hour;
  parts.tm_min = record.time.minute;
  parts.tm_sec = record.time.second;
  return parts;
}

// Applies a change (added with sign +1, subtracted with -1) to a complete record: the record is
// read through its text form, the field changed, and the result normalised the way the C
// library's mktime carries overflowing fields (months first, then days and seconds). The sums run
// in 64 bits, so every amount of every unit is representable; the year written back is taken
// modulo 65536 like every year a record is built from.
VelDateTime* ShiftVelDateTime(VelDateTime* dateTime, uint32_t amount, int unit, int sign) {
  if (dateTime == nullptr) return nullptr;
  if (!dateTime->hasDate || !dateTime->hasTime) {
    LogError("Date arithmetic needs a value with both a date and a time.\n");
    return nullptr;
  }
  char* text = VelDateTimeToString(dateTime);
  if (text == nullptr) return nullptr;
  // Records are not checked against the calendar, so a field may lie outside what the format
  // accepts (month 13, hour 25, year 10000) and the parse stops short. The fields are then taken
  // as the record holds them, and the normalisation carries them like any other overflow.
  struct tm parts = BrokenDownFields(*dateTime);
  const char* end = ParseTimeByFormat(text, "%Y-%m-%d %H:%M:%S", &parts);
  if (end == nullptr || *end != '\0') parts = BrokenDownFields(*dateTime);
  free(text);

  FieldChange change = ChangeForUnit(amount, unit);
  int64_t totalMonths = (static_cast<int64_t>(parts.tm_year) + 1900) * 12 + parts.tm_mon +
                        sign * change.months;
  int64_t days = DaysFromCivil(FloorDiv(totalMonths, 12), FloorMod(totalMonths, 12) + 1, 1) +
                 (static_cast<int64_t>(parts.tm_mday) - 1) + sign * change.days;
  int64_t seconds = static_cast<int64_t>(parts.tm_hour) * 3600 +
                    static_cast<int64_t>(parts.tm_min) * 60 + parts.tm_sec +
                    sign * (change.hours * 3600 + change.minutes * 60 + change.seconds);
  days += FloorDiv(seconds, 86400);
  seconds = FloorMod(seconds, 86400);

  int64_t year = 0, month = 0, day = 0;
  CivilFromDays(days, &year, &month, &day);
  SetDatePart(dateTime, static_cast<int>(FloorMod(year, 65536)), static_cast<int>(month),
              static_cast<int>(day));
  SetTimePart(dateTime, static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
              static_cast<int>(seconds % 60));
  return dateTime;
}

// ---------------------------------------------------------------------------------------------
// ParseTimeByFormat

const char* const kDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                  "Thursday", "Friday", "Saturday"};
const char* const kDayAbbreviations[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonthNames[12] = {"January", "February", "March",     "April",
                                     "May",     "June",     "July",      "August",
                                     "September", "October", "November", "December"};
const char* const kMonthAbbreviations[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Finds which of count names (full or abbreviated) the text starts with; answers its index and
// the length matched, or -1.
int MatchName(const char* text, const char* const* full, const char* const* shortNames,
              int count, size_t* length) {
  for (int i = 0; i < count; ++i) {
    if (StartsWithIgnoringCase(text, full[i])) {
      *length = strlen(full[i]);
      return i;
    }
    if (StartsWithIgnoringCase(text, shortNames[i])) {
      *length = strlen(shortNames[i]);
      return i;
    }
  }
  return -1;
}

// The bounded number reader: at most as many digits as the upper bound has, and no more once
// another digit would exceed it; the value must lie within the bounds.
const char* ReadBoundedNumber(const char* text, int* value, unsigned lower, unsigned upper) {
  if (!IsDigitChar(*text)) return nullptr;
  unsigned result = 0;
  unsigned digitsLeft = upper;
  do {
    result = result * 10 + static_cast<unsigned>(*text - '0');
    digitsLeft /= 10;
    ++text;
  } while (result * 10 <= upper && digitsLeft != 0 && IsDigitChar(*text));
  if (result < lower || result > upper) return nullptr;
  *value = static_cast<int>(result);
  return text;
}

enum Modifier : unsigned { kNoModifier = 0, kModifierE = 1, kModifierO = 2 };

// What earlier directives of one parse left for the year directives that follow, shared by the
// directives that stand for several others (%c, %D, %x), so that "%C%D" splits the year as "%C%y"
// does.
struct YearParts {
  bool century = false;       // a %C was read
  bool yearOfCentury = false; // a %y was read
};

const char* ParseFormat(const char* text, const char* format, YearParts* year, struct tm* tm);

// One directive; answers the text position after it, or null.
const char* ParseDirective(const char* text, char directive, unsigned modifier,
                           YearParts* yearParts, struct tm* tm) {
  auto allows = [modifier](unsigned accepted) { return (modifier & ~accepted) == 0; };
  int value = 0;
  size_t length = 0;
  switch (directive) {
    case '%':
      if (!allows(kNoModifier) || *text != '%') return nullptr;
      return text + 1;
    case 'a':
    case 'A': {
      if (!allows(kNoModifier)) return nullptr;
      int day = MatchName(text, kDayNames, kDayAbbreviations, 7, &length);
      if (day < 0) return nullptr;
      tm->tm_wday = day;
      return text + length;
    }
    case 'b':
    case 'B':
    case 'h': {
      if (!allows(kNoModifier)) return nullptr;
      int month = MatchName(text, kMonthNames, kMonthAbbreviations, 12, &length);
      if (month < 0) return nullptr;
      tm->tm_mon = month;
      return text + length;
    }
    case 'C': {
      if (!allows(kModifierE)) return nullptr;
      text = ReadBoundedNumber(text, &value, 0, 99);
      if (text == nullptr) return nullptr;
      int year = value * 100;
      // After a %y the year keeps its last two digits under the new century.
      if (yearParts->yearOfCentury) year += static_cast<int>(FloorMod(tm->tm_year + 1900, 100));
      tm->tm_year = year - 1900;
      yearParts->century = true;
      return text;
    }
    case 'c':
      if (!allows(kModifierE)) return nullptr;
      return ParseFormat(text, "%x %X", yearParts, tm);
    case 'D':
      if (!allows(kNoModifier)) return nullptr;
      return ParseFormat(text, "%m/%d/%y", yearParts, tm);
    case 'd':
    case 'e':
      if (!allows(kModifierO)) return nullptr;
      text = ReadBoundedNumber(text, &tm->tm_mday, 1, 31);
      return text;
    case 'H':
    case 'k':
      if (!allows(directive == 'H' ? kModifierO : kNoModifier)) return nullptr;
      return ReadBoundedNumber(text, &tm->tm_hour, 0, 23);
    case 'I':
    case 'l':
      if (!allows(directive == 'I' ? kModifierO : kNoModifier)) return nullptr;
      text = ReadBoundedNumber(text, &value, 1, 12);
      if (text == nullptr) return nullptr;
      tm->tm_hour = value == 12 ? 0 : value;
      return text;
    case 'j':
      if (!allows(kNoModifier)) return nullptr;
      text = ReadBoundedNumber(text, &value, 1, 366);
      if (text == nullptr) return nullptr;
      tm->tm_yday = value - 1;
      return text;
    case 'M':
      if (!allows(kModifierO)) return nullptr;
      return ReadBoundedNumber(text, &tm->tm_min, 0, 59);
    case 'm':
      if (!allows(kModifierO)) return nullptr;
      text = ReadBoundedNumber(text, &value, 1, 12);
      if (text == nullptr) return nullptr;
      tm->tm_mon = value - 1;
      return text;
    case 'n':
    case 't':
      if (!allows(kNoModifier)) return nullptr;
      return SkipBlanks(text);
    case 'p':
      if (!allows(kNoModifier)) return nullptr;
      if (tm->tm_hour > 11) return nullptr;
      if (EqualsIgnoringCase(text, "AM")) return text + 2;
      if (EqualsIgnoringCase(text, "PM")) {
        tm->tm_hour += 12;
        return text + 2;
      }
      return nullptr;
    case 'R':
      if (!allows(kNoModifier)) return nullptr;
      return ParseFormat(text, "%H:%M", yearParts, tm);
    case 'r':
      if (!allows(kNoModifier)) return nullptr;
      return ParseFormat(text, "%I:%M:%S %p", yearParts, tm);
    case 'S':
      if (!allows(kModifierO)) return nullptr;
      return ReadBoundedNumber(text, &tm->tm_sec, 0, 61);
    case 'T':
      if (!allows(kNoModifier)) return nullptr;
      return ParseFormat(text, "%H:%M:%S", yearParts, tm);
    case 'U':
    case 'W':
      if (!allows(kModifierO)) return nullptr;
      return ReadBoundedNumber(text, &value, 0, 53);
    case 'w':
      if (!allows(kModifierO)) return nullptr;
      return ReadBoundedNumber(text, &tm->tm_wday, 0, 6);
    case 'X':
      if (!allows(kModifierE)) return nullptr;
      return ParseFormat(text, "%H:%M:%S", yearParts, tm);
    case 'x':
      if (!allows(kModifierE)) return nullptr;
      return ParseFormat(text, "%m/%d/%y", yearParts, tm);
    case 'Y':
      if (!allows(kModifierE)) return nullptr;
      text = ReadBoundedNumber(text, &value, 0, 9999);
      if (text == nullptr) return nullptr;
      tm->tm_year = value - 1900;
      return text;
    case 'y': {
      if (!allows(kModifierE | kModifierO)) return nullptr;
      text = ReadBoundedNumber(text, &value, 0, 99);
      if (text == nullptr) return nullptr;
      int year;
      if (yearParts->century) {
        // An earlier %C gave the century; replace the last two digits.
        year = static_cast<int>(FloorDiv(tm->tm_year + 1900, 100)) * 100 + value;
      } else {
        year = value <= 68 ? 2000 + value : 1900 + value;
      }
      tm->tm_year = year - 1900;
      yearParts->yearOfCentury = true;
      return text;
    }
    default:
      return nullptr;
  }
}

const char* ParseFormat(const char* text, const char* format, YearParts* year, struct tm* tm) {
  const char* f = format;
  while (text != nullptr && *f != '\0') {
    if (IsBlankChar(*f)) {
      text = SkipBlanks(text);
      ++f;
      continue;
    }
    if (*f != '%') {
      if (*text != *f) return nullptr;
      ++text;
      ++f;
      continue;
    }
    ++f;
    unsigned modifier = kNoModifier;
    if (*f == 'E' || *f == 'O') {
      modifier = *f == 'E' ? kModifierE : kModifierO;
      ++f;
    }
    if (*f == '\0') return nullptr;
    text = ParseDirective(text, *f, modifier, year, tm);
    ++f;
  }
  return text;
}

}  // namespace

// -------------------------------------------------------------------------------------------------
// Constructors

VelDate* CreateVelDate(int year, int month, int day) {
  VelDate* date = static_cast<VelDate*>(calloc(1, sizeof(VelDate)));
  if (date == nullptr) {
    LogError("VelDate creation failed");
    return nullptr;
  }
  date->year = static_cast<uint16_t>(year);
  date->month = static_cast<uint8_t>(month);
  date->day = static_cast<uint8_t>(day);
  return date;
}

VelTime* CreateVelTime(int hour, int minute, int second) {
  VelTime* time = static_cast<VelTime*>(calloc(1, sizeof(VelTime)));
  if (time == nullptr) {
    LogError("VelTime creation failed");
    return nullptr;
  }
  time->hour = static_cast<uint8_t>(hour);
  time->minute = static_cast<uint8_t>(minute);
  time->second = static_cast<uint8_t>(second);
  return time;
}

VelDateTime* CreateVelDateTime(int year, int month, int day, int hour, int minute, int second) {
  VelDateTime* record = AllocateVelDateTime();
  if (record == nullptr) return nullptr;
  SetDatePart(record, year, month, day);
  SetTimePart(record, hour, minute, second);
  return record;
}

// -------------------------------------------------------------------------------------------------
// Text forms

char* VelDateToString(const VelDate* date) {
  if (date == nullptr) return nullptr;
  return HeapCopyOf(DateText(*date));
}

char* VelTimeToString(const VelTime* time) {
  if (time == nullptr) return nullptr;
  return HeapCopyOf(TimeText(*time));
}

char* VelDateTimeToString(const VelDateTime* dateTime) {
  if (dateTime == nullptr) return nullptr;
  if (dateTime->hasDate && dateTime->hasTime) {
    return HeapCopyOf(DateText(dateTime->date) + " " + TimeText(dateTime->time));
  }
  if (dateTime->hasDate) return HeapCopyOf(DateText(dateTime->date));
  if (dateTime->hasTime) return HeapCopyOf(TimeText(dateTime->time));
  return nullptr;
}

// -------------------------------------------------------------------------------------------------
// Readers

VelDateTime* ConvertStringToVelDateTime(const char* text) {
  LogTrace("Inside ConvertStringToVelDateTime \n");
  if (text == nullptr) {
    LogError("datetimeStr NULL \n");
    return nullptr;
  }
  DateTimeTextKind kind = ClassifyDateTimeText(text);
  if (kind == DateTimeTextKind::kNone) return nullptr;
  ScannedDateTime scanned = ScanDateTimeText(text, kind);
  const int* v = scanned.fields;
  return CreateVelDateTime(v[0], v[1], v[2], v[3], v[4], v[5]);
}

VelDateTime* ConvertStringToVelGenDateTime(const char* text) {
  LogTrace("Inside ConvertStringToVelGenDateTime \n");
  if (text == nullptr) {
    LogError("datetimeStr NULL \n");
    return nullptr;
  }
  DateTimeTextKind kind = ClassifyDateTimeText(text);
  if (kind == DateTimeTextKind::kNone) {
    LogError("The String is not a datetimeStr \n");
    return nullptr;
  }
  ScannedDateTime scanned = ScanDateTimeText(text, kind);
  const int* v = scanned.fields;
  VelDateTime* record = AllocateVelDateTime();
  if (record == nullptr) return nullptr;
  if (kind != DateTimeTextKind::kTimeOnly) SetDatePart(record, v[0], v[1], v[2]);
  if (kind != DateTimeTextKind::kDateOnly) SetTimePart(record, v[3], v[4], v[5]);
  return record;
}

void* ConvertStringToVelDateOrTime(const char* text) {
  LogTrace("Inside ConvertStringToVelDateTime \n");
  if (text == nullptr) {
    LogError("datetimeStr NULL \n");
    return nullptr;
  }
  DateTimeTextKind kind = ClassifyDateTimeText(text);
  ScannedDateTime scanned = ScanDateTimeText(text, kind);
  const int* v = scanned.fields;
  switch (kind) {
    case DateTimeTextKind::kDateAndTime:
      return CreateVelDateTime(v[0], v[1], v[2], v[3], v[4], v[5]);
    case DateTimeTextKind::kDateOnly:
      return CreateVelDate(v[0], v[1], v[2]);
    case DateTimeTextKind::kTimeOnly:
      return CreateVelTime(v[3], v[4], v[5]);
    case DateTimeTextKind::kNone:
      break;
  }
  return nullptr;
}

bool ReadVelDateTimeOfType(const char* text, uint8_t typeCode, VelDateTime* record) {
  DateTimeTextKind kind = KindOfTypeCode(typeCode);
  if (text == nullptr || record == nullptr || kind == DateTimeTextKind::kNone) return false;
  ScannedDateTime scanned = ScanDateTimeText(text, kind);
  if (scanned.count == 0) return false;
  // Text the pattern could not take means the value is of another form (a date in a TIME
  // column, a zone after the time): reading its first numbers would give a wrong value.
  const char* rest = scanned.secondsRead ? SkipFractionOfSeconds(scanned.end) : scanned.end;
  if (*rest != '\0') return false;
  const int* v = scanned.fields;
  *record = VelDateTime{};
  if (kind != DateTimeTextKind::kTimeOnly) SetDatePart(record, v[0], v[1], v[2]);
  if (kind != DateTimeTextKind::kDateOnly) SetTimePart(record, v[3], v[4], v[5]);
  return true;
}

// -------------------------------------------------------------------------------------------------
// Comparison and arithmetic

bool CompareVelDateTime(const VelDateTime* first, const VelDateTime* second) {
  if (first == nullptr || second == nullptr) return false;
  VelDate zeroDate = {0, 0, 0};
  VelTime zeroTime = {0, 0, 0};
  const VelDate& d1 = first->hasDate ? first->date : zeroDate;
  const VelDate& d2 = second->hasDate ? second->date : zeroDate;
  const VelTime& t1 = first->hasTime ? first->time : zeroTime;
  const VelTime& t2 = second->hasTime ? second->time : zeroTime;
  const unsigned a[6] = {d1.year, d1.month, d1.day, t1.hour, t1.minute, t1.second};
  const unsigned b[6] = {d2.year, d2.month, d2.day, t2.hour, t2.minute, t2.second};
  for (int i = 0; i < 6; ++i) {
    if (a[i] != b[i]) return a[i] > b[i];
  }
  return false;
}

VelDateTime* AddToVelDateTime(VelDateTime* dateTime, uint32_t amount, int unit) {
  return ShiftVelDateTime(dateTime, amount, unit, +1);
}

VelDateTime* SubtractFromVelDateTime(VelDateTime* dateTime, uint32_t amount, int unit) {
  return ShiftVelDateTime(dateTime, amount, unit, -1);
}

// -------------------------------------------------------------------------------------------------
// Current time

VelDateTime* GetCurrentVelDateTime() {
  PlLocalTime now;
  PlGetLocalTime(&now);
  VelDateTime* record = static_cast<VelDateTime*>(calloc(1, sizeof(VelDateTime)));
  if (record == nullptr) {
    LogError("MEMORY ALLOCATION FAILURE FOR dateTimePtr");
    return nullptr;
  }
  SetDatePart(record, now.year, now.month, now.day);
  SetTimePart(record, now.hour, now.minute, now.second);
  return record;
}

uint32_t GetCurrentTimeInSeconds() {
  return static_cast<uint32_t>(static_cast<uint64_t>(time(nullptr)));
}

const char* ParseTimeByFormat(const char* text, const char* format, struct tm* brokenDownTime) {
  if (text == nullptr || format == nullptr || brokenDownTime == nullptr) return nullptr;
  YearParts year;
  return ParseFormat(text, format, &year, brokenDownTime);
}
