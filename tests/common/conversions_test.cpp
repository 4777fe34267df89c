/*
 * Exercises the conversion helpers in common/conversions.h with table-driven gtest cases. They
 * cover hex digits and packed hex pairs, integer and 64-bit counter texts, OID and dotted-address
 * texts in both directions, and OID comparison, copying and reallocation, as well as the debug
 * printers. Plain tests check return values and the exact bytes left in buffers. Tests built on
 * ConversionsLoggedTest also check the lines each function writes to a log opened in a temporary
 * directory. Several cases put their input in heap blocks of exact size with no terminator, so a
 * read past the end shows up under a sanitizer, and returned heap texts are kept in CBlock
 * holders.
 */
#include "common/conversions.h"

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

// Opens the log at the trace level in a temporary directory for one test.
class ConversionsLoggedTest : public ::testing::Test {
 protected:
  ConversionsLoggedTest() : log_(dir_.path(), "conversions.log", 4) {}
  // True when the log holds the given tag and message text; the logged tests use it to look for
  // one function's trace, debug or error line.
  bool Logged(const std::string& tagAndMessage) const { return log_.Holds(tagAndMessage); }
  // dir_ is declared before log_, so members are built in that order: the directory exists before
  // the log is opened inside it, and the log is destroyed first. Swapping the two fields would
  // hand log_ an unbuilt directory.
  kttest::TempDir dir_;
  kttest::ScopedTestLog log_;
};

// ---- hexadecimal digits ----

TEST(ConversionsHexDigits, DigitValuesAndOtherCharacters) {
  // Each row pairs a character with two expectations. GetHexValue gives the digit value, or the
  // character itself when it is not hexadecimal. ConvertToDecimalFromHexa gives the digit value,
  // or 0.
  struct Case {
    char character;
    char hexValue;        // GetHexValue
    int decimalValue;     // ConvertToDecimalFromHexa
  } cases[] = {{'0', 0, 0},     {'9', 9, 9},     {'A', 10, 10},  {'F', 15, 15},  {'a', 10, 10},
               {'f', 15, 15},   {'g', 'g', 0},   {'G', 'G', 0},  {'/', '/', 0},  {':', ':', 0},
               {'@', '@', 0},   {'`', '`', 0},   {'\0', '\0', 0}};
  for (const Case& c : cases) {
    // The failing character is printed as its code, because '\0' and other edge rows would print
    // nothing visible.
    EXPECT_EQ(GetHexValue(c.character), c.hexValue) << int(c.character);
    EXPECT_EQ(ConvertToDecimalFromHexa(c.character), c.decimalValue) << int(c.character);
  }
}

// ConvertToHexValue packs each pair of hex digits into one byte at the front of the same buffer
// and returns the byte count. For "0aFF" with length 4, the buffer becomes 0x0a, 0xff followed by
// the untouched "FF", and the answer is 2. A zero length gives 0. A non-hex digit or a negative
// length gives -1 with the text as it was.
TEST(ConversionsHexDigits, PairsArePackedOverTheStartOfTheText) {
  struct Case {
    std::string text;
    int length;
    int answer;
    std::string after;   // the whole buffer afterwards
  } cases[] = {
      {"0aFF", 4, 2, std::string("\x0a\xff" "FF", 4)},
      {"abc", 3, 1, "\xab" "bc"},                 // the odd last digit is not used
      {"12", 0, 0, "12"},
      {"zz", 2, -1, "zz"},                        // not hexadecimal: refused, text unchanged
      {"1z34", 4, -1, "1z34"},
      {"12", -1, -1, "12"},
  };
  for (const Case& c : cases) {
    // The vector copies only the characters and holds no terminator, so nothing tells the function
    // where the text ends except the length it is given.
    std::vector<char> buffer(c.text.begin(), c.text.end());
    EXPECT_EQ(ConvertToHexValue(buffer.data(), c.length), c.answer) << c.text;
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), c.after) << c.text;
  }
  // A null buffer is refused with -1 rather than read.
  EXPECT_EQ(ConvertToHexValue(nullptr, 2), -1);
}

TEST(ConversionsHexDigits, AtMostSixtyFourDigitsAreTakenAndNothingPastThemIsRead) {
  // Exactly sized heap blocks without a terminator: a read past them is a sanitizer finding.
  auto sixtyFour = std::make_unique<char[]>(64);
  std::memset(sixtyFour.get(), 'f', 64);
  // 64 'f' digits pack into 32 bytes of 0xFF, the largest input the function takes.
  EXPECT_EQ(ConvertToHexValue(sixtyFour.get(), 64), 32);
  for (int i = 0; i < 32; ++i) ASSERT_EQ(static_cast<uint8_t>(sixtyFour[i]), 0xFF);

  auto sixtyFive = std::make_unique<char[]>(65);
  std::memset(sixtyFive.get(), '1', 65);
  EXPECT_EQ(ConvertToHexValue(sixtyFive.get(), 65), -1);
  // Had the first pair "11" been packed, this byte would now hold 0x11 instead of '1'. So the
  // 65-digit text is refused before anything is written.
  EXPECT_EQ(sixtyFive[0], '1');
}

