// Tests of the shared text-scanning pieces: blanks, decimals under each overflow rule, scanf-style
// patterns, ASCII case and line ends.
#include "common/textscan.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The text in a heap block of exactly its size and terminator, so that a read past the end is a
// sanitizer finding.
std::unique_ptr<char[]> Exact(const std::string& text) {
  // The block holds the characters and the terminator and nothing more, so a scanner that reads
  // even one byte beyond the terminator touches memory outside the allocation.
  std::unique_ptr<char[]> block(new char[text.size() + 1]);
  std::memcpy(block.get(), text.c_str(), text.size() + 1);
  return block;
}

// Exactly six characters count as blanks: space, tab, newline, vertical tab, form feed and
// carriage return. The second loop checks a set of other bytes that must not count.
TEST(TextScanCharacters, BlanksAreTheSixCBlanksOnly) {
  for (char c : std::string(" \t\n\v\f\r")) EXPECT_TRUE(IsBlankChar(c)) << static_cast<int>(c);
  // The explicit length of 7 keeps the leading NUL inside the string. Without it the constructor
  // would stop at the first byte and the loop would check nothing.
  for (char c : std::string("\0\x08\x0e\xa0\x85x0", 7)) {
    EXPECT_FALSE(IsBlankChar(c)) << static_cast<int>(c);
  }
  const char* text = " \t\r\n x ";
  // SkipBlanks passes over space, tab, carriage return, line feed and space, and stops on 'x',
  // which is five characters in.
  EXPECT_EQ(SkipBlanks(text), text + 5);
  // Text that is all blanks leaves the pointer on the terminator.
  EXPECT_EQ(*SkipBlanks("   "), '\0');
  const char* digits = "0123456789a";
  // All ten digits are passed over, and 'a' at offset 10 stops the scan.
  EXPECT_EQ(SkipDigits(digits), digits + 10);
  const char* signs[] = {"-1", "+1", "1", "--1"};
  const bool negative[] = {true, false, false, true};
  // ReadSign consumes at most one sign character. "--1" steps one and reports negative, and an
  // unsigned "1" leaves the cursor where it was.
  const size_t stepped[] = {1, 1, 0, 1};
  for (size_t i = 0; i < 4; ++i) {
    const char* p = signs[i];
    EXPECT_EQ(ReadSign(&p), negative[i]) << signs[i];
    EXPECT_EQ(static_cast<size_t>(p - signs[i]), stepped[i]) << signs[i];
  }
}

// Each row gives the input, the overflow rule and the limit, then what ReadDecimal must return and
// must leave in the reading.
struct DecimalCase {
  const char* text;
  DecimalOverflow rule;
  uint64_t limit;
  bool read;
  bool negative;
  uint64_t magnitude;
  bool beyondLimit;
  size_t endAt;   // characters from the start to reading.end
};

TEST(TextScanDecimals, EachRuleTakesLargeValuesAsItSays) {
  const auto kWrap = DecimalOverflow::kWrap;
  const auto kSaturate = DecimalOverflow::kSaturate;
  const auto kRefuse = DecimalOverflow::kRefuse;
  // Under kWrap the limit is 0 and the magnitude is taken modulo 2^64, so 2^64+5 reads as 5. Under
  // kSaturate a value over the limit is clamped to the limit and flagged. Under kRefuse the call
  // answers false, yet it still reports the limit and the flag and ends after the last digit.
  const DecimalCase cases[] = {
      {"123x", kWrap, 0, true, false, 123, false, 3},
      {"-0042", kWrap, 0, true, true, 42, false, 5},
      {"+7", kRefuse, 7, true, false, 7, false, 2},
      {"18446744073709551615", kWrap, 0, true, false, UINT64_MAX, false, 20},
      {"18446744073709551616", kWrap, 0, true, false, 0, false, 20},       // 2^64 wraps to 0
      {"18446744073709551621", kWrap, 0, true, false, 5, false, 20},
      {"255", kSaturate, 255, true, false, 255, false, 3},
      {"256", kSaturate, 255, true, false, 255, true, 3},
      {"99999999999999999999999", kSaturate, 255, true, false, 255, true, 23},
      {"-256", kSaturate, 255, true, true, 255, true, 4},
      {"256", kRefuse, 255, false, false, 255, true, 3},   // every digit is still passed over
      {"9", kRefuse, 8, false, false, 8, true, 1},           // a digit larger than the limit
      {"0", kRefuse, 0, true, false, 0, false, 1},
      {"18446744073709551615", kRefuse, UINT64_MAX, true, false, UINT64_MAX, false, 20},
      {"18446744073709551616", kRefuse, UINT64_MAX, false, false, UINT64_MAX, true, 20},
      // No digit: false, and the end says how far the sign went.
      {"", kWrap, 0, false, false, 0, false, 0},
      {"-", kWrap, 0, false, true, 0, false, 1},
      {"+x", kWrap, 0, false, false, 0, false, 1},
      {"- 1", kWrap, 0, false, true, 0, false, 1},
      {" 1", kWrap, 0, false, false, 0, false, 0},        // no blank is skipped
  };
  for (const DecimalCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::unique_ptr<char[]> text = Exact(c.text);
    DecimalReading reading;
    // The text sits in an exact-size block, so the pointer comparison on reading.end is made
    // against that same block.
    EXPECT_EQ(ReadDecimal(text.get(), c.rule, c.limit, &reading), c.read);
    EXPECT_EQ(reading.negative, c.negative);
    EXPECT_EQ(reading.magnitude, c.magnitude);
    EXPECT_EQ(reading.beyondLimit, c.beyondLimit);
    EXPECT_EQ(reading.end, text.get() + c.endAt);
  }
  DecimalReading reading;
  ASSERT_TRUE(ReadDecimal("-1", DecimalOverflow::kWrap, 0, &reading));
  // WrappedValue combines the sign with the magnitude modulo 2^64, so "-1" gives 2^64-1.
  EXPECT_EQ(WrappedValue(reading), UINT64_MAX);
  ASSERT_TRUE(ReadDecimal("-9223372036854775808", DecimalOverflow::kWrap, 0, &reading));
  // The magnitude 2^63, negated and wrapped, has the bit pattern of INT64_MIN.
  EXPECT_EQ(static_cast<int64_t>(WrappedValue(reading)), INT64_MIN);
}

