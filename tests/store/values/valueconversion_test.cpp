// Tests of column value conversion: text to stored form and back for every type code, the pool
// texts, and the strict decimal readers; plus a randomized run of the fuzz harness.
#include "store/values/valueconversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/dictionary_harness.h"
#include "fuzz/seedfiles.h"
#include "store/values/datetimevalues.h"
#include "store/dictionary/dictionarymodel.h"

namespace {

// Takes a malloc'd text from the conversion functions, copies it into a std::string and frees it,
// so each check compares strings without leaking. A null result becomes "<null>", which lets a
// table row expect a failed print as an ordinary string.
std::string TakeText(char* text) {
  if (text == nullptr) return "<null>";
  std::string copy = text;
  free(text);
  return copy;
}

// One parameter row: the input text, the type code, the byte count the conversion must report back
// through length, and the text that printing the stored value must give.
struct RoundTrip {
  const char* text;
  uint8_t code;
  int32_t width;
  const char* printed;
};

// Lets gtest name a failing row by its text and numeric type code instead of dumping raw bytes.
std::ostream& operator<<(std::ostream& out, const RoundTrip& c) {
  return out << '"' << c.text << "\" as " << int(c.code);
}

class ValueRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Stores the text, checks the reported width and that one zero byte follows the value, then prints
// it back. For example "300" as TINYINT keeps only its low byte, 300 - 256 = 44, and reports a
// width of 1.
TEST_P(ValueRoundTrip, StoresAtItsWidthAndPrintsBack) {
  const RoundTrip& c = GetParam();
  // length goes in as the text's length and comes back as the stored width; byte kinds instead
  // read it as input (see ByteKindsTakeTheCallersLength).
  int32_t length = static_cast<int32_t>(strlen(c.text));
  void* stored = ConvertToColumnValueFromString(c.text, &length, c.code);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(length, c.width);
  // Reading index width requires the buffer to hold at least width + 1 bytes.
  EXPECT_EQ(static_cast<const unsigned char*>(stored)[c.width], 0) << "trailing zero byte";
  EXPECT_EQ(TakeText(ConvertToStringFromColumnValue(stored, c.code)), c.printed);
  free(stored);
}

// Integers wrap modulo their width: "200" as TINYINT gives 200 - 256 = -56, "40000" as SMALLINT
// gives 40000 - 65536 = -25536, and "70000" as unsigned SMALLINT gives 4464. Because the readers
// are strict, "12abc", " 12" and "1e5" store zero. Floats print with six decimals, date and time
// kinds take 11 bytes, and DECIMAL and NUMERIC keep their text as written.
INSTANTIATE_TEST_SUITE_P(
    EveryTypeCode, ValueRoundTrip,
    ::testing::Values(
        RoundTrip{"abc", VEL_SQL_NOT_SUPPORTED_TYPE, 3, "<null>"},
        RoundTrip{"300", VEL_SQL_TINYINT, 1, "44"},
        RoundTrip{"200", VEL_SQL_TINYINT, 1, "-56"},
        RoundTrip{"-1", VEL_SQL_TINYINT, 1, "-1"},
        RoundTrip{"255", VEL_SQL_UNSIGNED_TINYINT, 1, "255"},
        RoundTrip{"-1", VEL_SQL_UNSIGNED_TINYINT, 1, "255"},
        RoundTrip{"40000", VEL_SQL_SMALLINT, 2, "-25536"},
        RoundTrip{"-32768", VEL_SQL_SMALLINT, 2, "-32768"},
        RoundTrip{"70000", VEL_SQL_UNSIGNED_SMALLINT, 2, "4464"},
        RoundTrip{"2147483647", VEL_SQL_INT, 4, "2147483647"},
        RoundTrip{"2147483648", VEL_SQL_INT, 4, "-2147483648"},
        RoundTrip{"abc", VEL_SQL_INT, 4, "0"},
        RoundTrip{"12abc", VEL_SQL_INT, 4, "0"},
        RoundTrip{" 12", VEL_SQL_INT, 4, "0"},
        RoundTrip{"+7", VEL_SQL_INT, 4, "7"},
        RoundTrip{"-1", VEL_SQL_UNSIGNED_INT, 4, "4294967295"},
        RoundTrip{"9223372036854775807", VEL_SQL_BIGINT, 8, "9223372036854775807"},
        RoundTrip{"-9223372036854775808", VEL_SQL_BIGINT, 8, "-9223372036854775808"},
        RoundTrip{"18446744073709551615", VEL_SQL_UNSIGNED_LONG_INT, 8, "18446744073709551615"},
        RoundTrip{"-1", VEL_SQL_UNSIGNED_LONG_INT, 8, "18446744073709551615"},
        RoundTrip{"0.1", VEL_SQL_FLOAT, 4, "0.100000"},
        RoundTrip{"-2.5", VEL_SQL_REAL, 4, "-2.500000"},
        RoundTrip{"0.12345678901", VEL_SQL_DOUBLE, 8, "0.123457"},
        RoundTrip{"1e5", VEL_SQL_DOUBLE, 8, "0.000000"},
        RoundTrip{"12.", VEL_SQL_DOUBLE, 8, "12.000000"},
        RoundTrip{".5", VEL_SQL_DOUBLE, 8, "0.500000"},
        RoundTrip{"-0.25", VEL_SQL_DOUBLE, 8, "-0.250000"},
        RoundTrip{"12.50", VEL_SQL_DECIMAL, 5, "12.50"},
        RoundTrip{"-3.000", VEL_SQL_NUMERIC, 6, "-3.000"},
        RoundTrip{"hello", VEL_SQL_CHAR, 5, "hello"},
        RoundTrip{"", VEL_SQL_VARCHAR, 0, ""},
        RoundTrip{"it's \"quoted\"", VEL_SQL_VARCHAR, 13, "it's \"quoted\""},
        // A DATE keeps only its date and a TIME only its time, as database values do.
        RoundTrip{"2010-05-01", VEL_SQL_DATE, 11, "2010-05-01"},
        RoundTrip{"2010-05-01 10:20:30", VEL_SQL_DATE, 11, "2010-05-01"},
        RoundTrip{"08:09:10", VEL_SQL_TIME, 11, "08:09:10"},
        RoundTrip{"2010-05-01 08:09:10", VEL_SQL_DATETIME, 11, "2010-05-01 08:09:10"},
        RoundTrip{"true", VEL_SQL_BOOLEAN, 1, "'t'"},
        RoundTrip{"FaLsE", VEL_SQL_BOOLEAN, 1, "'f'"},
        RoundTrip{"tRuE", VEL_SQL_BOOLEAN, 1, "'t'"},
        RoundTrip{"bytes", VEL_SQL_BLOB, 5, "bytes"},
        RoundTrip{"characters", VEL_SQL_CLOB, 10, "characters"},
        RoundTrip{"long text", VEL_SQL_TEXT, 9, "long text"}));

// A value typed as text (a default, a criteria literal, a key of a row built by hand) must equal
// the same value read from the database byte for byte, or keys built from both never match.
TEST(ValueConversion, DateAndTimeTextsStoreWhatTheDatabaseHandsBack) {
  // Each date or time kind is stored once from text and once through ReadVelDateTimeOfType into a
  // zero-initialized struct. memcmp over the whole struct then demands that every byte agree,
  // including fields the text never set.
  const std::pair<const char*, uint8_t> cases[] = {
      {"2024-02-29", VEL_SQL_DATE},
      {"10:20:30", VEL_SQL_TIME},
      {"2024-02-29 10:20:30", VEL_SQL_DATETIME},
  };
  for (const auto& [text, type] : cases) {
    int32_t length = static_cast<int32_t>(strlen(text));
    void* stored = ConvertToColumnValueFromString(text, &length, type);
    ASSERT_NE(nullptr, stored) << text;
    VelDateTime fromDatabase{};
    ASSERT_TRUE(ReadVelDateTimeOfType(text, type, &fromDatabase)) << text;
    EXPECT_EQ(0, memcmp(stored, &fromDatabase, sizeof fromDatabase)) << text;
    free(stored);
  }
}

// Each text here has no stored form. Conversion must return null and leave the caller's length
// untouched; 77 is a marker that would reveal any write. Codes 23 and 255 are rejected outright.
TEST(ValueConversion, TextsThatHaveNoStoredForm) {
  struct Case {
    const char* text;
    uint8_t code;
  };
  const Case cases[] = {{"yes", VEL_SQL_BOOLEAN},    {"", VEL_SQL_BOOLEAN},
                        {"2010 05 01", VEL_SQL_DATE}, {"noon", VEL_SQL_TIME},
                        {"1", 23},                    {"1", 255},
                        // BOOLEAN is the whole word in any ASCII letter case, nothing more.
                        {"TRUE ", VEL_SQL_BOOLEAN},  {"TRU", VEL_SQL_BOOLEAN},
                        {"TRUEX", VEL_SQL_BOOLEAN},  {"\xD4RUE", VEL_SQL_BOOLEAN},
                        {"f", VEL_SQL_BOOLEAN},      {" false", VEL_SQL_BOOLEAN}};
  for (const Case& c : cases) {
    int32_t length = 77;
    EXPECT_EQ(ConvertToColumnValueFromString(c.text, &length, c.code), nullptr) << c.text;
    EXPECT_EQ(length, 77) << "the length stays as it was";
  }
  // A null text yields null even for INT, a type that otherwise stores every text, garbage
  // included, as some number.
  int32_t length = 3;
  EXPECT_EQ(ConvertToColumnValueFromString(nullptr, &length, VEL_SQL_INT), nullptr);
}

// 300 is 0x012C, so a SMALLINT stores 0x2C first and then 0x01, low byte first.
TEST(ValueConversion, StoredFormsAreLittleEndianAndExact) {
  int32_t length = 3;
  unsigned char* small =
      static_cast<unsigned char*>(ConvertToColumnValueFromString("300", &length, VEL_SQL_SMALLINT));
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small[0], 0x2C);
  EXPECT_EQ(small[1], 0x01);
  free(small);

