// Date-time text helpers: DateAndTime octets and text, HTTP dates, time comparison, directory test,
// exclusive-or scrambler.
#include "common/datetimetext.h"

#include <sys/stat.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "agent/logging/logwriter.h"
#include "common/stringutils.h"
#include "common/textscan.h"

namespace {

template <typename T>
T* NewZeroFilled(size_t count) {
  T* block = static_cast<T*>(std::calloc(count, sizeof(T)));
  if (block == nullptr) LogError("Unable to allocate buffer !!! \n");
  return block;
}

char* NewText(const std::string& text) {
  char* block = NewZeroFilled<char>(text.size() + 1);
  if (block != nullptr) std::memcpy(block, text.data(), text.size());
  return block;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int size = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  if (size > 0) {
    text.resize(static_cast<size_t>(size));
    std::vsnprintf(text.data(), text.size() + 1, format, args);
  }
  va_end(args);
  return text;
}

// The fields of a parsed HTTP date before they go into a broken-down time.
struct HttpDate {
  int day = 0;
  std::string month;
  long long yearsSince1900 = 0;
  int hour = 0;
  int minutes = 0;
  int seconds = 0;
};

// Tries the three HTTP date forms in order; false when none of them fits.
bool ReadHttpDate(const char* text, HttpDate* date) {
  // A number that does not fit an int makes the date unreadable rather than another date.
  constexpr DecimalOverflow kFit = DecimalOverflow::kRefuse;
  std::vector<ScannedField> v;
  // Sun, 06 Nov 1994 08:49:37 GMT
  if (ScanPattern(text, "%s %d %s %d %d:%d:%d %s", kFit, &v) == 8) {
    *date = {v[1].number, v[2].text, v[3].number - 1900LL, v[4].number, v[5].number, v[6].number};
    return true;
  }
  // Sunday, 06-Nov-94 08:49:37 GMT: the year goes in as written, so 94 means 1994.
  if (ScanPattern(text, "%s %d-%3s-%d %d:%d:%d %s", kFit, &v) == 8) {
    *date = {v[1].number, v[2].text, v[3].number, v[4].number, v[5].number, v[6].number};
    return true;
  }
  // Sun Nov 6 08:49:37 1994
  if (ScanPattern(text, "%s %s %d %d:%d:%d %d", kFit, &v) == 7) {
    *date = {v[2].number, v[1].text, v[6].number - 1900LL, v[3].number, v[4].number, v[5].number};
    return true;
  }
  return false;
}

}  // namespace

char* ConvertToStringFromDateTime(const uint8_t* octets, int* length) {
  LogTrace("\n\t@@@@@ Inside ConvertToStringFromDateTime() @@@@@\n");
  if (octets == nullptr || length == nullptr) return nullptr;
  // Only the 8- and 11-octet layouts exist; anything in between would be read past its end.
  if (*length != 8 && *length < 11) return nullptr;
  int year = (octets[0] << 8) | octets[1];
  std::string text;
  if (*length == 8) {
    text = Format("%d-%d-%d,%d:%d:%d.%d", year, octets[2], octets[3], octets[4], octets[5],
                  octets[6], octets[7]);
  } else {
    // A zero direction octet would end the text before the UTC offset, cutting it unseen.
    if (octets[8] == 0) return nullptr;
    text = Format("%d-%d-%d,%d:%d:%d.%d,%c%d:%d", year, octets[2], octets[3], octets[4], octets[5],
                  octets[6], octets[7], octets[8], octets[9], octets[10]);
  }
  char* result = NewText(text);
  if (result == nullptr) return nullptr;
  LogTrace("The retVal is %s\n", result);
  *length = static_cast<int>(text.size());
  return result;
}