// ConvertToStringFromHex writes two outputs per input byte, holding the high and low nibble values
// as numbers, not digit characters: 0xAB gives 10 then 11. Three bytes fill six outputs. The
// seventh keeps its 0x55 fill, showing that nothing, not even a terminator, is written past twice
// the count.
TEST(ConversionsHexDigits, BytesBecomeNibbleValues) {
  const uint8_t bytes[] = {0xAB, 0x01, 0xF0};
  uint8_t output[7];
  std::memset(output, 0x55, sizeof output);
  ConvertToStringFromHex(output, bytes, 3);
  const uint8_t expected[] = {10, 11, 0, 1, 15, 0, 0x55};
  EXPECT_EQ(std::memcmp(output, expected, sizeof expected), 0);
}

// ---- integers ----

TEST(ConversionsIntegerTexts, SignedUnsignedAndBooleanForms) {
  int32_t negative = -42, smallest = INT32_MIN, zero = 0;
  // The returned text is heap memory, which the CBlock holds and reset replaces.
  CBlock<char> text(ConvertToStringFromInteger(&negative));
  EXPECT_STREQ(text.get(), "-42");
  // INT32_MIN is the one int32_t whose magnitude does not fit an int32_t, so it checks that the
  // sign and digits still come out whole.
  text.reset(ConvertToStringFromInteger(&smallest));
  EXPECT_STREQ(text.get(), "-2147483648");
  EXPECT_EQ(ConvertToStringFromInteger(nullptr), nullptr);

  uint32_t largest = UINT32_MAX;
  int length = 0;
  // ConvertToStringFromUnsignedInteger also reports the text length through its second argument:
  // 10 for "4294967295". The logged test passes nullptr there instead.
  text.reset(ConvertToStringFromUnsignedInteger(&largest, &length));
  EXPECT_STREQ(text.get(), "4294967295");
  EXPECT_EQ(length, 10);

  // ToString takes a pointer, a byte size and a mode. Mode 0 gives the signed decimal. Mode 1
  // gives "TRUE" for any nonzero value and "FALSE" for zero. Any other mode, or a null pointer,
  // yields nullptr.
  text.reset(ToString(&negative, 4, 0));
  EXPECT_STREQ(text.get(), "-42");
  text.reset(ToString(&zero, 4, 1));
  EXPECT_STREQ(text.get(), "FALSE");
  text.reset(ToString(&negative, 4, 1));
  EXPECT_STREQ(text.get(), "TRUE");
  const char flag = 1;
  text.reset(ToString(&flag, 1, 1));   // a one-byte value is read as one byte
  EXPECT_STREQ(text.get(), "TRUE");
  EXPECT_EQ(ToString(&flag, 1, 0), nullptr) << "too short for a 32-bit integer";
  EXPECT_EQ(ToString(&negative, 4, 2), nullptr);
  EXPECT_EQ(ToString(nullptr, 4, 1), nullptr);
}

TEST_F(ConversionsLoggedTest, IntegerTextsAreTraced) {
  int32_t value = -7;
  uint32_t unsignedValue = 7;
  CBlock<char> a(ConvertToStringFromInteger(&value));
  CBlock<char> b(ConvertToStringFromUnsignedInteger(&unsignedValue, nullptr));
  // The signed conversion traces its finished text. The unsigned one traces the input value and
  // then the text.
  EXPECT_TRUE(Logged("[TRACE] The string is -7\n"));
  EXPECT_TRUE(Logged("[TRACE] The value is 7\n"));
  EXPECT_TRUE(Logged("[TRACE] The string is 7\n"));
}

// ---- OIDs ----

TEST(ConversionsOidText, SubIdentifiersBecomeAnOidTextAndItsLength) {
  // Sub-identifiers are 32-bit, and the largest one checks that values above INT32_MAX print
  // unsigned.
  const uint32_t oid[] = {1, 3, 6, 4294967295u};
  struct Case {
    int length;
    const char* text;
  } cases[] = {{16, ".1.3.6.4294967295"}, {12, ".1.3.6"}, {15, ".1.3.6"}, {3, ""}, {0, ""}};
  for (const Case& c : cases) {
    int length = c.length;
    CBlock<char> text(ConvertToStringFromOID(oid, &length));
    ASSERT_NE(text, nullptr) << c.length;
    EXPECT_STREQ(text.get(), c.text);
    EXPECT_EQ(length, static_cast<int>(std::strlen(c.text)));
  }
  int negative = -4;
  // A negative byte count, or no length at all, is refused with nullptr.
  EXPECT_EQ(ConvertToStringFromOID(oid, &negative), nullptr);
  EXPECT_EQ(ConvertToStringFromOID(oid, nullptr), nullptr);
}

TEST_F(ConversionsLoggedTest, OidTextIsTracedPerSubIdentifier) {
  const uint32_t oid[] = {1, 36};
  int length = 8;
  // Eight bytes are two sub-identifiers. Each one is traced as a value and as text, and then the
  // whole OID text is traced.
  CBlock<char> text(ConvertToStringFromOID(oid, &length));
  EXPECT_TRUE(Logged("[TRACE] The SubId IS 36\n"));
  EXPECT_TRUE(Logged("[TRACE] The String rep as SubId is 36\n"));
  EXPECT_TRUE(Logged("[TRACE] The String rep as OID is .1.36\n"));
}