  length = 13;
  // The stored double must equal the compiler's own parse of the literal, so the reader may not
  // lose precision on long fractions.
  void* precise = ConvertToColumnValueFromString("0.12345678901", &length, VEL_SQL_DOUBLE);
  double number;
  memcpy(&number, precise, sizeof number);
  EXPECT_EQ(number, 0.12345678901) << "the nearest double: every digit counts";
  free(precise);

  length = 3;
  void* single = ConvertToColumnValueFromString("0.1", &length, VEL_SQL_FLOAT);
  float value;
  memcpy(&value, single, sizeof value);
  EXPECT_EQ(value, 0.1f);
  free(single);
}

// For BLOB and CLOB, length is an input. Only the first 3 bytes of "abcdef" are copied, a zero
// byte follows them, and length comes back unchanged.
TEST(ValueConversion, ByteKindsTakeTheCallersLength) {
  int32_t length = 3;
  char* stored =
      static_cast<char*>(ConvertToColumnValueFromString("abcdef", &length, VEL_SQL_BLOB));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(std::string(stored, 4), std::string("abc\0", 4));
  free(stored);
  // The embedded zero byte survives, so the copy goes by count rather than stopping at a
  // terminator.
  const char withZero[] = {'a', '\0', 'b'};
  length = 3;
  stored = static_cast<char*>(ConvertToColumnValueFromString(withZero, &length, VEL_SQL_CLOB));
  EXPECT_EQ(std::string(stored, 3), std::string(withZero, 3));
  free(stored);
  // A negative length has no stored form.
  length = -1;
  EXPECT_EQ(ConvertToColumnValueFromString("abc", &length, VEL_SQL_BLOB), nullptr);
}

