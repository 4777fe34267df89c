// Result rows to row objects: rows sized by the table's definition, columns matched by name in
// any letter case, and every value converted from the form the driver delivered it in.
#include "store/db/sqlresultconversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "store/db/dialectregistry.h"
#include "store/db/sqltestsupport.h"
#include "store/dictionary/dictionarymodel.h"
#include "store/storetestsupport.h"
#include "store/values/datetimevalues.h"
#include "store/values/typecodes.h"

namespace {

using sqltest::DefineTable;

// One result column: its name, the type the driver reported, the type its values arrive in (0:
// the reported one) and the delivered bytes of the one row (none: SQL NULL).
struct Delivered {
  std::string name;
  uint8_t type;
  uint8_t deliveredType;
  bool present;
  std::string bytes;
};

template <typename T>
std::string BytesOf(T value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof(value));
}

std::string DateTimeBytes(int year, int month, int day, int hour, int minute, int second,
                          bool hasDate, bool hasTime) {
  VelDateTime record{};
  record.date = {static_cast<uint16_t>(year), static_cast<uint8_t>(month),
                 static_cast<uint8_t>(day)};
  record.time = {static_cast<uint8_t>(hour), static_cast<uint8_t>(minute),
                 static_cast<uint8_t>(second)};
  record.hasDate = hasDate ? 1 : 0;
  record.hasTime = hasTime ? 1 : 0;
  return BytesOf(record);
}

// A result set of one row, positioned on it.
DBResultSet* OneRow(const std::vector<Delivered>& columns) {
  ResultColumn* array =
      static_cast<ResultColumn*>(calloc(columns.size() + 1, sizeof(ResultColumn)));
  ResultValue* values = nullptr;
  for (size_t i = 0; i < columns.size(); ++i) {
    array[i].name = strdup(columns[i].name.c_str());
    array[i].type = columns[i].type;
    array[i].deliveredType = columns[i].deliveredType;
    values = AppendResultValue(values, static_cast<uint32_t>(columns[i].bytes.size()),
                               columns[i].present ? columns[i].bytes.data() : nullptr);
  }
  DBResultSet* set = CreateResultSet(AppendResultRow(nullptr, values), array,
                                     static_cast<int32_t>(columns.size()));
  NextResultRow(set);
  return set;
}

class SqlResultConversionTest : public ::testing::Test {
 protected:
  void TearDown() override { FreeAllTableDefns(); }
  storetest::CapturedLog log_;
};

TEST_F(SqlResultConversionTest, RowIsSizedByTheDefinitionAndMatchedByNameInAnyCase) {
  ASSERT_TRUE(DefineTable("T", {{"ID", VEL_SQL_BIGINT},
                                {"NAME", VEL_SQL_VARCHAR, 20},
                                {"FLAG", VEL_SQL_BOOLEAN},
                                {"NOTE", VEL_SQL_TEXT}},
                          {"ID"}));
  // PostgreSQL answers lower-case names; a joined column of the same name comes second and an
  // unknown column is passed over.
  DBResultSet* set = OneRow({{"note", 15, 0, false, ""},
                             {"id", 5, 0, true, BytesOf(int32_t{-7})},
                             {"extra", 15, 0, true, "x"},
                             {"Id", 5, 0, true, BytesOf(int32_t{99})}});
  RowObject* row = ConvertResultRowToRowObject(set, "t");
  ASSERT_NE(nullptr, row);
  EXPECT_EQ(ROW_IN_DATABASE, row->flags);
  ASSERT_NE(nullptr, row->values[0]);
  EXPECT_EQ(8, row->lengths[0]);
  EXPECT_EQ(-7, *static_cast<int64_t*>(row->values[0]));
  for (int i = 1; i < 4; ++i) EXPECT_EQ(nullptr, row->values[i]) << i;
  FreeRowObject(row, 4);
  ResetResultCursor(set);
  EXPECT_EQ(nullptr, ConvertResultRowToRowObject(set, "T"));  // no current row
  NextResultRow(set);
  EXPECT_EQ(nullptr, ConvertResultRowToRowObject(set, "Unknown"));
  FreeResultSet(set);
}

// One value delivered to a column of a type: the stored bytes expected, or refused.
struct Conversion {
  uint8_t column;
  Delivered delivered;
  bool refused;
  std::string stored;
};