TEST(TextScanDecimals, ScanIntIsScanfsPercentD) {
  // The flag read says whether ScanInt succeeds, value is the int it must store, and endAt is the
  // expected cursor offset.
  struct Case {
    const char* text;
    DecimalOverflow rule;
    bool read;
    int value;
    size_t endAt;
  } cases[] = {
      {" \t-12:", DecimalOverflow::kRefuse, true, -12, 5},
      {"2147483647", DecimalOverflow::kRefuse, true, INT_MAX, 10},
      {"-2147483648", DecimalOverflow::kRefuse, true, INT_MIN, 11},
      {"2147483648", DecimalOverflow::kRefuse, false, 0, 0},
      {"-2147483649", DecimalOverflow::kRefuse, false, 0, 0},
      {"2147483648", DecimalOverflow::kSaturate, true, INT_MAX, 10},
      {"-99999999999", DecimalOverflow::kSaturate, true, INT_MIN, 12},
      {"2147483648", DecimalOverflow::kWrap, true, INT_MIN, 10},
      {"4294967297", DecimalOverflow::kWrap, true, 1, 10},
      {"-1", DecimalOverflow::kWrap, true, -1, 2},
      {"  x", DecimalOverflow::kWrap, false, 0, 0},     // the cursor stays before the blanks
      {"+ 1", DecimalOverflow::kWrap, false, 0, 0},
  };
  // Leading blanks are skipped on success, as " \t-12:" ending at 5 shows. Under kRefuse values
  // outside int are rejected, kSaturate clamps them to INT_MAX or INT_MIN, and kWrap keeps the low
  // 32 bits, so 2^31 becomes INT_MIN and 2^32+1 becomes 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::unique_ptr<char[]> text = Exact(c.text);
    const char* cursor = text.get();
    // The value starts at 77 so that a failing call which still writes to it shows up. On failure
    // the cursor must also stay at the start, before any blanks or sign.
    int value = 77;
    EXPECT_EQ(ScanInt(&cursor, c.rule, &value), c.read);
    EXPECT_EQ(value, c.read ? c.value : 77);
    EXPECT_EQ(cursor, text.get() + c.endAt);
  }
}