// 5003 characters must store and print back whole; the trailing "end" would be missing if the
// value were cut at any fixed size.
TEST(ValueConversion, LongTextsAreNeverCut) {
  std::string text(5000, 'x');
  text += "end";
  int32_t length = static_cast<int32_t>(text.size());
  void* stored = ConvertToColumnValueFromString(text.c_str(), &length, VEL_SQL_TEXT);
  EXPECT_EQ(length, static_cast<int32_t>(text.size()));
  EXPECT_EQ(TakeText(ConvertToStringFromColumnValue(stored, VEL_SQL_TEXT)), text);
  free(stored);
}

// A null value prints "NULL" even for code 40, while a non-null value whose code has no text (23
// or NOT_SUPPORTED) gives a null pointer.
TEST(ValueConversion, NullValuesAndCodesWithoutText) {
  EXPECT_EQ(TakeText(ConvertToStringFromColumnValue(nullptr, VEL_SQL_INT)), "NULL");
  EXPECT_EQ(TakeText(ConvertToStringFromColumnValue(nullptr, 40)), "NULL");
  const char bytes[] = "12";
  EXPECT_EQ(ConvertToStringFromColumnValue(bytes, 23), nullptr);
  EXPECT_EQ(ConvertToStringFromColumnValue(bytes, VEL_SQL_NOT_SUPPORTED_TYPE), nullptr);
  // A boolean byte of 2 is not read as true.
  unsigned char other = 2;
  EXPECT_EQ(TakeText(ConvertToStringFromColumnValue(&other, VEL_SQL_BOOLEAN)), "'f'");
}