// ConvertToStringFromOid takes a sub-identifier count and a buffer size that must include the
// terminator. ".1.3.6" needs 7 bytes, so 6 is one short.
TEST(ConversionsOidText, WritingIntoACallersBufferStaysInsideItsSize) {
  const uint32_t oid[] = {1, 3, 6};
  auto exact = std::make_unique<char[]>(7);   // ".1.3.6" and its terminator
  EXPECT_EQ(ConvertToStringFromOid(oid, 3, exact.get(), 7), 1);
  EXPECT_STREQ(exact.get(), ".1.3.6");
  auto shortBuffer = std::make_unique<char[]>(6);
  std::memset(shortBuffer.get(), 'x', 6);
  EXPECT_EQ(ConvertToStringFromOid(oid, 3, shortBuffer.get(), 6), 0);
  EXPECT_STREQ(shortBuffer.get(), "") << "a refused text leaves the empty text, not a cut one";
  // Zero sub-identifiers still succeed with an empty text.
  EXPECT_EQ(ConvertToStringFromOid(oid, 0, exact.get(), 7), 1);
  EXPECT_STREQ(exact.get(), "");
  // A null buffer, a zero size or a null OID each return 0.
  EXPECT_EQ(ConvertToStringFromOid(oid, 3, nullptr, 7), 0);
  EXPECT_EQ(ConvertToStringFromOid(oid, 3, exact.get(), 0), 0);
  EXPECT_EQ(ConvertToStringFromOid(nullptr, 3, exact.get(), 7), 0);
}

// One parse row: the text, whether it is read as an IP address, the expected return (component
// count, 0 or -1), and the expected components when the return is positive.
struct ParseCase {
  const char* text;
  bool isIp;
  int answer;
  std::vector<uint32_t> values;
};

TEST(ConversionsOidOrIpFromString, ComponentsTheirCountAndFormatErrors) {
  const ParseCase cases[] = {
      {".1.3.6", false, 3, {1, 3, 6}},
      {"10.0.0.1", true, 4, {10, 0, 0, 1}},
      {".0", false, 1, {0}},
      {".00.01", false, 2, {0, 1}},
      {".1.4294967295", false, 2, {1, 4294967295u}},
      {"1.2.3.4.5", true, 5, {1, 2, 3, 4, 5}},
      {"1.2.3", true, 3, {1, 2, 3}},
      {"10", true, -1, {}},              // no point
      {"", false, -1, {}},
      // An OID's first character is skipped unread: what follows it is one component too many...
      {"12.3", false, 0, {}},
      {"21.2.3", false, 0, {}},
      {"a1.2", false, 0, {}},
      {"x.1.3", false, -1, {}},          // ...or starts with an empty one
      {"1.3.6", false, -1, {}},
      {"12.a", false, -1, {}},           // a component that is not a number still fails first
      {".", false, -1, {}},              // empty component
      {".1..3", false, -1, {}},
      {".1.3.", false, -1, {}},
      {"..1", false, -1, {}},
      {".1.x", false, -1, {}},           // not a number
      {".1.3a", false, -1, {}},
      {".1.+3", false, -1, {}},          // signs are not part of a sub-identifier
      {".1.-3", false, -1, {}},
      {".1. 3", false, -1, {}},
      {".1.4294967296", false, -1, {}},  // does not fit 32 bits
      {".1.99999999999999999999999", false, -1, {}},
      {".10.0.0.1", true, -1, {}},
      {"10.0.0.", true, -1, {}},
  };
  for (const ParseCase& c : cases) {
    // out starts pointing at a local, so each refused case proves that the function overwrites
    // *out with nullptr instead of leaving the old pointer.
    uint32_t stale = 0;
    uint32_t* out = &stale;
    int answer = ConvertToOidOrIpFromString(&out, c.text, c.isIp);
    // Only a positive answer leaves a heap array in out, so only then does the CBlock take it
    // over.
    CBlock<uint32_t> owned(answer > 0 ? out : nullptr);
    EXPECT_EQ(answer, c.answer) << c.text;
    if (answer <= 0) {
      EXPECT_EQ(out, nullptr) << c.text;
      continue;
    }
    std::vector<uint32_t> values(out, out + answer);
    EXPECT_EQ(values, c.values) << c.text;
    EXPECT_EQ(out[answer], 0u) << "room for count + 1, zero-filled";
  }
  uint32_t* out = nullptr;
  // A null text or a null place for the result returns -1.
  EXPECT_EQ(ConvertToOidOrIpFromString(&out, nullptr, false), -1);
  EXPECT_EQ(ConvertToOidOrIpFromString(nullptr, ".1", false), -1);
}