TEST(TextScanPatterns, FieldsUpToTheFirstMismatchAndWhereTheLastEnded) {
  // count is ScanPattern's return. The fields are compared as strings, and endAt is where the last
  // successful conversion ended, not where the mismatch was found.
  struct Case {
    const char* text;
    const char* pattern;
    int count;
    std::vector<std::string> fields;   // numbers printed, characters and words as they are
    size_t endAt;
  } cases[] = {
      {"2024-01-02 03:04:05.5", "%d-%d-%d %d:%d:%d", 6, {"2024", "1", "2", "3", "4", "5"}, 19},
      {"2024-01-02", "%d-%d-%d %d:%d:%d", 3, {"2024", "1", "2"}, 10},
      {"2024-01-02 ", "%d-%d-%d %d:%d:%d", 3, {"2024", "1", "2"}, 10},
      {"10:20:", "%d:%d:%d", 2, {"10", "20"}, 5},
      {"2024-01-01", "%d:%d:%d", 1, {"2024"}, 4},
      {"x", "%d", 0, {}, 0},
      {"", "%d", 0, {}, 0},
      {" -5 , +6", "%d ,%d", 2, {"-5", "6"}, 8},
      {"5 ,6", "%d,%d", 1, {"5"}, 1},            // a literal takes no blank before it
      {"a,\tb", "%c,%c", 2, {"a", "\t"}, 3},     // %c takes a blank as it is
      {"a,", "%c,%c", 1, {"a"}, 1},
      {"  Sunday, 06-Nov-94", "%s %d-%3s-%d", 4, {"Sunday,", "6", "Nov", "94"}, 19},
      {"06-November-94", "%d-%3s-%d", 2, {"6", "Nov"}, 6},
      {"1 2", "%d %q", 1, {"1"}, 1},              // an unknown conversion ends the reading
      {"1", "%d%", 1, {"1"}, 1},
      {"%1", "%%%d", 0, {}, 0},                   // no %% here: it is an unknown conversion
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " by " + c.pattern);
    std::unique_ptr<char[]> text = Exact(c.text);
    std::vector<ScannedField> fields;
    const char* end = nullptr;
    // Every row uses kRefuse. Leading zeros still read as decimals, so "01" gives 1. "%3s" takes
    // at most three characters, and a trailing blank after the last field is not counted in the
    // end offset.
    ASSERT_EQ(ScanPattern(text.get(), c.pattern, DecimalOverflow::kRefuse, &fields, &end), c.count);
    ASSERT_EQ(fields.size(), c.fields.size());
    size_t f = 0;
    // The pattern is walked a second time to find each field's conversion letter, so the check
    // knows whether to compare the number, the character or the text. Width digits such as the 3
    // in %3s are skipped first.
    for (const char* p = c.pattern; *p != '\0' && f < fields.size(); ++p) {
      if (*p != '%') continue;
      while (IsDigitChar(p[1])) ++p;
      // This advances past the width digits onto the conversion letter itself.
      const char conversion = *++p;
      std::string got = conversion == 'd'   ? std::to_string(fields[f].number)
                        : conversion == 'c' ? std::string(1, fields[f].character)
                                            : fields[f].text;
      EXPECT_EQ(got, c.fields[f]) << "field " << f;
      ++f;
    }
    EXPECT_EQ(end, text.get() + c.endAt);
  }
  // The numbers rule is the caller's: the same text wraps or is refused.
  std::vector<ScannedField> fields;
  // 4294967297 is 2^32+1, so kWrap stores 1. Under kRefuse the first field already fails, so the
  // count is 0.
  EXPECT_EQ(ScanPattern("4294967297-1", "%d-%d", DecimalOverflow::kWrap, &fields), 2);
  EXPECT_EQ(fields[0].number, 1);
  EXPECT_EQ(ScanPattern("4294967297-1", "%d-%d", DecimalOverflow::kRefuse, &fields), 0);
  // A word is never cut to a buffer.
  const std::string longWord(10000, 'w');
  // A 10000-character word must come back whole in the field's text.
  EXPECT_EQ(ScanPattern(longWord.c_str(), "%s", DecimalOverflow::kRefuse, &fields), 1);
  EXPECT_EQ(fields[0].text, longWord);
}

TEST(TextScanCase, OnlyAsciiLettersFold) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
    bool aStartsWithB;
  } cases[] = {
      {"TRUE", "true", true, true},
      {"tRuE", "TrUe", true, true},
      {"", "", true, true},
      {"true", "", false, true},
      {"", "true", false, false},
      {"TRUEX", "true", false, true},
      {"TRU", "true", false, false},
      {"@[`{", "`{@[", false, false},                 // differ by 32 but are no letters
      {"\xC4pr", "\xE4pr", false, false},             // bytes above 127 compare exactly
      {"\xC4pr", "\xC4PR", true, true},
      {"thursday", "THU", false, true},
  };
  // Equality is checked in both argument orders because it must be symmetric. The prefix test is
  // one-directional, and an empty b is a prefix of every a.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    std::unique_ptr<char[]> a = Exact(c.a);
    std::unique_ptr<char[]> b = Exact(c.b);
    EXPECT_EQ(EqualsIgnoringCase(a.get(), b.get()), c.equal);
    EXPECT_EQ(EqualsIgnoringCase(b.get(), a.get()), c.equal);
    EXPECT_EQ(StartsWithIgnoringCase(a.get(), b.get()), c.aStartsWithB);
  }
  // Only A to Z change. '@' sits just below 'A', and a byte above 127 passes through unchanged.
  EXPECT_EQ(AsciiToLower('Q'), 'q');
  EXPECT_EQ(AsciiToLower('@'), '@');
  EXPECT_EQ(AsciiToLower('\xC4'), '\xC4');
}

TEST(TextScanLines, EveryTrailingCrAndLfGoes) {
  struct Case {
    const char* line;
    const char* stripped;
  } cases[] = {{"a b\n", "a b"},     {"a b\r\n", "a b"}, {"a b\r", "a b"},
               {"a\r\r\n\n", "a"},   {"a\rb", "a\rb"},   {"\r\n", ""},
               {"", ""},             {"a \n", "a "},     {"a\n ", "a\n "}};
  // Only the trailing run of carriage returns and line feeds goes, in any mix, so "a\r\r\n\n"
  // becomes "a". A carriage return inside the line, a trailing space, or a space after the newline
  // stops the stripping.
  for (const Case& c : cases) {
    std::string line = c.line;
    StripLineEnd(&line);
    EXPECT_EQ(line, c.stripped) << c.line;
  }
}

}  // namespace
