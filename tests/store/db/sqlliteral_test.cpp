// The SQL literal writer: texts quoted and escaped by dialect, and the stored kinds it writes.
#include "store/db/sqlliteral.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "store/values/datetimevalues.h"
#include "store/values/typecodes.h"

namespace {

// Every dialect doubles a single quote, and only MySQL also doubles each backslash: "C:\dir\"
// stays 'C:\dir\' for SQLite but becomes 'C:\\dir\\' for MySQL. In "a\'; drop table x; --" the
// quote is doubled, and for MySQL the backslash too, so the whole text stays inside one literal.
// Newlines, tabs and double quotes pass through unchanged.
TEST(SqlLiteralTest, TextsAreQuotedAndEscapedByDialect) {
  struct Case {
    std::string text;
    SqlDialect dialect;
    const char* expected;
  } cases[] = {
      {"SiteSeq", SQL_DIALECT_SQLITE, "'SiteSeq'"},
      {"", SQL_DIALECT_PGSQL, "''"},
      {"O'Brien", SQL_DIALECT_SQLITE, "'O''Brien'"},
      {"O'Brien", SQL_DIALECT_PGSQL, "'O''Brien'"},
      {"O'Brien", SQL_DIALECT_FIREBIRD, "'O''Brien'"},
      {"O'Brien", SQL_DIALECT_MYSQL, "'O''Brien'"},
      {"''", SQL_DIALECT_FIREBIRD, "''''''"},
      {"a\\'; drop table x; --", SQL_DIALECT_MYSQL, "'a\\\\''; drop table x; --'"},
      {"a\\'; drop table x; --", SQL_DIALECT_PGSQL, "'a\\''; drop table x; --'"},
      {"C:\\dir\\", SQL_DIALECT_SQLITE, "'C:\\dir\\'"},
      {"C:\\dir\\", SQL_DIALECT_MYSQL, "'C:\\\\dir\\\\'"},
      {"line\nbreak\t\"quoted\"", SQL_DIALECT_MYSQL, "'line\nbreak\t\"quoted\"'"},
  };
  // Each expected string keeps the "x = " prefix, so a writer that replaced the output instead of
  // appending to it would fail.
  for (const Case& c : cases) {
    std::string out = "x = ";
    ASSERT_TRUE(AppendSqlTextLiteral(&out, c.text, c.dialect)) << c.text;
    EXPECT_EQ(std::string("x = ") + c.expected, out) << c.text << " dialect " << int(c.dialect);
  }
}

// A text with a zero byte inside is refused, and what was already written is left as it was; a
// null output string is refused as well.
TEST(SqlLiteralTest, ATextWithAZeroByteIsRefusedAndLeavesTheStatementAlone) {
  std::string out = "select ";
  EXPECT_FALSE(AppendSqlTextLiteral(&out, std::string("ab\0cd", 5), SQL_DIALECT_SQLITE));
  EXPECT_EQ("select ", out);
  EXPECT_FALSE(AppendSqlTextLiteral(nullptr, "a", SQL_DIALECT_SQLITE));
}

// Each known name is matched in any letter case, whichever dialect it names. An unknown, empty or
// null name returns false.
TEST(SqlLiteralTest, DialectNamesAreFoundInAnyLetterCase) {
  struct Case {
    const char* name;
    bool known;
    SqlDialect dialect;
  } cases[] = {{"MYSQL", true, SQL_DIALECT_MYSQL},       {"pgsql", true, SQL_DIALECT_PGSQL},
               {"Firebird", true, SQL_DIALECT_FIREBIRD}, {"SQLite", true, SQL_DIALECT_SQLITE},
               {"ORACLE", false, SQL_DIALECT_MYSQL},     {"", false, SQL_DIALECT_MYSQL},
               {nullptr, false, SQL_DIALECT_MYSQL}};
  for (const Case& c : cases) {
    // Starting from MYSQL and expecting MYSQL for every unknown name checks that a failed lookup
    // leaves the dialect unwritten.
    SqlDialect dialect = SQL_DIALECT_MYSQL;
    EXPECT_EQ(c.known, GetSqlDialectByName(c.name, &dialect)) << (c.name ? c.name : "(null)");
    EXPECT_EQ(c.dialect, dialect);
  }
}

// A stored value as the store keeps it: little-endian bytes and a zero byte after them.
std::string Stored(uint64_t bits, int width) {
  std::string bytes;
  // Byte i is the low byte of bits shifted right by 8*i, so Stored(0x8000, 2) gives 0x00 then
  // 0x80. The zero byte after the value is added by the caller, as the loop over the cases does.
  for (int i = 0; i < width; ++i) bytes.push_back(static_cast<char>(bits >> (8 * i)));
  return bytes;
}

// A refusal is folded into "<refused>", so the case tables can list it as just another expected
// string.
std::string Literal(const void* value, int32_t length, uint8_t type,
                    SqlDialect dialect = SQL_DIALECT_SQLITE) {
  std::string out;
  if (!AppendSqlLiteral(&out, value, length, type, dialect)) return "<refused>";
  return out;
}

// The same stored bytes read differently by column type: 0xff is -1 as TINYINT and 255 unsigned. A
// float is written with 9 significant digits and a double with 17, so 0.1f gives 0.100000001.
// DECIMAL and NUMERIC bytes are written as they are only when they read as a number. A blob is
// written in upper-case hex, X'..' except for PostgreSQL, which gets decode('..','hex'). An
// unknown type code such as 23 is refused.
TEST(SqlLiteralTest, StoredValuesBecomeLiteralsOfTheirKind) {
  const float tenth = 0.1f;
  const double third = 1.0 / 3.0;
  const double huge = 1e300;
  // Zero-initialised, so every byte of the record that the cases copy out has a known value.
  VelDateTime dateTime{};
  dateTime.date = {2024, 2, 29};
  dateTime.time = {23, 5, 9};
  dateTime.hasDate = dateTime.hasTime = 1;
  VelDateTime dateOnly = dateTime;
  // With hasTime cleared, the record written as DATETIME gets 00:00:00, and written as TIME it is
  // refused.
  dateOnly.hasTime = 0;
  // Holds a zero byte and a quote byte, which the hex forms carry without any escaping.
  const unsigned char blob[] = {0x00, 0x7f, 0xff, 0x27};
  struct Case {
    std::string bytes;
    uint8_t type;
    SqlDialect dialect;
    const char* expected;
  } cases[] = {
      {Stored(0xff, 1), VEL_SQL_TINYINT, SQL_DIALECT_SQLITE, "-1"},
      {Stored(0xff, 1), VEL_SQL_UNSIGNED_TINYINT, SQL_DIALECT_SQLITE, "255"},
      {Stored(0x8000, 2), VEL_SQL_SMALLINT, SQL_DIALECT_SQLITE, "-32768"},
      {Stored(0xffffffff, 4), VEL_SQL_INT, SQL_DIALECT_MYSQL, "-1"},
      {Stored(0xffffffff, 4), VEL_SQL_UNSIGNED_INT, SQL_DIALECT_MYSQL, "4294967295"},
      {Stored(0x8000000000000000ull, 8), VEL_SQL_BIGINT, SQL_DIALECT_PGSQL,
       "-9223372036854775808"},
      {Stored(~0ull, 8), VEL_SQL_UNSIGNED_LONG_INT, SQL_DIALECT_PGSQL, "18446744073709551615"},
      {std::string(reinterpret_cast<const char*>(&tenth), 4), VEL_SQL_FLOAT, SQL_DIALECT_SQLITE,
       "0.100000001"},
      {std::string(reinterpret_cast<const char*>(&third), 8), VEL_SQL_DOUBLE, SQL_DIALECT_SQLITE,
       "0.33333333333333331"},
      {std::string(reinterpret_cast<const char*>(&huge), 8), VEL_SQL_DOUBLE, SQL_DIALECT_SQLITE,
       "1.0000000000000001e+300"},
      {"-12.50", VEL_SQL_DECIMAL, SQL_DIALECT_FIREBIRD, "-12.50"},
      {"12 or 1=1", VEL_SQL_NUMERIC, SQL_DIALECT_FIREBIRD, "<refused>"},
      {".", VEL_SQL_NUMERIC, SQL_DIALECT_FIREBIRD, "<refused>"},
      {"it's", VEL_SQL_VARCHAR, SQL_DIALECT_SQLITE, "'it''s'"},
      {"a\\b", VEL_SQL_TEXT, SQL_DIALECT_MYSQL, "'a\\\\b'"},
      {"a\\b", VEL_SQL_CLOB, SQL_DIALECT_SQLITE, "'a\\b'"},
      {std::string(reinterpret_cast<const char*>(&dateTime), 11), VEL_SQL_DATETIME,
       SQL_DIALECT_PGSQL, "'2024-02-29 23:05:09'"},
      {std::string(reinterpret_cast<const char*>(&dateOnly), 11), VEL_SQL_DATE,
       SQL_DIALECT_PGSQL, "'2024-02-29'"},
      {std::string(11, '\0'), VEL_SQL_DATE, SQL_DIALECT_PGSQL, "<refused>"},
      {std::string(reinterpret_cast<const char*>(blob), 4), VEL_SQL_BLOB, SQL_DIALECT_SQLITE,
       "X'007FFF27'"},
      {std::string(reinterpret_cast<const char*>(blob), 4), VEL_SQL_BLOB, SQL_DIALECT_PGSQL,
       "decode('007FFF27','hex')"},
      {std::string(reinterpret_cast<const char*>(blob), 4), VEL_SQL_BLOB, SQL_DIALECT_FIREBIRD,
       "X'007FFF27'"},
      {"", VEL_SQL_BLOB, SQL_DIALECT_MYSQL, "X''"},
      // Booleans as each engine stores them: PostgreSQL refuses an integer for its boolean, and
      // the others keep booleans in integer columns, where 't' would be a text.
      {Stored(1, 1), VEL_SQL_BOOLEAN, SQL_DIALECT_SQLITE, "1"},
      {Stored(0, 1), VEL_SQL_BOOLEAN, SQL_DIALECT_FIREBIRD, "0"},
      {Stored(1, 1), VEL_SQL_BOOLEAN, SQL_DIALECT_MYSQL, "1"},
      {Stored(1, 1), VEL_SQL_BOOLEAN, SQL_DIALECT_PGSQL, "'t'"},
      {Stored(0, 1), VEL_SQL_BOOLEAN, SQL_DIALECT_PGSQL, "'f'"},
      {Stored(2, 1), VEL_SQL_BOOLEAN, SQL_DIALECT_PGSQL, "<refused>"},
      // The part of a date-time record that the column's type holds.
      {std::string(reinterpret_cast<const char*>(&dateTime), 11), VEL_SQL_TIME,
       SQL_DIALECT_SQLITE, "'23:05:09'"},
      {std::string(reinterpret_cast<const char*>(&dateTime), 11), VEL_SQL_DATE,
       SQL_DIALECT_SQLITE, "'2024-02-29'"},
      {std::string(reinterpret_cast<const char*>(&dateOnly), 11), VEL_SQL_DATETIME,
       SQL_DIALECT_MYSQL, "'2024-02-29 00:00:00'"},
      {std::string(reinterpret_cast<const char*>(&dateOnly), 11), VEL_SQL_TIME,
       SQL_DIALECT_MYSQL, "<refused>"},
      // An unsigned 64-bit value above 2^63-1 where the engine has no type for it.
      {Stored(0x8000000000000000ull, 8), VEL_SQL_UNSIGNED_LONG_INT, SQL_DIALECT_FIREBIRD,
       "<refused>"},
      {Stored(0x8000000000000000ull, 8), VEL_SQL_UNSIGNED_LONG_INT, SQL_DIALECT_SQLITE,
       "<refused>"},
      {Stored(0x7fffffffffffffffull, 8), VEL_SQL_UNSIGNED_LONG_INT, SQL_DIALECT_SQLITE,
       "9223372036854775807"},
      {Stored(0x8000000000000000ull, 8), VEL_SQL_UNSIGNED_LONG_INT, SQL_DIALECT_MYSQL,
       "9223372036854775808"},
      {"x", VEL_SQL_NOT_SUPPORTED_TYPE, SQL_DIALECT_SQLITE, "X'78'"},
      {"x", 23, SQL_DIALECT_SQLITE, "<refused>"},
  };
  // Each case's bytes are passed with a zero byte after them, and the length passed leaves that
  // byte out.
  for (const Case& c : cases) {
    std::string block = c.bytes + '\0';
    EXPECT_EQ(c.expected, Literal(block.data(), static_cast<int32_t>(c.bytes.size()), c.type,
                                  c.dialect))
        << "type " << int(c.type);
  }
}

// A null value is NULL whatever the type. Values too short for their type are refused: 2 bytes
// against the 4 an INT and the 8 a DOUBLE take in the cases above. So are a negative length and an
// infinite or NaN double.
TEST(SqlLiteralTest, AbsentValuesAreNullAndShortOrNonFiniteValuesAreRefused) {
  EXPECT_EQ("NULL", Literal(nullptr, 0, VEL_SQL_INT));
  EXPECT_EQ("NULL", Literal(nullptr, 0, VEL_SQL_TEXT));
  const std::string two = Stored(7, 2) + '\0';
  EXPECT_EQ("<refused>", Literal(two.data(), 2, VEL_SQL_INT));
  EXPECT_EQ("<refused>", Literal(two.data(), 2, VEL_SQL_DOUBLE));
  EXPECT_EQ("<refused>", Literal(two.data(), -1, VEL_SQL_TEXT));
  const double infinity = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ("<refused>", Literal(&infinity, 8, VEL_SQL_DOUBLE));
  EXPECT_EQ("<refused>", Literal(&nan, 8, VEL_SQL_DOUBLE));
  const char zeroInside[] = "a\0b";
  // The length 3 takes in the zero byte in the middle, so this text is refused as
  // AppendSqlTextLiteral refuses it.
  EXPECT_EQ("<refused>", Literal(zeroInside, 3, VEL_SQL_VARCHAR));
}

// The text is read as the column's type: spaces and one pair of enclosing quotes are dropped ("
// -128 " and "'7'"), and the value is checked against the type's range (128 is too big for
// TINYINT). A text that is already a quoted literal, as 'O''Brien', is written again in the same
// form; one with a lone quote inside, as 'a'b', is refused. A double read from text is written
// with 17 digits, so "1e-7" gives 9.9999999999999995e-08. Hex numbers, "yes" for a boolean, a date
// for a TIME and any text for a BLOB are refused.
TEST(SqlLiteralTest, TextsAreReadByTheColumnTypeIntoLiterals) {
  struct Case {
    const char* text;
    uint8_t type;
    SqlDialect dialect;
    const char* expected;
  } cases[] = {
      {"42", VEL_SQL_INT, SQL_DIALECT_SQLITE, "42"},
      {" -128 ", VEL_SQL_TINYINT, SQL_DIALECT_SQLITE, "-128"},
      {"'7'", VEL_SQL_BIGINT, SQL_DIALECT_PGSQL, "7"},
      {"128", VEL_SQL_TINYINT, SQL_DIALECT_SQLITE, "<refused>"},
      {"-1", VEL_SQL_UNSIGNED_INT, SQL_DIALECT_SQLITE, "<refused>"},
      {"4294967295", VEL_SQL_UNSIGNED_INT, SQL_DIALECT_SQLITE, "4294967295"},
      {"18446744073709551615", VEL_SQL_UNSIGNED_LONG_INT, SQL_DIALECT_PGSQL,
       "18446744073709551615"},
      {"18446744073709551615", VEL_SQL_UNSIGNED_LONG_INT, SQL_DIALECT_FIREBIRD, "<refused>"},
      {"1 or 1=1", VEL_SQL_INT, SQL_DIALECT_SQLITE, "<refused>"},
      {"", VEL_SQL_INT, SQL_DIALECT_SQLITE, "<refused>"},
      {"1e-7", VEL_SQL_DOUBLE, SQL_DIALECT_PGSQL, "9.9999999999999995e-08"},
      {"+2.5", VEL_SQL_FLOAT, SQL_DIALECT_PGSQL, "2.5"},
      {"0x10", VEL_SQL_DOUBLE, SQL_DIALECT_PGSQL, "<refused>"},
      {"12.5", VEL_SQL_NUMERIC, SQL_DIALECT_MYSQL, "12.5"},
      {"12.5; drop", VEL_SQL_NUMERIC, SQL_DIALECT_MYSQL, "<refused>"},
      {"O'Brien", VEL_SQL_VARCHAR, SQL_DIALECT_MYSQL, "'O''Brien'"},
      {"'O''Brien'", VEL_SQL_VARCHAR, SQL_DIALECT_PGSQL, "'O''Brien'"},
      {"'a'b'", VEL_SQL_VARCHAR, SQL_DIALECT_PGSQL, "<refused>"},
      {"2024-01-31", VEL_SQL_DATE, SQL_DIALECT_PGSQL, "'2024-01-31'"},
      {"10:20:30", VEL_SQL_TIME, SQL_DIALECT_PGSQL, "'10:20:30'"},
      {"2024-01-31", VEL_SQL_TIME, SQL_DIALECT_PGSQL, "<refused>"},
      {"2024-01-31 10:20:30", VEL_SQL_DATETIME, SQL_DIALECT_SQLITE, "'2024-01-31 10:20:30'"},
      {"TRUE", VEL_SQL_BOOLEAN, SQL_DIALECT_PGSQL, "'t'"},
      {"f", VEL_SQL_BOOLEAN, SQL_DIALECT_FIREBIRD, "0"},
      {"yes", VEL_SQL_BOOLEAN, SQL_DIALECT_FIREBIRD, "<refused>"},
      {"00FF", VEL_SQL_BLOB, SQL_DIALECT_SQLITE, "<refused>"},
  };
  for (const Case& c : cases) {
    std::string out;
    // On refusal the output must stay empty: nothing of a partly written literal is left behind.
    const bool written = AppendSqlLiteralFromText(&out, c.text, c.type, c.dialect);
    EXPECT_EQ(c.expected, written ? out : std::string("<refused>"))
        << c.text << " type " << int(c.type);
    if (!written) {
      EXPECT_EQ("", out) << c.text;
    }
  }
}

}  // namespace