// Only a text with no point produces an [ERROR] line, naming the IP address or OID form requested.
// Empty components, non-numbers, overflow and the 0 answer fail without one.
TEST_F(ConversionsLoggedTest, OnlyATextWithoutAPointIsLoggedAsAFormatError) {
  struct Case {
    const char* text;
    bool isIp;
    int answer;
    const char* error;   // null: no [ERROR] line at all
  } cases[] = {
      {"10", true, -1, "[ERROR] Incorrect format of IpAddress\n"},
      {"10", false, -1, "[ERROR] Incorrect format of OID\n"},
      {"", false, -1, "[ERROR] Incorrect format of OID\n"},
      {".1..3", false, -1, nullptr},
      {".1.x", false, -1, nullptr},
      {"1.2..4", true, -1, nullptr},
      {".1.4294967296", false, -1, nullptr},
      {"12.3", false, 0, nullptr},
      {".1.3", false, 2, nullptr},
  };
  for (const Case& c : cases) {
    size_t before = log_.Contents().size();
    uint32_t* out = nullptr;
    EXPECT_EQ(ConvertToOidOrIpFromString(&out, c.text, c.isIp), c.answer) << c.text;
    // std::free accepts the nullptr left by a failed parse, so every row can release out the same
    // way.
    std::free(out);
    std::string written = log_.Contents().substr(before);   // this call's lines only
    // The points are counted by GetOidLength over the whole text, which traces its entry.
    EXPECT_NE(written.find(kttest::AsLogged("[TRACE] \n\t@@@@@ Inside GetOidLength() @@@@@ \n")),
              std::string::npos)
        << c.text;
    if (c.error == nullptr) {
      EXPECT_EQ(written.find("[ERROR]"), std::string::npos) << c.text;
    } else {
      EXPECT_NE(written.find(kttest::AsLogged(c.error)), std::string::npos) << c.text;
    }
  }
}

// ConvertToIpAddressFromOid joins values[first, end) with points and returns 1. An empty or
// reversed range gives an empty text.
TEST(ConversionsIpAddressFromOid, DottedDecimalOfARangeInsideTheBuffer) {
  const uint32_t values[] = {10, 0, 0, 1, 255, 100, 99, 9, 1000, 1234, 4294967295u, 105, 2009};
  struct Case {
    int first, end;
    const char* text;
  } cases[] = {{0, 4, "10.0.0.1"}, {4, 8, "255.100.99.9"}, {1, 3, "0.0"}, {3, 4, "1"},
               {2, 2, ""},         {3, 1, ""},
               // At most three digits per value: hundreds, tens and units.
               {8, 9, "000"},      {9, 10, "234"},          {10, 11, "295"}, {11, 12, "105"},
               {12, 13, "009"},    {7, 13, "9.000.234.295.105.009"}};
  for (const Case& c : cases) {
    char output[32];
    std::memset(output, 'x', sizeof output);
    EXPECT_EQ(ConvertToIpAddressFromOid(output, sizeof output, values, c.first, c.end), 1);
    EXPECT_STREQ(output, c.text) << c.first << ".." << c.end;
  }
  auto exact = std::make_unique<char[]>(9);
  EXPECT_EQ(ConvertToIpAddressFromOid(exact.get(), 9, values, 0, 4), 1);
  EXPECT_STREQ(exact.get(), "10.0.0.1");
  EXPECT_EQ(ConvertToIpAddressFromOid(exact.get(), 8, values, 0, 4), 0);
  EXPECT_STREQ(exact.get(), "");
  // A negative first index or a null value array is refused with 0.
  EXPECT_EQ(ConvertToIpAddressFromOid(exact.get(), 9, values, -1, 4), 0);
  EXPECT_EQ(ConvertToIpAddressFromOid(exact.get(), 9, nullptr, 0, 4), 0);
}

// A valid address has exactly four decimal parts, each 0 to 255, with leading zeros allowed and no
// signs, blanks or extra characters.
TEST(ConversionsIpAddressText, WellFormedAddressesOnly) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"192.168.0.1", true}, {"0.0.0.0", true},       {"255.255.255.255", true},
      {"00.0.0.000", true},  {"010.1.1.1", true},     {"192.168..1", false},
      {"256.1.1.1", false},  {".1.2.3", false},       {".1.2.", false},
      {"1.2.3.", false},     {"1.2.3", false},        {"1.2.3.4.5", false},
      {"", false},           {"a.b.c.d", false},      {"1.2.3.4 ", false},
      {" 1.2.3.4", false},   {"+1.2.3.4", false},     {"-0.1.2.3", false},
      {"1.2.3.4a", false},   {"4294967297.0.0.1", false} /* must not wrap to 1 */,
  };
  for (const Case& c : cases) {
    // Exactly the text's characters, no terminator behind them.
    size_t size = std::strlen(c.text);
    auto exact = std::make_unique<char[]>(size);
    std::memcpy(exact.get(), c.text, size);
    EXPECT_EQ(IsValidIPAddress(exact.get(), static_cast<int>(size)), c.valid) << c.text;
  }
  EXPECT_TRUE(IsValidIPAddress("1.2.3.4xyz", 7));
  EXPECT_TRUE(IsValidIPAddress("1.2.3.45", 7));
  EXPECT_FALSE(IsValidIPAddress("1.2.3.4", 5));
  EXPECT_TRUE(IsValidIPAddress("1.2.3.4\0.5", 10)) << "the text ends at its terminator";
  // A null text or a negative length is invalid.
  EXPECT_FALSE(IsValidIPAddress(nullptr, 7));
  EXPECT_FALSE(IsValidIPAddress("1.2.3.4", -1));
}

