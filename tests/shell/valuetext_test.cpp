// Values typed at the shell against their column types: strict numbers and ranges, sizes, dates,
// booleans, binary values and the code page; and stored values shown as cells.
#include "shell/valuetext.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "store/values/typecodes.h"

namespace {

// The cell of the stored value a text converts to, or the refusal.
std::string RoundTrip(const std::string& text, uint8_t type, int32_t maxSize = 0) {
  // On success TextToStoredValue fills value with a buffer, which this helper releases with free,
  // and fills length with its byte count; on refusal only error is read.
  void* value = nullptr;
  int32_t length = 0;
  std::string error;
  // A refusal comes back as "refused: " followed by the reason. The refusal tests look for that
  // prefix at position 0, and on this path nothing is shown or freed.
  if (!TextToStoredValue(text, type, maxSize, &value, &length, &error)) return "refused: " + error;
  // The cell is built while the buffer still lives, because StoredValueToCell reads the stored
  // bytes from value.
  const GridCell cell = StoredValueToCell(value, length, type);
  free(value);
  // A cell with no text shows as "<null>". This keeps a null value apart from the empty string
  // that the empty CHAR case expects.
  return cell.text.value_or("<null>");
}

// Each text must come back in its shown form. For example, "FALSE" shows as "false" and "12.50"
// keeps its trailing zero. The integer cases are the two ends of every width, from -128 to
// 18446744073709551615, and maxSize 0 sets no length limit.
TEST(ValueTextTest, GoodValuesComeBackInTheirShownForm) {
  const struct {
    const char* text;
    uint8_t type;
    const char* shown;
  } cases[] = {
      {"-128", VEL_SQL_TINYINT, "-128"},
      {"255", VEL_SQL_UNSIGNED_TINYINT, "255"},
      {"-2147483648", VEL_SQL_INT, "-2147483648"},
      {"4294967295", VEL_SQL_UNSIGNED_INT, "4294967295"},
      {"-9223372036854775808", VEL_SQL_BIGINT, "-9223372036854775808"},
      {"18446744073709551615", VEL_SQL_UNSIGNED_LONG_INT, "18446744073709551615"},
      {"42.5", VEL_SQL_REAL, "42.5"},
      {"0.1", VEL_SQL_DOUBLE, "0.1"},
      {"-3", VEL_SQL_FLOAT, "-3"},
      {"12.50", VEL_SQL_DECIMAL, "12.50"},
      {"true", VEL_SQL_BOOLEAN, "true"},
      {"FALSE", VEL_SQL_BOOLEAN, "false"},
      {"0x00ff10", VEL_SQL_BLOB, "0x00ff10"},
      {"Z\xC3\xBCrich \xE2\x82\xAC", VEL_SQL_VARCHAR, "Z\xC3\xBCrich \xE2\x82\xAC"},
      {"", VEL_SQL_CHAR, ""},
  };
  // Streaming the input text into the failure names the case that broke.
  for (const auto& c : cases) EXPECT_EQ(c.shown, RoundTrip(c.text, c.type)) << c.text;
}

TEST(ValueTextTest, DatesReadAndShowInTheStoresTextForm) {
  // Only the year and the time of day are pinned, so the store's exact date layout may vary.
  const std::string shown = RoundTrip("2024-05-01 10:00:05", VEL_SQL_DATETIME);
  EXPECT_NE(std::string::npos, shown.find("2024")) << shown;
  EXPECT_NE(std::string::npos, shown.find("10:00:05")) << shown;
  // rfind with position 0 can only match at the start, so this checks that the result begins with
  // "refused: ".
  EXPECT_EQ(0u, RoundTrip("next tuesday", VEL_SQL_DATE).rfind("refused: ", 0));
}

// Each case must be refused, and the reason must contain the given words. A maxSize of 4 limits
// VARCHAR to four stored bytes.
TEST(ValueTextTest, ValuesThatDoNotConvertAreRefusedWithTheReason) {
  const struct {
    const char* text;
    uint8_t type;
    int32_t maxSize;
    const char* says;
  } cases[] = {
      {"12abc", VEL_SQL_INT, 0, "is not a whole number (VEL_SQL_INT)"},
      {"", VEL_SQL_INT, 0, "is not a whole number"},
      {"128", VEL_SQL_TINYINT, 0, "is out of range"},
      {"-1", VEL_SQL_UNSIGNED_INT, 0, "is out of range"},
      {"99999999999999999999", VEL_SQL_BIGINT, 0, "is out of range"},
      {"1e5", VEL_SQL_DOUBLE, 0, "is not a decimal number"},
      {"5.", VEL_SQL_REAL, 0, "is not a decimal number"},
      {"abc", VEL_SQL_DECIMAL, 0, "is not a decimal number"},
      {"yes", VEL_SQL_BOOLEAN, 0, "is neither TRUE nor FALSE"},
      {"0xabc", VEL_SQL_BLOB, 0, "is not 0x followed by pairs of hex digits"},
      {"toolong", VEL_SQL_VARCHAR, 4, "is longer than the column's 4 characters"},
      {"\xE2\x88\x85", VEL_SQL_VARCHAR, 0, "has no Windows-1252 byte"},
      {"\xC3", VEL_SQL_TEXT, 0, "is not valid UTF-8"},
  };
  for (const auto& c : cases) {
    const std::string result = RoundTrip(c.text, c.type, c.maxSize);
    EXPECT_EQ(0u, result.rfind("refused: ", 0)) << c.text << " gave " << result;
    EXPECT_NE(std::string::npos, result.find(c.says)) << result;
  }
  // The size counts the stored bytes: a character of two UTF-8 bytes is one.
  EXPECT_EQ("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", RoundTrip("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
                                                          VEL_SQL_VARCHAR, 4));
}

// A null pointer gives a cell with no text. A two-byte value under INT, which is shorter than the
// four bytes an INT holds, shows as its bytes in hex: {1, 2} gives "0x0102".
TEST(ValueTextTest, NullAndShortValuesShowAsSuch) {
  EXPECT_FALSE(StoredValueToCell(nullptr, 0, VEL_SQL_INT).text.has_value());
  const char two[2] = {1, 2};
  EXPECT_EQ("0x0102", StoredValueToCell(two, 2, VEL_SQL_INT).text.value());
  // DECIMAL cells count as numbers, while DATE cells count as text even though dates are read by
  // the store.
  EXPECT_EQ(CellKind::kNumber, CellKindOfType(VEL_SQL_DECIMAL));
  EXPECT_EQ(CellKind::kBoolean, CellKindOfType(VEL_SQL_BOOLEAN));
  EXPECT_EQ(CellKind::kText, CellKindOfType(VEL_SQL_DATE));
}

}  // namespace