uint8_t* ConvertToDateTimeFromString(const char* text, int* length) {
  LogTrace("\n\t@@@@@ Inside ConvertToDateTimeFromString() @@@@@\n");
  if (text == nullptr || length == nullptr) return nullptr;
  std::vector<ScannedField> v;
  // Octets keep the low bits of what was written, so any number is taken, however large.
  int fields = ScanPattern(text, "%d-%d-%d,%d:%d:%d.%d,%c%d:%d", DecimalOverflow::kWrap, &v);
  if (fields != 7 && fields != 10) return nullptr;
  int count = fields + 1;
  uint8_t* octets = NewZeroFilled<uint8_t>(static_cast<size_t>(count));
  if (octets == nullptr) return nullptr;
  uint32_t year = static_cast<uint32_t>(v[0].number);
  octets[0] = static_cast<uint8_t>((year >> 8) & 0xFF);
  octets[1] = static_cast<uint8_t>(year & 0xFF);
  for (int i = 1; i < fields; ++i) {
    octets[i + 1] = static_cast<uint8_t>(i == 7 ? v[i].character : v[i].number);
  }
  for (int i = 0; i < count; ++i) LogTrace("%.02x\n", static_cast<unsigned>(octets[i]));
  *length = count;
  return octets;
}

int ParseMonth(const char* name) {
  LogTrace("\n\t@@@@@ Inside ParseMonth() @@@@@\n");
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (name == nullptr) return -1;
  for (int month = 0; month < 12; ++month) {
    if (StringCompareNoCase(name, kMonths[month]) == 0) return month;
  }
  return -1;
}

struct tm* ParseDateTime(const char* text) {
  LogTrace("\n\t@@@@@ Inside ParseDateTime() @@@@@\n");
  if (text == nullptr) return nullptr;
  HttpDate date;
  if (!ReadHttpDate(text, &date)) return nullptr;
  int month = ParseMonth(date.month.c_str());
  if (month < 0) return nullptr;
  if (date.yearsSince1900 < INT_MIN || date.yearsSince1900 > INT_MAX) return nullptr;
  struct tm* result = NewZeroFilled<struct tm>(1);
  if (result == nullptr) return nullptr;
  result->tm_sec = date.seconds;
  result->tm_min = date.minutes;
  result->tm_hour = date.hour;
  result->tm_mday = date.day;
  result->tm_mon = month;
  result->tm_year = static_cast<int>(date.yearsSince1900);
  return result;
}

int CompareTime(const struct tm* a, const struct tm* b) {
  LogTrace("\n\t@@@@@ Inside CompareTime() @@@@@\n");
  if (a == nullptr || b == nullptr) return 0;
  const int fieldsA[] = {a->tm_year, a->tm_mon, a->tm_mday, a->tm_hour, a->tm_min, a->tm_sec};
  const int fieldsB[] = {b->tm_year, b->tm_mon, b->tm_mday, b->tm_hour, b->tm_min, b->tm_sec};
  for (int i = 0; i < 6; ++i) {
    if (fieldsA[i] != fieldsB[i]) return fieldsA[i] > fieldsB[i] ? 1 : 0;
  }
  return 1;
}

bool IsDirectory(const char* path) {
  LogTrace("\n\t@@@@@ Inside IsDirectory() @@@@@ \n");
  if (path == nullptr) return false;
  std::string nativePath(path);
  for (char& c : nativePath) {
    if (c == '\\') c = '/';
  }
  struct stat status;
  if (stat(nativePath.c_str(), &status) != 0) return false;
  return S_ISDIR(status.st_mode);
}

void EncryptDecryptKey(char* buffer, int n, int number) {
  LogTrace("\t\t@@@@@ Inside EncryptDecryptKey() @@@@@\n");
  if (buffer == nullptr || n <= 0) return;
  long long k = static_cast<long long>(number) + 9;   // no overflow at INT_MAX
  if (k >= 256) k %= 255;
  unsigned char mask = static_cast<unsigned char>(k & 0xFF);
  for (int i = 0; i < n; ++i)
    buffer[i] = static_cast<char>(static_cast<unsigned char>(buffer[i]) ^ mask);
}