TEST_F(SqlResultConversionTest, ValuesReachTheirColumnTypeFromWhatTheDriverDelivered) {
  const Conversion cases[] = {
      // Booleans: SQLite and psqlODBC deliver texts, MariaDB a tinyint reported as BOOLEAN,
      // Firebird a SMALLINT.
      {VEL_SQL_BOOLEAN, {"V", 15, 0, true, "1"}, false, "\x01"},
      {VEL_SQL_BOOLEAN, {"V", 0, 0, true, "0"}, false, std::string(1, '\0')},
      {VEL_SQL_BOOLEAN, {"V", 15, 0, true, "t"}, false, "\x01"},
      {VEL_SQL_BOOLEAN, {"V", 15, 0, true, "FALSE"}, false, std::string(1, '\0')},
      {VEL_SQL_BOOLEAN, {"V", 15, 0, true, "yes"}, true, ""},
      {VEL_SQL_BOOLEAN, {"V", 19, 1, true, BytesOf(int8_t{1})}, false, "\x01"},
      {VEL_SQL_BOOLEAN, {"V", 3, 0, true, BytesOf(int16_t{0})}, false, std::string(1, '\0')},
      {VEL_SQL_BOOLEAN, {"V", 3, 0, true, BytesOf(int16_t{2})}, true, ""},
      // A TINYINT that the type map reports as BOOLEAN keeps its value.
      {VEL_SQL_TINYINT, {"V", 19, 1, true, BytesOf(int8_t{-128})}, false, BytesOf(int8_t{-128})},
      {VEL_SQL_TINYINT, {"V", 15, 0, true, "300"}, true, ""},
      {VEL_SQL_UNSIGNED_TINYINT, {"V", 5, 0, true, BytesOf(int32_t{255})}, false, "\xff"},
      {VEL_SQL_UNSIGNED_SMALLINT, {"V", 5, 0, true, BytesOf(int32_t{-1})}, true, ""},
      {VEL_SQL_INT, {"V", 13, 0, true, "5.0000"}, false, BytesOf(int32_t{5})},
      {VEL_SQL_INT, {"V", 13, 0, true, "5.5000"}, true, ""},
      {VEL_SQL_INT, {"V", 10, 0, true, BytesOf(-3.0)}, false, BytesOf(int32_t{-3})},
      {VEL_SQL_UNSIGNED_INT, {"V", 7, 0, true, BytesOf(int64_t{4294967295})}, false,
       BytesOf(uint32_t{4294967295u})},
      {VEL_SQL_BIGINT, {"V", 15, 0, true, "-9223372036854775808"}, false,
       BytesOf(std::numeric_limits<int64_t>::min())},
      {VEL_SQL_BIGINT, {"V", 5, 0, true, BytesOf(int32_t{-5})}, false, BytesOf(int64_t{-5})},
      {VEL_SQL_BIGINT, {"V", 15, 0, true, "1e+02"}, false, BytesOf(int64_t{100})},
      // PostgreSQL's numeric(20) arrives as text; MariaDB's bigint unsigned as a signed BIGINT
      // with its bits kept.
      {VEL_SQL_UNSIGNED_LONG_INT, {"V", 13, 0, true, "18446744073709551615"}, false,
       BytesOf(std::numeric_limits<uint64_t>::max())},
      {VEL_SQL_UNSIGNED_LONG_INT, {"V", 7, 0, true, BytesOf(int64_t{-1})}, false,
       BytesOf(std::numeric_limits<uint64_t>::max())},
      // Floating-point numbers, exponent forms included.
      {VEL_SQL_DOUBLE, {"V", 15, 0, true, "1e-07"}, false, BytesOf(1e-7)},
      {VEL_SQL_DOUBLE, {"V", 10, 0, true, BytesOf(0.12345678901)}, false, BytesOf(0.12345678901)},
      {VEL_SQL_DOUBLE, {"V", 0, 0, true, "-2.2250738585072014E-308"}, false,
       BytesOf(-2.2250738585072014e-308)},
      {VEL_SQL_REAL, {"V", 10, 0, true, BytesOf(static_cast<double>(0.1f))}, false,
       BytesOf(0.1f)},
      {VEL_SQL_FLOAT, {"V", 15, 0, true, "0.100000001"}, false, BytesOf(0.1f)},
      {VEL_SQL_DOUBLE, {"V", 15, 0, true, "0,5"}, true, ""},
      {VEL_SQL_DECIMAL, {"V", 13, 0, true, " -12.5000"}, false, "-12.5000"},
      {VEL_SQL_NUMERIC, {"V", 10, 0, true, BytesOf(2.5)}, false, "2.5"},
      // Dates: SQLite keeps them in varchar(30), the others deliver records.
      {VEL_SQL_DATE, {"V", 15, 0, true, "2024-01-31"}, false,
       DateTimeBytes(2024, 1, 31, 0, 0, 0, true, false)},
      {VEL_SQL_TIME, {"V", 15, 0, true, "22:00:05"}, false,
       DateTimeBytes(0, 0, 0, 22, 0, 5, false, true)},
      {VEL_SQL_TIME, {"V", 15, 0, true, "2024-01-31"}, true, ""},
      {VEL_SQL_DATETIME, {"V", 18, 0, true, DateTimeBytes(2024, 2, 29, 23, 5, 9, true, true)},
       false, DateTimeBytes(2024, 2, 29, 23, 5, 9, true, true)},
      {VEL_SQL_DATE, {"V", 18, 0, true, DateTimeBytes(2024, 2, 29, 23, 5, 9, true, true)}, false,
       DateTimeBytes(2024, 2, 29, 0, 0, 0, true, false)},
      {VEL_SQL_DATETIME, {"V", 16, 0, true, DateTimeBytes(2024, 2, 29, 0, 0, 0, true, false)},
       false, DateTimeBytes(2024, 2, 29, 0, 0, 0, true, true)},
      // Texts and blobs as their bytes, zero bytes and non-ASCII bytes included.
      {VEL_SQL_BLOB, {"V", 20, 0, true, std::string("\0A\xff\0", 4)}, false,
       std::string("\0A\xff\0", 4)},
      {VEL_SQL_BLOB, {"V", 5, 0, true, BytesOf(int32_t{1})}, true, ""},
      {VEL_SQL_VARCHAR, {"V", 15, 0, true, "O'Brien \xe9\\;"}, false, "O'Brien \xe9\\;"},
      {VEL_SQL_TEXT, {"V", 20, 0, true, "long text"}, false, "long text"},
      {VEL_SQL_VARCHAR, {"V", 5, 0, true, BytesOf(int32_t{-42})}, false, "-42"},
  };
  for (const Conversion& c : cases) {
    ASSERT_TRUE(DefineTable("C", {{"K", VEL_SQL_INT}, {"V", c.column, 40}}));
    DBResultSet* set = OneRow({c.delivered});
    RowObject* row = ConvertResultRowToRowObject(set, "C");
    const std::string label = "column type " + std::to_string(c.column) + " from " +
                              std::to_string(c.delivered.type) + "/" +
                              std::to_string(c.delivered.deliveredType);
    if (c.refused) {
      EXPECT_EQ(nullptr, row) << label;
    } else {
      ASSERT_NE(nullptr, row) << label;
      ASSERT_NE(nullptr, row->values[1]) << label;
      EXPECT_EQ(c.stored, std::string(static_cast<const char*>(row->values[1]),
                                      static_cast<size_t>(row->lengths[1])))
          << label;
      EXPECT_EQ('\0', static_cast<const char*>(row->values[1])[row->lengths[1]]) << label;
    }
    FreeRowObject(row, 2);
    FreeResultSet(set);
    FreeAllTableDefns();
  }
  EXPECT_EQ(8u, log_.Count("[ERROR]", "Column V of table C cannot hold the value"));
}

TEST_F(SqlResultConversionTest, EveryDialectReadsRowsTheSameWay) {
  ASSERT_TRUE(DefineTable("T", {{"ID", VEL_SQL_INT}, {"OK", VEL_SQL_BOOLEAN}}, {"ID"}));
  InitSQLGenerators();
  for (const char* dialect : {"FIREBIRD", "SQLITE", "MYSQL", "PGSQL"}) {
    DBResultSet* set = OneRow({{"ok", 15, 0, true, "true"}});
    RowObject* row = ConvertResultSetToRowObject(set, dialect, "T");
    ASSERT_NE(nullptr, row) << dialect;
    EXPECT_EQ(nullptr, row->values[0]) << dialect;
    ASSERT_NE(nullptr, row->values[1]) << dialect;
    EXPECT_EQ(1, *static_cast<uint8_t*>(row->values[1])) << dialect;
    FreeRowObject(row, 2);
    FreeResultSet(set);
  }
  ResetSQLDialectsForTesting();
}

}  // namespace