TEST_F(ConversionsLoggedTest, AddressTestTracesTheLength) {
  IsValidIPAddress("1.2.3.4", 7);
  EXPECT_TRUE(Logged("[TRACE] len is 7\n"));
}

// GetOidLength counts points within the length and stops at a terminator. IsValidOid needs a
// leading point and at least two points: ".1.3" with length 2 is seen as ".1", so it is invalid.
TEST(ConversionsOidShape, LeadingPointAndMoreThanOnePoint) {
  struct Case {
    const char* text;
    int length;
    bool valid;
    uint16_t points;
  } cases[] = {{".1.3", 4, true, 2},   {".1", 2, false, 1},   {"1.3", 3, false, 1},
               {"", 0, false, 0},      {"..", 2, true, 2},    {".1.3", 2, false, 1},
               {".1.3.6", 6, true, 3}, {"a.b\0.c", 6, false, 1}, {".1.3", -5, false, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidOid(c.text, c.length), c.valid) << c.text << "/" << c.length;
    EXPECT_EQ(GetOidLength(c.text, c.length), c.points) << c.text << "/" << c.length;
  }
  EXPECT_FALSE(IsValidOid(nullptr, 4));
  EXPECT_EQ(GetOidLength(nullptr, 4), 0);
}

TEST(ConversionsOidShape, PointCountSaturatesInsteadOfWrapping) {
  std::string manyPoints(70000, '.');
  // 70000 points exceed uint16_t, so the count stops at its maximum, 65535, instead of wrapping to
  // 4464.
  EXPECT_EQ(GetOidLength(manyPoints.data(), static_cast<int>(manyPoints.size())), 65535);
}

// CompareOid walks both arrays in step, and the first differing pair decides as unsigned values:
// 0xFFFFFFFF is greater than 1. When one array is a prefix of the other, the shorter one is less.
// Two empty arrays are equal.
TEST(ConversionsOidCompare, PairwiseUnsignedThenLength) {
  const uint32_t a[] = {1, 3, 6}, b[] = {1, 3, 6, 1}, c[] = {1, 4}, big[] = {0xFFFFFFFF}, one[] = {1};
  struct Case {
    const uint32_t* x;
    int nx;
    const uint32_t* y;
    int ny;
    int8_t answer;
  } cases[] = {{a, 3, b, 4, -1}, {b, 4, a, 3, 1},  {a, 3, a, 3, 0},      {c, 2, a, 3, 1},
               {a, 3, c, 2, -1}, {big, 1, one, 1, 1}, {a, 0, b, 0, 0}, {nullptr, 3, a, 1, -1},
               {a, -1, nullptr, 0, 0}};
  for (const Case& k : cases) EXPECT_EQ(CompareOid(k.x, k.nx, k.y, k.ny), k.answer);
}

TEST(ConversionsOidCopies, CopyOidSetNOidAndGetNextSubId) {
  const uint32_t source[] = {7, 8, 9};
  uint32_t destination[6] = {0, 0, 0, 0, 0, 0};
  CopyOid(destination, source, 2);
  EXPECT_EQ(std::vector<uint32_t>(destination, destination + 6), (std::vector<uint32_t>{7, 8, 0, 0, 0, 0}));
  // SetNOid's third argument is the starting index in the destination and its fourth the count, so
  // source 7, 8, 9 lands in destination[3..5]. A negative start changes nothing.
  SetNOid(destination, source, 3, 3);
  EXPECT_EQ(std::vector<uint32_t>(destination, destination + 6), (std::vector<uint32_t>{7, 8, 0, 7, 8, 9}));
  SetNOid(destination, source, -1, 3);   // refused
  EXPECT_EQ(destination[0], 7u);

  const uint32_t ordered[] = {1, 3, 6, 9};
  // GetNextSubId returns the first element of the ordered array that is greater than the given
  // value, or 0 when none is or the array is null.
  EXPECT_EQ(GetNextSubId(3, ordered, 4), 6u);
  EXPECT_EQ(GetNextSubId(0, ordered, 4), 1u);
  EXPECT_EQ(GetNextSubId(9, ordered, 4), 0u);
  EXPECT_EQ(GetNextSubId(0, nullptr, 4), 0u);
}