// The pool is initialized and created before use, and destroyed and deinitialized in reverse order
// at the end; both setup calls report success as 1. Pool texts exist for numbers, BOOLEAN,
// DECIMAL, NUMERIC, CHAR and VARCHAR. Date and time kinds, byte kinds and NOT_SUPPORTED give null
// even though they store. The loop never frees pooled texts; they live until DestroyMemPool.
TEST(ValueConversion, PoolTextsForNumbersBooleansAndCharacterKindsOnly) {
  ASSERT_EQ(InitializeMemPool(), 1);
  MemPool* pool = nullptr;
  ASSERT_EQ(CreateMemPool(&pool, nullptr, nullptr), 1);
  struct Case {
    const char* text;
    uint8_t code;
    const char* pooled;
  };
  const Case cases[] = {
      {"-5", VEL_SQL_TINYINT, "-5"},         {"65535", VEL_SQL_UNSIGNED_SMALLINT, "65535"},
      {"-1", VEL_SQL_UNSIGNED_INT, "4294967295"}, {"-9", VEL_SQL_BIGINT, "-9"},
      {"1.5", VEL_SQL_REAL, "1.500000"},     {"2.25", VEL_SQL_DOUBLE, "2.250000"},
      {"true", VEL_SQL_BOOLEAN, "'t'"},      {"9.99", VEL_SQL_DECIMAL, "9.99"},
      {"9", VEL_SQL_NUMERIC, "9"},           {"abc", VEL_SQL_CHAR, "abc"},
      {"abc", VEL_SQL_VARCHAR, "abc"},       {"abc", VEL_SQL_NOT_SUPPORTED_TYPE, nullptr},
      {"2010-01-01", VEL_SQL_DATE, nullptr}, {"01:02:03", VEL_SQL_TIME, nullptr},
      {"2010-01-01 01:02:03", VEL_SQL_DATETIME, nullptr}, {"x", VEL_SQL_BLOB, nullptr},
      {"x", VEL_SQL_CLOB, nullptr},          {"x", VEL_SQL_TEXT, nullptr},
  };
  for (const Case& c : cases) {
    int32_t length = static_cast<int32_t>(strlen(c.text));
    void* stored = ConvertToColumnValueFromString(c.text, &length, c.code);
    // Every row must store, so a null pooled result can only mean the code has no pool text, not a
    // failed conversion.
    ASSERT_NE(stored, nullptr) << c.text;
    char* pooled = ConvertToPoolStringFromColumnValue(stored, c.code, pool);
    if (c.pooled == nullptr) {
      EXPECT_EQ(pooled, nullptr) << int(c.code);
    } else {
      ASSERT_NE(pooled, nullptr) << int(c.code);
      EXPECT_STREQ(pooled, c.pooled);
    }
    free(stored);
  }
  // Unlike ConvertToStringFromColumnValue, which prints "NULL", a null value here gives a null
  // pointer.
  EXPECT_EQ(ConvertToPoolStringFromColumnValue(nullptr, VEL_SQL_INT, pool), nullptr);
  DestroyMemPool(pool);
  DeInitializeMemPool();
}

// ---------------------------------------------------------------------------------------------
// Strict readers

TEST(StrictReaders, Integers) {
  // value32 is held as int64 so rows can list INT32_MIN beside 64-bit values, and it is narrowed
  // when compared. Anything but one leading sign and digits, including empty or sign-only text,
  // reads as 0. Overflow wraps: 4294967297 = 2^32 + 1 reads as 1 in 32 bits, and 2^63 reads as
  // INT64_MIN in 64 bits and as 0 in 32 bits, since its low 32 bits are zero.
  struct Case {
    const char* text;
    int64_t value32;
    int64_t value64;
  };
  const Case cases[] = {
      {"", 0, 0},
      {"+", 0, 0},
      {"-", 0, 0},
      {"0", 0, 0},
      {"-12", -12, -12},
      {"+12", 12, 12},
      {"12abc", 0, 0},
      {" 12", 0, 0},
      {"12 ", 0, 0},
      {"1.5", 0, 0},
      {"--1", 0, 0},
      {"4294967297", 1, 4294967297},
      {"2147483648", INT32_MIN, 2147483648},
      {"9223372036854775808", 0, INT64_MIN},
      {"-9223372036854775808", 0, INT64_MIN},
      {"007", 7, 7},
      // Past 64 bits the value keeps wrapping: 2^64 + 5 reads as 5.
      {"18446744073709551621", 5, 5},
      {"-18446744073709551621", -5, -5},
      {"+-1", 0, 0},
      {"- 1", 0, 0},
      {"1-", 0, 0},
      {"\t1", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConvertToIntFromString(c.text), static_cast<int32_t>(c.value32)) << c.text;
    EXPECT_EQ(ConvertToInt64FromString(c.text), c.value64) << c.text;
  }
  EXPECT_EQ(ConvertToIntFromString(nullptr), 0);
  EXPECT_EQ(ConvertToInt64FromString(nullptr), 0);
}

