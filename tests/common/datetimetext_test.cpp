/*
 * Exercises common/datetimetext.h. It checks conversion between DateAndTime octets and their text
 * in both directions, parsing of month names and of three HTTP date forms into struct tm,
 * comparison of two times, a directory check, and a byte scrambler. Octet input is placed in
 * exactly sized heap blocks, so any read past the form's octets is caught. Returned heap results
 * are kept in CBlock holders. Tests built on DateTimeTextLoggedTest also check the trace lines
 * written to a log in a temporary directory, with dir_ declared before log_ so the directory
 * exists first.
 */
#include "common/datetimetext.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/testsupport.h"

namespace {

using kttest::CBlock;

class DateTimeTextLoggedTest : public ::testing::Test {
 protected:
  DateTimeTextLoggedTest() : log_(dir_.path(), "datetimetext.log", 4) {}
  // True when the log holds the given tag and message text.
  bool Logged(const std::string& tagAndMessage) const { return log_.Holds(tagAndMessage); }
  kttest::TempDir dir_;
  kttest::ScopedTestLog log_;
};

// Octets in a heap block of exactly their size, so that a read past them is a sanitizer finding.
std::unique_ptr<uint8_t[]> Exact(const std::vector<uint8_t>& octets) {
  auto block = std::make_unique<uint8_t[]>(octets.size());
  // data() of an empty vector may be null, and memcpy must not receive a null pointer even for
  // zero bytes, so the copy is skipped.
  if (!octets.empty()) std::memcpy(block.get(), octets.data(), octets.size());
  return block;
}

// ---- DateAndTime octets ----

TEST(DateTimeTextDateAndTimeOctets, OctetsToText) {
  struct Case {
    std::vector<uint8_t> octets;
    const char* text;   // null: refused
  } cases[] = {
      {{0x07, 0xE8, 5, 6, 7, 8, 9, 3}, "2024-5-6,7:8:9.3"},
      {{0x07, 0xE8, 5, 6, 7, 8, 9, 3, '+', 5, 30}, "2024-5-6,7:8:9.3,+5:30"},
      {{0x07, 0xE8, 5, 6, 7, 8, 9, 3, '-', 0, 0}, "2024-5-6,7:8:9.3,-0:0"},
      {{0xFF, 0xFF, 255, 255, 255, 255, 255, 255}, "65535-255-255,255:255:255.255"},
      {{0x07, 0xE8, 5, 6, 7, 8, 9, 3, '+', 5, 30, 99}, "2024-5-6,7:8:9.3,+5:30"},   // 11 read
      // Any direction character is written as it is.
      {{0x07, 0xE8, 5, 6, 7, 8, 9, 3, 'x', 5, 30}, "2024-5-6,7:8:9.3,x5:30"},
      {{0x07, 0xE8, 5, 6, 7, 8, 9, 3, ' ', 5, 30}, "2024-5-6,7:8:9.3, 5:30"},
      {{0x07, 0xE8, 5, 6, 7, 8, 9, 3, '7', 5, 30}, "2024-5-6,7:8:9.3,75:30"},
      {{0x07, 0xE8, 5, 6, 7, 8, 9, 3, 0, 5, 30}, nullptr},    // a zero would end the text early
      {{0x07, 0xE8, 5, 6, 7, 8, 9, 3, '+', 5}, nullptr},       // fewer octets than the form reads
      {{0x07, 0xE8, 5, 6, 7, 8, 9, 3, '+'}, nullptr},
      {{0x07, 0xE8, 5, 6, 7, 8, 9}, nullptr},
      {{}, nullptr},
  };
  for (const Case& c : cases) {
    auto octets = Exact(c.octets);
    int length = static_cast<int>(c.octets.size());
    // length gives the octet count on entry and the text length on success; a refusal must leave
    // it unchanged.
    CBlock<char> text(ConvertToStringFromDateTime(octets.get(), &length));
    if (c.text == nullptr) {
      EXPECT_EQ(text, nullptr) << c.octets.size();
      EXPECT_EQ(length, static_cast<int>(c.octets.size())) << "length untouched on refusal";
      continue;
    }
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text.get(), c.text);
    EXPECT_EQ(length, static_cast<int>(std::strlen(c.text)));
  }
  int length = 8;
  EXPECT_EQ(ConvertToStringFromDateTime(nullptr, &length), nullptr);
}