TEST(ConversionsOidCopies, ReallocateReplacesTheOldArrayWithARoomierCopy) {
  uint32_t* oid = nullptr;
  int count = -1;
  const uint32_t first[] = {1, 3, 6};
  // ReallocateAndSetOID replaces *oid with a new array of count + 1 zero-terminated elements and
  // sets *count. The starting -1 is overwritten.
  ASSERT_EQ(ReallocateAndSetOID(&oid, &count, first, 3), 1);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(std::vector<uint32_t>(oid, oid + 4), (std::vector<uint32_t>{1, 3, 6, 0}));

  // The old array is released (the leak checker watches) and may itself be the source.
  ASSERT_EQ(ReallocateAndSetOID(&oid, &count, oid + 1, 2), 1);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(std::vector<uint32_t>(oid, oid + 3), (std::vector<uint32_t>{3, 6, 0}));

  // A null source with count 0 still yields a real array holding just the terminating 0.
  ASSERT_EQ(ReallocateAndSetOID(&oid, &count, nullptr, 0), 1);
  EXPECT_EQ(count, 0);
  ASSERT_NE(oid, nullptr);
  EXPECT_EQ(oid[0], 0u);

  // A null source with a nonzero count, a negative count or a null destination is refused with 0,
  // and count keeps its last value.
  EXPECT_EQ(ReallocateAndSetOID(&oid, &count, nullptr, 2), 0);
  EXPECT_EQ(ReallocateAndSetOID(&oid, &count, first, -1), 0);
  EXPECT_EQ(ReallocateAndSetOID(nullptr, &count, first, 1), 0);
  EXPECT_EQ(count, 0);
  std::free(oid);
}

TEST(ConversionsOidBytes, CharArrayKeepsTheLowEightBitsAndEndsWithZero) {
  const uint32_t values[] = {65, 66, 0x141, 0xFFFFFFFF, 255, 256};
  char output[6];
  std::memset(output, 'x', sizeof output);
  // Start index 1 and count 5 copy values[1..5], each cut to its low eight bits. 66 gives 'B',
  // 0x141 gives 'A', 0xFFFFFFFF and 255 give 0xff, and 256 gives 0. The terminator then lands at
  // output[5].
  ConvertToCharArray(output, values, 1, 5);
  const char expected[] = {'B', 'A', '\xff', '\xff', '\0', '\0'};
  EXPECT_EQ(std::memcmp(output, expected, 6), 0);

  char empty[2] = {'x', 'y'};
  // A count of 0 writes only the terminator, leaving empty[1] as it was.
  ConvertToCharArray(empty, values, 0, 0);
  EXPECT_EQ(empty[0], '\0');
  EXPECT_EQ(empty[1], 'y');
}

// CopyStringToOid widens each character through a signed char, so '\xe9' becomes 0xFFFFFFE9. It
// returns the character count, or -1 without writing anything when the text is longer than the
// capacity.
TEST(ConversionsOidBytes, TextCharactersAreSignedAndStayInsideTheDestination) {
  struct Case {
    const char* text;
    int capacity;                   // the destination block holds exactly this many (at least 1)
    int answer;
    std::vector<uint32_t> written;  // the whole block afterwards (99 where nothing was written)
  } cases[] = {
      {"A\xe9", 2, 2, {65, 0xFFFFFFE9u}},
      {"A\xe9", 3, 2, {65, 0xFFFFFFE9u, 99}},   // the terminator is not copied
      {"A\xe9", 1, -1, {99}},                   // does not fit: refused whole, nothing written
      {"abc", 2, -1, {99, 99}},
      {"", 1, 0, {99}},
      {"\x7f\x80", 2, 2, {127, 0xFFFFFF80u}},
      {"x", -1, -1, {99}},
  };
  for (const Case& c : cases) {
    // A zero or negative capacity still gets a one-element block, so there is a slot to show that
    // nothing was written.
    size_t size = c.capacity > 0 ? static_cast<size_t>(c.capacity) : 1;
    auto block = std::make_unique<uint32_t[]>(size);
    for (size_t i = 0; i < size; ++i) block[i] = 99;
    EXPECT_EQ(CopyStringToOid(block.get(), c.capacity, c.text), c.answer) << c.text;
    EXPECT_EQ(std::vector<uint32_t>(block.get(), block.get() + size), c.written) << c.text;
  }
  uint32_t one = 0;
  // A null destination or a null text is refused with -1.
  EXPECT_EQ(CopyStringToOid(nullptr, 4, "ab"), -1);
  EXPECT_EQ(CopyStringToOid(&one, 1, nullptr), -1);
}

// CopyStringToOID reads unsigned bytes instead, so 0xE9 becomes 233, where CopyStringToOid would
// give 0xFFFFFFE9.
TEST(ConversionsOidBytes, BytesAreUnsigned) {
  const uint8_t bytes[] = {0x41, 0xE9};
  uint32_t fromBytes[2] = {0, 0};
  CopyStringToOID(fromBytes, bytes, 2);
  EXPECT_EQ(fromBytes[0], 65u);
  EXPECT_EQ(fromBytes[1], 233u);
}