// The rows accept an optional sign, digits and at most one point, with at least one digit
// somewhere. Exponents, commas, spaces, a second sign, "-" and "-." all read as 0.
TEST(StrictReaders, Decimals) {
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {{"", 0},        {"+", 0},         {".", 0},           {"1e5", 0},
                        {"12.", 12},    {".5", 0.5},      {"-0.25", -0.25},   {"+.5", 0.5},
                        {"1.2.3", 0},   {" 1", 0},        {"1,5", 0},         {"3.14159", 3.14159},
                        {"-0", 0},      {"0.12345678901", 0.12345678901},
                        {"-.5", -0.5},  {"+-1", 0},       {"- 1", 0},         {"1.5 ", 0},
                        {"-", 0},       {"-.", 0}};
  for (const Case& c : cases) EXPECT_EQ(ConvertToDoubleFromString(c.text), c.value) << c.text;
  EXPECT_EQ(ConvertToDoubleFromString(nullptr), 0);
  // 400 nines overflow to infinity rather than reading as 0, while a 1 after 400 zeros underflows
  // to 0.
  EXPECT_TRUE(std::isinf(ConvertToDoubleFromString(std::string(400, '9').c_str())));
  EXPECT_EQ(ConvertToDoubleFromString(("0." + std::string(400, '0') + "1").c_str()), 0);
}

// 10^59 lies beyond float's range of about 3.4e38, so storing it as FLOAT gives infinity, which
// prints as "inf".
TEST(StrictReaders, SingleValuesBeyondTheirRangeBecomeInfinite) {
  int32_t length = 60;
  std::string huge = "1" + std::string(59, '0');
  void* stored = ConvertToColumnValueFromString(huge.c_str(), &length, VEL_SQL_FLOAT);
  EXPECT_EQ(TakeText(ConvertToStringFromColumnValue(stored, VEL_SQL_FLOAT)), "inf");
  free(stored);
}

// ---------------------------------------------------------------------------------------------
// The fuzz harness over random inputs

TEST(ValueConversionFuzzHarness, SeedsAndRandomMutationsKeepEveryProperty) {
  // KT_SOURCE_DIR must name the source tree that holds the seed directory; without it the test
  // fails rather than skips.
  const char* source = std::getenv("KT_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  std::vector<std::string> seeds =
      LoadSeedFiles(std::string(source) + "/fuzz/dictionary_values_seeds");
  // Requiring at least 20 seeds keeps an empty or wrong directory from passing silently.
  ASSERT_GE(seeds.size(), 20u);
  for (const std::string& seed : seeds) {
    // The harness returns an empty string when every property holds and a message otherwise; the
    // message and the input appear on failure.
    ASSERT_EQ(
        RunDictionaryValuesHarness(reinterpret_cast<const uint8_t*>(seed.data()), seed.size()), "")
        << seed;
  }
  const std::string alphabet = "0123456789-:.+ eE|%YmdHMSpaAbByCTtrR";
  // The fixed seed makes all 20000 rounds repeat exactly, so a failing input can be reproduced.
  std::mt19937 random(20240506);
  for (int round = 0; round < 20000; ++round) {
    std::string input = seeds[random() % seeds.size()];
    // Each round applies 1 to 4 edits to a random seed. random() % 4 picks one of four edits:
    // overwrite a byte with any byte, insert an alphabet character, overwrite with an alphabet
    // character, or delete a byte.
    int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
      // On empty input the position is 0, so an insertion still works; the edits that overwrite or
      // delete are skipped.
      size_t at = input.empty() ? 0 : random() % input.size();
      switch (random() % 4) {
        case 0: if (!input.empty()) input[at] = static_cast<char>(random()); break;
        case 1: input.insert(at, 1, alphabet[random() % alphabet.size()]); break;
        case 2: if (!input.empty()) input[at] = alphabet[random() % alphabet.size()]; break;
        default: if (!input.empty()) input.erase(at, 1); break;
      }
    }
    ASSERT_EQ(RunDictionaryValuesHarness(reinterpret_cast<const uint8_t*>(input.data()),
                                         input.size()),
              "")
        << "input: " << input;
  }
}

}  // namespace