// Fields are separated by '-', ',', ':' and '.', with an optional direction and two offset numbers
// after a further comma. A text with seven fields gives 8 octets and one with ten gives 11. Any
// other count is refused with nullptr.
TEST(DateTimeTextDateAndTimeOctets, TextToOctets) {
  struct Case {
    const char* text;
    std::vector<uint8_t> octets;   // empty: refused
  } cases[] = {
      {"2024-5-6,7:8:9.3", {0x07, 0xE8, 5, 6, 7, 8, 9, 3}},
      {"2024-5-6,7:8:9.3,+5:30", {0x07, 0xE8, 5, 6, 7, 8, 9, 3, '+', 5, 30}},
      {"2024-05-06,07:08:09.3,-05:30", {0x07, 0xE8, 5, 6, 7, 8, 9, 3, '-', 5, 30}},
      {" 2024-5-6, 7:8:9.3", {0x07, 0xE8, 5, 6, 7, 8, 9, 3}},   // numbers may follow spaces
      {"65535-255-255,255:255:255.255", {0xFF, 0xFF, 255, 255, 255, 255, 255, 255}},
      {"0-0-0,0:0:0.0", {0, 0, 0, 0, 0, 0, 0, 0}},
      // The year keeps its low 16 bits, every other field its low 8 bits.
      {"65536-5-6,7:8:9.3", {0x00, 0x00, 5, 6, 7, 8, 9, 3}},
      {"70000-5-6,7:8:9.3", {0x11, 0x70, 5, 6, 7, 8, 9, 3}},
      {"-1-5-6,7:8:9.3", {0xFF, 0xFF, 5, 6, 7, 8, 9, 3}},
      {"2024-256-6,7:8:9.3", {0x07, 0xE8, 0, 6, 7, 8, 9, 3}},
      {"2024--5-6,7:8:9.3", {0x07, 0xE8, 0xFB, 6, 7, 8, 9, 3}},
      {"2024-5-6,7:8:9.1000,+300:-1", {0x07, 0xE8, 5, 6, 7, 8, 9, 0xE8, '+', 44, 0xFF}},
      // A number longer than an int is still a number: 10^20 - 1 ends in sixteen one bits.
      {"99999999999999999999-5-6,7:8:9.3", {0xFF, 0xFF, 5, 6, 7, 8, 9, 3}},
      // The direction is any one character.
      {"2024-5-6,7:8:9.3,x5:30", {0x07, 0xE8, 5, 6, 7, 8, 9, 3, 'x', 5, 30}},
      {"2024-5-6,7:8:9.3, 5:30", {0x07, 0xE8, 5, 6, 7, 8, 9, 3, ' ', 5, 30}},
      {"2024-5-6,7:8:9.3,75:30", {0x07, 0xE8, 5, 6, 7, 8, 9, 3, '7', 5, 30}},
      // Numbers follow scanf's %d: a sign, blanks before it, and wrapping past 32 bits.
      {"2024-+5-6,7:8:9.3", {0x07, 0xE8, 5, 6, 7, 8, 9, 3}},
      {"2024-\t5-6,7:8:9.3", {0x07, 0xE8, 5, 6, 7, 8, 9, 3}},
      {"4294969320-5-6,7:8:9.3", {0x07, 0xE8, 5, 6, 7, 8, 9, 3}},   // 2^32 + 2024
      {"2024 -5-6,7:8:9.3", {}},          // a literal takes no blank before it
      {"2024-+ 5-6,7:8:9.3", {}},
      // The direction may be a blank or a sign, read as it is.
      {"2024-5-6,7:8:9.3,\t5:30", {0x07, 0xE8, 5, 6, 7, 8, 9, 3, '\t', 5, 30}},
      {"2024-5-6,7:8:9.3,--5:30", {0x07, 0xE8, 5, 6, 7, 8, 9, 3, '-', 0xFB, 30}},
      // Other numbers of fields.
      {"2024-5-6,7:8:9.3,+5", {}},        // 8 fields
      {"2024-5-6,7:8:9.3,+", {}},
      {"2024-5-6,7:8:9.3,", {0x07, 0xE8, 5, 6, 7, 8, 9, 3}},   // still 7 fields
      {"2024-5-6", {}},
      {"2024-May-6,7:8:9.3", {}},         // letters end the reading
      {"2024-5-6,7:8:9.x", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    // length starts at -1, so every accepted row shows that the call sets it.
    int length = -1;
    CBlock<uint8_t> octets(ConvertToDateTimeFromString(c.text, &length));
    if (c.octets.empty()) {
      EXPECT_EQ(octets, nullptr) << c.text;
      continue;
    }
    ASSERT_NE(octets, nullptr) << c.text;
    ASSERT_EQ(length, static_cast<int>(c.octets.size())) << c.text;
    EXPECT_EQ(std::vector<uint8_t>(octets.get(), octets.get() + length), c.octets) << c.text;
  }
  int length = 0;
  // A null text or a null length pointer is refused with nullptr.
  EXPECT_EQ(ConvertToDateTimeFromString(nullptr, &length), nullptr);
  EXPECT_EQ(ConvertToDateTimeFromString("2024-5-6,7:8:9.3", nullptr), nullptr);
}

TEST_F(DateTimeTextLoggedTest, OctetConversionsAreTraced) {
  int length = 0;
  CBlock<uint8_t> octets(ConvertToDateTimeFromString("2024-5-6,7:8:9.3", &length));
  // Each octet produced is traced as two lowercase hex digits, one per line.
  EXPECT_TRUE(Logged("[TRACE] 07\n"));
  EXPECT_TRUE(Logged("[TRACE] e8\n"));
  EXPECT_TRUE(Logged("[TRACE] 03\n"));
  CBlock<char> text(ConvertToStringFromDateTime(octets.get(), &length));
  EXPECT_TRUE(Logged("[TRACE] The retVal is 2024-5-6,7:8:9.3\n"));
}

// ---- month names and HTTP dates ----

TEST(DateTimeTextMonthNames, ThreeLettersWithoutRegardToCase) {
  struct Case {
    const char* name;
    int month;
  } cases[] = {{"Jan", 0}, {"feb", 1}, {"MAR", 2}, {"Apr", 3}, {"May", 4},  {"Jun", 5},
               {"Jul", 6}, {"Aug", 7}, {"sep", 8}, {"Oct", 9}, {"nOv", 10}, {"Dec", 11},
               {"Sept", -1}, {"Se", -1}, {"", -1}, {"Jan ", -1}, {"Xyz", -1}, {nullptr, -1}};
  for (const Case& c : cases) EXPECT_EQ(ParseMonth(c.name), c.month) << (c.name ? c.name : "null");
}

// The forms are: weekday, day, month and four-digit year; full weekday with a dashed date and
// two-digit year; and weekday, month and day with the year last. Single and double spaces before
// the day are both accepted.
TEST(DateTimeTextHttpDates, TheThreeFormsGiveTheSameTime) {
  const char* forms[] = {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
                         "Sun Nov  6 08:49:37 1994", "Sun Nov 6 08:49:37 1994"};
  for (const char* text : forms) {
    CBlock<struct tm> time(ParseDateTime(text));
    ASSERT_NE(time, nullptr) << text;
    EXPECT_EQ(time->tm_mday, 6) << text;
    EXPECT_EQ(time->tm_mon, 10) << text;
    EXPECT_EQ(time->tm_year, 94) << text;
    EXPECT_EQ(time->tm_hour, 8) << text;
    EXPECT_EQ(time->tm_min, 49) << text;
    EXPECT_EQ(time->tm_sec, 37) << text;
    EXPECT_EQ(time->tm_wday, 0) << text;
    // tm_yday stays 0 even though 6 November is late in the year. So fields beyond those parsed
    // are expected to be zeroed, not derived.
    EXPECT_EQ(time->tm_yday, 0) << text;
    EXPECT_EQ(time->tm_isdst, 0) << text;
  }
}

// A four-digit year is stored minus 1900, while a two-digit year is stored as written, so "15"
// gives 15 rather than 115. A wrong month, a missing time part, a missing zone or a missing year
// refuses the text.
TEST(DateTimeTextHttpDates, YearsAndRefusals) {
  struct Case {
    const char* text;
    bool parsed;
    int yearsSince1900;
  } cases[] = {
      {"Thu, 01 Jan 2015 00:00:00 GMT", true, 115},
      {"Thursday, 01-Jan-15 00:00:00 GMT", true, 15},   // two-digit years are taken as written
      {"Thu Jan 1 00:00:00 2015", true, 115},
      {"Sun, 06 Nvm 1994 08:49:37 GMT", false, 0},      // not a month
      {"Sunday, 06-November-94 08:49:37 GMT", false, 0},
      {"Sun, 06 Nov 1994 08:49 GMT", false, 0},
      {"Sun, 06 Nov 1994 08:49:37", false, 0},          // no zone
      {"Sun Nov 6 08:49:37", false, 0},
      {"", false, 0},
      {"garbage", false, 0},
      {"Sun, 06 Nov -2147483647 08:49:37 GMT", false, 0},   // years since 1900 would not fit
      {"Sun, 06 Nov 99999999999 08:49:37 GMT", false, 0},
  };
  for (const Case& c : cases) {
    CBlock<struct tm> time(ParseDateTime(c.text));
    EXPECT_EQ(time != nullptr, c.parsed) << c.text;
    if (time != nullptr) {
      EXPECT_EQ(time->tm_year, c.yearsSince1900) << c.text;
    }
  }
  EXPECT_EQ(ParseDateTime(nullptr), nullptr);
}

// Numbers of an HTTP date follow scanf's %d: blanks before them, an optional sign, and a value
// that fits an int; one that does not fit makes the text unreadable instead of wrapping.
TEST(DateTimeTextHttpDates, NumbersFollowScanfAndMustFitAnInt) {
  struct Case {
    const char* text;
    bool parsed;
    int day;
    int seconds;
  } cases[] = {
      {"Sun, 06 Nov 1994 08:49:2147483647 GMT", true, 6, INT_MAX},
      {"Sun, 06 Nov 1994 08:49:2147483648 GMT", false, 0, 0},
      {"Sun, 06 Nov 1994 08:49:99999999999999999999 GMT", false, 0, 0},
      {"Sun, -2147483648 Nov 1994 08:49:37 GMT", true, INT_MIN, 37},
      {"Sun, -2147483649 Nov 1994 08:49:37 GMT", false, 0, 0},
      {"Sun, +06 Nov 1994 08:49:+37 GMT", true, 6, 37},
      {"Sun, 06 Nov 1994 08:49: \t37 GMT", true, 6, 37},   // blanks before a number
      {"Sun, 06 Nov 1994 08 :49:37 GMT", false, 0, 0},    // but not before a literal
      {"Sun, 06 Nov 1994 08:49:+ 37 GMT", false, 0, 0},   // nor between sign and digits
      {"Sun, 06 Nov 1994 08:49:- GMT", false, 0, 0},
      {"Sun, 0x6 Nov 1994 08:49:37 GMT", false, 0, 0},
      {"Sunday, 06-Nov-2147483647 08:49:37 GMT", true, 6, 37},
      {"Sunday, 06-Nov-2147483648 08:49:37 GMT", false, 0, 0},
      {"Sunday, 06-nov-94 08:49:37 X", true, 6, 37},
      {"Sunday, 06-Novx94 08:49:37 GMT", false, 0, 0},
  };
  for (const Case& c : cases) {
    CBlock<struct tm> time(ParseDateTime(c.text));
    ASSERT_EQ(time != nullptr, c.parsed) << c.text;
    if (time == nullptr) continue;
    EXPECT_EQ(time->tm_mday, c.day) << c.text;
    EXPECT_EQ(time->tm_sec, c.seconds) << c.text;
  }
}

TEST(DateTimeTextHttpDates, VeryLongWordsAreReadWhole) {
  // A weekday far longer than any fixed buffer; the date after it is still read.
  std::string text = std::string(5000, 'W') + ", 06 Nov 1994 08:49:37 " + std::string(5000, 'Z');
  CBlock<struct tm> time(ParseDateTime(text.c_str()));
  ASSERT_NE(time, nullptr);
  EXPECT_EQ(time->tm_mon, 10);
  EXPECT_EQ(time->tm_sec, 37);
}

TEST(DateTimeTextTimeComparison, FirstDifferingFieldDecides) {
  // CompareTime returns 1 when the first time is later than or equal to the second. It returns 0
  // when the first is earlier, or when either pointer is null.
  struct tm base {};
  base.tm_year = 94;
  base.tm_mon = 10;
  base.tm_mday = 6;
  base.tm_hour = 8;
  base.tm_min = 49;
  base.tm_sec = 37;
  EXPECT_EQ(CompareTime(&base, &base), 1) << "equal times";
  int tm::*fields[] = {&tm::tm_year, &tm::tm_mon, &tm::tm_mday,
                       &tm::tm_hour, &tm::tm_min, &tm::tm_sec};
  for (int tm::*field : fields) {
    struct tm later = base;
    // A pointer to member bumps one field at a time, so each of the six fields is shown to decide
    // the order on its own.
    later.*field += 1;
    EXPECT_EQ(CompareTime(&later, &base), 1);
    EXPECT_EQ(CompareTime(&base, &later), 0);
  }
  // A later year wins over earlier lesser fields.
  struct tm nextYear = base;
  nextYear.tm_year += 1;
  nextYear.tm_mon = 0;
  nextYear.tm_sec = 0;
  EXPECT_EQ(CompareTime(&nextYear, &base), 1);
  EXPECT_EQ(CompareTime(&base, &nextYear), 0);
  EXPECT_EQ(CompareTime(nullptr, &base), 0);
  EXPECT_EQ(CompareTime(&base, nullptr), 0);
}

// ---- directory test and scrambler ----

TEST(DateTimeTextDirectoryTest, ExistingDirectoriesOnly) {
  // A plain file inside the temporary directory gives a path that exists but is not a directory.
  kttest::TempDir dir;
  kttest::WriteWholeFile(dir.file("plain.txt"), "x");
  std::string backslashed = dir.path();
  for (char& c : backslashed) {
    if (c == '/') c = '\\';
  }
  EXPECT_TRUE(IsDirectory(dir.path().c_str()));
  // The same directory written with backslash separators is still recognised.
  EXPECT_TRUE(IsDirectory(backslashed.c_str()));
  EXPECT_FALSE(IsDirectory(dir.file("plain.txt").c_str()));
  EXPECT_FALSE(IsDirectory(dir.file("missing").c_str()));
  EXPECT_FALSE(IsDirectory(""));
  EXPECT_FALSE(IsDirectory(nullptr));
}

// EncryptDecryptKey XORs each of the first n bytes with one mask computed from number. Applying it
// twice restores the bytes, and a null buffer is ignored.
TEST(DateTimeTextScrambler, ExclusiveOrWithTheReducedNumber) {
  struct Case {
    int number;
    uint8_t mask;
  } cases[] = {{0, 9}, {250, 4} /* 259 mod 255 */, {246, 255}, {247, 1} /* 256 mod 255 */,
               {-9, 0}, {-10, 0xFF}, {INT_MAX, static_cast<uint8_t>((2147483656LL % 255) & 0xFF)}};
  for (const Case& c : cases) {
    char buffer[] = {'\x00', 'A', '\xff'};
    EncryptDecryptKey(buffer, 3, c.number);
    // The first byte starts at zero, so after the call it holds the mask itself, since 0 XOR mask
    // equals mask.
    EXPECT_EQ(static_cast<uint8_t>(buffer[0]), c.mask) << c.number;
    EXPECT_EQ(static_cast<uint8_t>(buffer[1]), 'A' ^ c.mask) << c.number;
    EXPECT_EQ(static_cast<uint8_t>(buffer[2]), 0xFF ^ c.mask) << c.number;
    EncryptDecryptKey(buffer, 3, c.number);
    EXPECT_EQ(std::string(buffer, 3), std::string("\x00" "A\xff", 3)) << "twice restores";
  }
  char untouched[] = "ab";
  EncryptDecryptKey(untouched, 1, 0);
  EXPECT_EQ(untouched[1], 'b') << "only n bytes";
  EncryptDecryptKey(nullptr, 3, 0);
}

// ---- entry lines ----

TEST_F(DateTimeTextLoggedTest, EveryOperationTracesItsEntryLine) {
  uint8_t octets[8] = {0x07, 0xE8, 5, 6, 7, 8, 9, 3};
  int length = 8;
  struct tm time {};
  char buffer[2] = {'a', 'b'};
  struct Case {
    std::function<void()> call;
    const char* entry;
  } cases[] = {
      {[&] { free(ConvertToStringFromDateTime(octets, &length)); },
       "\n\t@@@@@ Inside ConvertToStringFromDateTime() @@@@@\n"},
      {[&] { free(ConvertToDateTimeFromString("2024-5-6,7:8:9.3", &length)); },
       "\n\t@@@@@ Inside ConvertToDateTimeFromString() @@@@@\n"},
      {[&] { ParseMonth("Jan"); }, "\n\t@@@@@ Inside ParseMonth() @@@@@\n"},
      {[&] { free(ParseDateTime("Sun Nov 6 08:49:37 1994")); },
       "\n\t@@@@@ Inside ParseDateTime() @@@@@\n"},
      {[&] { CompareTime(&time, &time); }, "\n\t@@@@@ Inside CompareTime() @@@@@\n"},
      {[&] { IsDirectory("/"); }, "\n\t@@@@@ Inside IsDirectory() @@@@@ \n"},
      {[&] { EncryptDecryptKey(buffer, 2, 1); }, "\t\t@@@@@ Inside EncryptDecryptKey() @@@@@\n"},
  };
  for (const Case& c : cases) {
    c.call();
    EXPECT_TRUE(Logged(std::string("[TRACE] ") + c.entry)) << c.entry;
  }
}

}  // namespace