TEST_F(ConversionsLoggedTest, PrintStreamAndPrintOidWriteDebugLines) {
  const uint8_t bytes[] = {1, 0xAB};
  // Each byte is logged as its own [DEBUG] line using the given format.
  PrintStream(bytes, 2, "%02x ");
  EXPECT_TRUE(Logged("[DEBUG] 01 "));
  EXPECT_TRUE(Logged("[DEBUG] ab "));
  const uint32_t oid[] = {1, 4294967295u};
  // PrintOid logs each sub-identifier followed by a tab, then a final line holding only a newline.
  PrintOid(oid, 2);
  EXPECT_TRUE(Logged("[DEBUG] 1\t"));
  EXPECT_TRUE(Logged("[DEBUG] 4294967295\t"));
  EXPECT_TRUE(Logged("[DEBUG] \n"));
}

TEST_F(ConversionsLoggedTest, PrintStreamRefusesFormatsThatDoNotTakeOneInteger) {
  const uint8_t bytes[] = {0x41};
  // Each format is refused. Some have no conversion or a non-integer one, some have two, some need
  // a width argument, and "%ld" names a long. "%n" and a lone "%" are refused as well.
  for (const char* format : {"%s", "%d %d", "no conversion", "%ld", "%*d", "%n", "%", "%5.2f"}) {
    PrintStream(bytes, 1, format);
  }
  PrintStream(bytes, 1, nullptr);
  std::string contents = log_.Contents();
  EXPECT_EQ(contents.find("[DEBUG]"), std::string::npos);
  EXPECT_TRUE(Logged("[ERROR] PrintStream : the format must hold exactly one integer conversion\n"));

  // "%%" is a literal percent and does not count as a conversion, while flags, width and the hh
  // modifier are accepted. 0x41 prints as "65" left-aligned in three columns.
  PrintStream(bytes, 1, "100%% %-3hhu|");
  EXPECT_TRUE(Logged("[DEBUG] 100% 65 |"));
}

// ---- 64-bit counters ----

TEST(ConversionsCounter64, BigEndianBytesToHighAndLow) {
  struct Case {
    std::vector<uint8_t> bytes;
    int answer;
    uint32_t high, low;
  } cases[] = {
      {{0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02}, 1, 1, 2},
      {{0x01, 0x02}, 1, 0, 0x0102},
      {{}, 1, 0, 0},
      {{0x01, 0x00, 0x00, 0x00, 0x02}, 1, 1, 2},
      {{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 1, 0xFFFFFFFF, 0xFFFFFFFF},
      // Nine bytes: the first is skipped whatever it holds.
      {{0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 1, 0xFFFFFFFF, 0xFFFFFFFF},
      {{0xAB, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02}, 1, 1, 2},
      {{0xFF, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07}, 1, 0x80000000, 7},
      {std::vector<uint8_t>(10, 0), 0, 0, 0},   // more than 64 bits of input
      {{0x00}, 1, 0, 0},
  };
  for (const Case& c : cases) {
    // The counter starts with nonzero values, so every row shows that both halves are written.
    // This includes the refused ten-byte row, which expects zeros.
    Counter64 counter{0xDEAD, 0xBEEF};
    EXPECT_EQ(ConvertToCounter64(&counter, c.bytes.data(), static_cast<int>(c.bytes.size())), c.answer);
    EXPECT_EQ(counter.high, c.high);
    EXPECT_EQ(counter.low, c.low);
  }
}

TEST(ConversionsCounter64, SixtyFourBitValuesAndText) {
  // 0x0000000100000002 splits into high 1 and low 2. The reverse call joins high above low.
  Counter64 counter = ConvertToCounter64FromULongLong(0x0000000100000002ull);
  EXPECT_EQ(counter.high, 1u);
  EXPECT_EQ(counter.low, 2u);
  EXPECT_EQ(ConvertToULongLongFromCounter64(0xFFFFFFFF, 0xFFFFFFFE), 0xFFFFFFFFFFFFFFFEull);
}

// ConvertToStringFromCounter64 prints high and low together as a signed 64-bit decimal. High 1,
// low 2 is 2^32 + 2 = 4294967298, high 0x80000000 with low 0 is the most negative value, and all
// ones is -1.
TEST(ConversionsCounter64, TextIsASignedSixtyFourBitDecimal) {
  struct Case {
    Counter64 counter;
    const char* text;
  } cases[] = {
      {{0, 0}, "0"},
      {{1, 2}, "4294967298"},
      {{0, 0xFFFFFFFF}, "4294967295"},
      {{0x7FFFFFFF, 0xFFFFFFFF}, "9223372036854775807"},
      {{0x80000000, 0}, "-9223372036854775808"},
      {{0xFFFFFFFF, 0xFFFFFFFF}, "-1"},
      {{0xFFFFFFFF, 0xFFFFFFFE}, "-2"},
  };
  for (const Case& c : cases) {
    CBlock<char> text(ConvertToStringFromCounter64(c.counter));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text.get(), c.text) << c.counter.high << "/" << c.counter.low;
  }
}

TEST_F(ConversionsLoggedTest, CounterTextIsLoggedAtDebug) {
  CBlock<char> text(ConvertToStringFromCounter64(Counter64{0, 12}));
  EXPECT_TRUE(Logged("[DEBUG] The String is : 12\n"));
}

// ---- entry lines ----

TEST_F(ConversionsLoggedTest, EveryOperationTracesItsEntryLine) {
  // These locals are shared by the lambdas below. ReallocateAndSetOID and
  // ConvertToOidOrIpFromString free out and reset it, so later calls start from nullptr.
  uint32_t oid[4] = {1, 3, 6, 1};
  char chars[16] = "0a";
  uint8_t bytes[8] = {0};
  int32_t number = 1;
  int length = 8;
  uint32_t* out = nullptr;
  int count = 0;
  Counter64 counter{};
  struct Case {
    std::function<void()> call;
    const char* entry;
  } cases[] = {
      {[&] { GetHexValue('a'); }, "\n\t@@@@@ Inside GetHexValue() @@@@@\t\n"},
      {[&] { ConvertToDecimalFromHexa('a'); }, "\n\t@@@@@ Inside ConvertToDecimalFromHexa() @@@@@ \n"},
      {[&] { ConvertToHexValue(chars, 2); }, "\n\t@@@@@ Inside ConvertToHexValue() @@@@@\t\n"},
      {[&] { ConvertToStringFromHex(bytes, bytes, 1); }, "\n\t@@@@@ Inside ConvertToStringFromHex() @@@@@ \n"},
      {[&] { free(ToString(&number, 4, 1)); }, "\n\t@@@@@ Inside ToString() @@@@@\n"},
      {[&] { free(ConvertToStringFromInteger(&number)); },
       "\n\t@@@@@ Inside ConvertToStringFromInteger() @@@@@\n"},
      {[&] { free(ConvertToStringFromUnsignedInteger(oid, nullptr)); },
       "\n\t@@@@@ Inside ConvertToStringFromUnsignedInteger() @@@@@\n"},
      {[&] { free(ConvertToStringFromOID(oid, &length)); }, "\n\t@@@@@ Inside ConvertToStringFromOID() @@@@@\n"},
      {[&] { ConvertToStringFromOid(oid, 2, chars, 16); }, "\n\t@@@@@ Inside ConvertToStringFromOid() @@@@@ \n"},
      {[&] { ConvertToOidOrIpFromString(&out, ".1", false); free(out); out = nullptr; },
       "\n\t@@@@@ Inside ConvertToOidOrIpFromString() @@@@@ \n"},
      {[&] { ConvertToIpAddressFromOid(chars, 16, oid, 0, 4); },
       "\n\t@@@@@ Inside ConvertToIpAddressFromOid()\t@@@@@ \n"},
      {[&] { IsValidIPAddress("1.2.3.4", 7); }, "\n\t@@@@@ Inside IsValidIPAddress() @@@@@\n"},
      {[&] { IsValidOid(".1.2", 4); }, "\n\t@@@@@ Inside IsValidOid() @@@@@\n"},
      {[&] { CompareOid(oid, 1, oid, 1); }, "\n\t@@@@@ Inside CompareOid() @@@@@ \n"},
      {[&] { CopyOid(oid, oid + 2, 1); }, "\n\t@@@@@ Inside CopyOid() @@@@@ \n"},
      {[&] { SetNOid(oid, oid + 2, 1, 1); }, "\n\t@@@@@ Inside SetNOid() @@@@@\t\n"},
      {[&] { GetOidLength(".1", 2); }, "\n\t@@@@@ Inside GetOidLength() @@@@@ \n"},
      {[&] { GetNextSubId(0, oid, 4); }, "\n\t@@@@@ Inside GetNextSubId() @@@@@ \n"},
      {[&] { ReallocateAndSetOID(&out, &count, oid, 2); free(out); out = nullptr; },
       "\n\t@@@@@ Inside ReallocateAndSetOID() @@@@@ \n"},
      {[&] { ConvertToCharArray(chars, oid, 0, 2); }, "\n\t@@@@@ Inside ConvertToCharArray() @@@@@ \n"},
      {[&] { CopyStringToOid(oid, 4, "ab"); }, "\n\t@@@@@ Inside CopyStringToOid() @@@@@ \n"},
      {[&] { CopyStringToOID(oid, bytes, 2); }, "\n\t@@@@@ Inside CopyStringToOID() @@@@@ \n"},
      {[&] { PrintStream(bytes, 1, "%d"); }, "\n\t@@@@@ Inside PrintStream() @@@@@ \n"},
      {[&] { PrintOid(oid, 1); }, "\n\t@@@@@ Inside PrintOid() @@@@@ \n"},
      {[&] { ConvertToCounter64FromULongLong(5); },
       "\n\t@@@@@ Inside ConvertToCounter64FromULongLong() @@@@@ \n"},
      {[&] { ConvertToULongLongFromCounter64(0, 5); },
       "\n\t@@@@@ Inside ConvertToULongLongFromCounter64() @@@@@ \n"},
      {[&] { ConvertToCounter64(&counter, bytes, 8); }, "\n\t@@@@@ Inside ConvertToCounter64() @@@@@\n"},
  };
  for (const Case& c : cases) {
    c.call();
    // The entry texts differ from function to function in where tabs and spaces fall, so each is
    // written out exactly rather than built from the name.
    EXPECT_TRUE(Logged(std::string("[TRACE] ") + c.entry)) << c.entry;
  }
}

}  // namespace
