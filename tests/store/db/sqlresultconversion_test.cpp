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
  // When present is false the row gets a null data pointer, which OneRow passes for SQL NULL.
  bool present;
  std::string bytes;
};

// The value's raw bytes in the machine's byte order, as a driver delivers a fixed-width value.
template <typename T>
std::string BytesOf(T value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof(value));
}

std::string DateTimeBytes(int year, int month, int day, int hour, int minute, int second,
                          bool hasDate, bool hasTime) {
  // Zero-initialised, so the parts left unset compare equal byte for byte with the stored record
  // the conversion writes.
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
  // One entry more than there are columns, and calloc zeroes it, so a zeroed column entry follows
  // the last one.
  ResultColumn* array =
      static_cast<ResultColumn*>(calloc(columns.size() + 1, sizeof(ResultColumn)));
  ResultValue* values = nullptr;
  for (size_t i = 0; i < columns.size(); ++i) {
    array[i].name = strdup(columns[i].name.c_str());
    array[i].type = columns[i].type;
    array[i].deliveredType = columns[i].deliveredType;
    // A null data pointer stands for SQL NULL; the length is still passed, 0 for the empty bytes
    // of an absent value.
    values = AppendResultValue(values, static_cast<uint32_t>(columns[i].bytes.size()),
                               columns[i].present ? columns[i].bytes.data() : nullptr);
  }
  DBResultSet* set = CreateResultSet(AppendResultRow(nullptr, values), array,
                                     static_cast<int32_t>(columns.size()));
  // Moves onto the single row. Without this step there is no current row, and the conversion
  // returns null, as the first test shows after ResetResultCursor.
  NextResultRow(set);
  return set;
}

// TearDown drops every table definition, so each test defines its tables afresh. log_ captures the
// log so that the value errors can be counted.
class SqlResultConversionTest : public ::testing::Test {
 protected:
  void TearDown() override { FreeAllTableDefns(); }
  storetest::CapturedLog log_;
};

// The row has the definition's four columns, not the result set's four. "id" matches ID, and its
// 4-byte integer is widened to the 8 bytes of a BIGINT. The later "Id" with 99 does not replace
// it, since the row holds -7. "extra" is skipped, "note" is NULL, and NAME and FLAG are never
// delivered, so those three stay absent.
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
  // A row read from a result is flagged ROW_IN_DATABASE and nothing else.
  EXPECT_EQ(ROW_IN_DATABASE, row->flags);
  ASSERT_NE(nullptr, row->values[0]);
  EXPECT_EQ(8, row->lengths[0]);
  EXPECT_EQ(-7, *static_cast<int64_t*>(row->values[0]));
  for (int i = 1; i < 4; ++i) EXPECT_EQ(nullptr, row->values[i]) << i;
  FreeRowObject(row, 4);
  ResetResultCursor(set);
  EXPECT_EQ(nullptr, ConvertResultRowToRowObject(set, "T"));  // no current row
  NextResultRow(set);
  // A table with no definition gives no row, even with the cursor on a row.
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
  // Each case defines V as the given column type and delivers one value to it. A non-refused case
  // expects the exact stored bytes: a boolean becomes one byte 0 or 1, "5.0000" becomes the INT 5
  // while "5.5000" is refused, an unsigned 64-bit value delivered as the signed -1 keeps its bits,
  // a date record read into DATETIME gains hasTime with 00:00:00, and a number delivered into
  // VARCHAR becomes its decimal text.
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
      // Delivered in the column's own type but not in its exact stored form.
      {VEL_SQL_INT, {"V", 5, 0, true, BytesOf(int64_t{7})}, false, BytesOf(int32_t{7})},
      {VEL_SQL_DATETIME, {"V", 18, 0, true, DateTimeBytes(2024, 3, 1, 0, 0, 0, true, false)},
       false, DateTimeBytes(2024, 3, 1, 0, 0, 0, true, true)},
      {VEL_SQL_TIME, {"V", 17, 0, true, DateTimeBytes(2024, 3, 1, 0, 0, 0, true, false)}, true,
       ""},
      {VEL_SQL_DOUBLE, {"V", 10, 0, true, BytesOf(1.5f)}, true, ""},
  };
  // Every case is read by the single-row reader and by a prepared conversion that takes over the
  // delivered blocks: both must store the same bytes.
  for (const bool take : {false, true}) {
  for (const Conversion& c : cases) {
    // K comes first, so V is values[1] of every row. The definition is made again for each case
    // because V's type changes from case to case.
    ASSERT_TRUE(DefineTable("C", {{"K", VEL_SQL_INT}, {"V", c.column, 40}}));
    DBResultSet* set = OneRow({c.delivered});
    RowObject* row = nullptr;
    // The taking path needs Prepare on the same set and table before TakeCurrentRow, and it must
    // store the same bytes as the single-row reader.
    if (take) {
      ResultRowConversion conversion;
      ASSERT_TRUE(conversion.Prepare(set, "C"));
      row = conversion.TakeCurrentRow(set);
    } else {
      row = ConvertResultRowToRowObject(set, "C");
    }
    const std::string label = "column type " + std::to_string(c.column) + " from " +
                              std::to_string(c.delivered.type) + "/" +
                              std::to_string(c.delivered.deliveredType) +
                              (take ? " taken" : " converted");
    if (c.refused) {
      EXPECT_EQ(nullptr, row) << label;
    } else {
      ASSERT_NE(nullptr, row) << label;
      ASSERT_NE(nullptr, row->values[1]) << label;
      EXPECT_EQ(c.stored, std::string(static_cast<const char*>(row->values[1]),
                                      static_cast<size_t>(row->lengths[1])))
          << label;
      // Each stored value is followed by a zero byte just past its length.
      EXPECT_EQ('\0', static_cast<const char*>(row->values[1])[row->lengths[1]]) << label;
    }
    FreeRowObject(row, 2);
    FreeResultSet(set);
    // Drops table C, so the next case can define it again with another type for V.
    FreeAllTableDefns();
  }
  }
  // Ten cases are refused, and each logs this error once on each of the two paths, which makes 20
  // lines.
  EXPECT_EQ(2u * 10u, log_.Count("[ERROR]", "Column V of table C cannot hold the value"));
}

// Each dialect name reads the row the same way: the text "true" becomes the byte 1 in OK, and ID,
// which is not delivered, stays absent.
TEST_F(SqlResultConversionTest, EveryDialectReadsRowsTheSameWay) {
  ASSERT_TRUE(DefineTable("T", {{"ID", VEL_SQL_INT}, {"OK", VEL_SQL_BOOLEAN}}, {"ID"}));
  // Registers the dialects, so the reader can be looked up by name; the reset at the end undoes it
  // for the tests that follow.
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

// A delivered block that already has the stored form is moved into the row, and its slot in the
// result set is set to null. Here that is the text "pen" and the 8-byte BIGINT. The text "3" must
// become an INT, so its block stays in the set and the row gets a converted copy.
TEST_F(SqlResultConversionTest, TakingARowHandsOverOnlyBlocksAlreadyInTheirStoredForm) {
  ASSERT_TRUE(DefineTable("T", {{"ID", VEL_SQL_BIGINT},
                                {"NAME", VEL_SQL_VARCHAR, 20},
                                {"QTY", VEL_SQL_INT},
                                {"GONE", VEL_SQL_INT}},
                          {"ID"}));
  DBResultSet* set = OneRow({{"name", 15, 0, true, "pen"},
                             {"ID", 7, 0, true, BytesOf(int64_t{12})},
                             {"qty", 15, 0, true, "3"},
                             {"gone", 5, 0, false, ""}});
  ResultRowConversion conversion;
  ASSERT_TRUE(conversion.Prepare(set, "t"));
  // The first value of the current row is the first delivered column, "name"; next then walks
  // "ID", "qty" and "gone" in that order.
  const ResultValue* name = set->cursor->values;
  const void* nameBlock = name->data;
  RowObject* row = conversion.TakeCurrentRow(set);
  ASSERT_NE(nullptr, row);
  EXPECT_EQ(ROW_IN_DATABASE, row->flags);
  // The text and the BIGINT were taken, block and all; the text "3" had to be converted.
  EXPECT_EQ(nameBlock, row->values[1]);
  EXPECT_EQ(nullptr, name->data);
  EXPECT_EQ(nullptr, name->next->data);
  ASSERT_NE(nullptr, name->next->next->data);
  EXPECT_EQ(12, *static_cast<int64_t*>(row->values[0]));
  EXPECT_EQ(3, *static_cast<int32_t*>(row->values[2]));
  EXPECT_EQ(nullptr, row->values[3]);  // a NULL stays absent
  FreeRowObject(row, 4);
  FreeResultSet(set);
  // Prepare fails for an unknown table, and TakeCurrentRow after that gives no row.
  ResultRowConversion unknown;
  DBResultSet* other = OneRow({{"ID", 7, 0, true, BytesOf(int64_t{1})}});
  EXPECT_FALSE(unknown.Prepare(other, "Unknown"));
  EXPECT_EQ(nullptr, unknown.TakeCurrentRow(other));
  FreeResultSet(other);
}

// A result set of text columns ("" for none: SQL NULL), before its first row.
DBResultSet* TextRows(const std::vector<std::string>& names,
                      const std::vector<std::vector<const char*>>& rows) {
  // Every column is reported as VARCHAR. A null text gives length 0 and a null data pointer, which
  // is SQL NULL. No row is made current here; the reader that takes the set walks its rows itself.
  ResultColumn* array = static_cast<ResultColumn*>(calloc(names.size() + 1, sizeof(ResultColumn)));
  for (size_t i = 0; i < names.size(); ++i) {
    array[i].name = strdup(names[i].c_str());
    array[i].type = VEL_SQL_VARCHAR;
  }
  ResultRow* list = nullptr;
  for (const std::vector<const char*>& row : rows) {
    ResultValue* values = nullptr;
    for (const char* text : row) {
      values = AppendResultValue(values, text != nullptr ? static_cast<uint32_t>(strlen(text)) : 0,
                                 text);
    }
    list = AppendResultRow(list, values);
  }
  return CreateResultSet(list, array, static_cast<int32_t>(names.size()));
}

// Keeps the rows it is handed, refusing (and releasing) the one at refuseAt.
struct CollectingSink {
  std::vector<RowObject*> rows;
  size_t refuseAt = SIZE_MAX;
  int32_t columnCount = 0;
  // refuseAt counts from 1: with refuseAt 1 the first row is refused, and SIZE_MAX is never
  // reached. The sink owns each row it is handed, so a refused row is freed here, and kept rows
  // are freed by the destructor.
  static bool Take(RowObject* row, void* context) {
    CollectingSink* sink = static_cast<CollectingSink*>(context);
    if (sink->rows.size() + 1 == sink->refuseAt) {
      FreeRowObject(row, sink->columnCount);
      return false;
    }
    sink->rows.push_back(row);
    return true;
  }
  ~CollectingSink() {
    for (RowObject* row : rows) FreeRowObject(row, columnCount);
  }
};

class ResultRowsTest : public SqlResultConversionTest {
 protected:
  // Registers the dialects and defines T, with ID as column 0 and NAME as column 1, for every test
  // of this fixture.
  void SetUp() override {
    InitSQLGenerators();
    ASSERT_TRUE(DefineTable("T", {{"ID", VEL_SQL_INT}, {"NAME", VEL_SQL_VARCHAR, 20}}, {"ID"}));
  }
  void TearDown() override {
    // Dialects are reset before the base class drops the table definitions.
    ResetSQLDialectsForTesting();
    SqlResultConversionTest::TearDown();
  }
};

// The columns come in as "name" then "id" but land in the definition's order. The NULL name of the
// second row stays absent with length 0.
TEST_F(ResultRowsTest, RowsReachTheSinkInOrderWithNullsAbsent) {
  DBResultSet* set =
      TextRows({"name", "id"}, {{"a", "1"}, {nullptr, "2"}, {"c", "3"}});
  CollectingSink sink;
  sink.columnCount = 2;
  EXPECT_TRUE(ConvertResultSetRowsToRowObjects(set, "sqlite", "T", CollectingSink::Take, &sink));
  ASSERT_EQ(3u, sink.rows.size());
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(ROW_IN_DATABASE, sink.rows[i]->flags);
    EXPECT_EQ(i + 1, *static_cast<int32_t*>(sink.rows[i]->values[0]));
  }
  EXPECT_STREQ("a", static_cast<const char*>(sink.rows[0]->values[1]));
  EXPECT_EQ(nullptr, sink.rows[1]->values[1]);
  EXPECT_EQ(0, sink.rows[1]->lengths[1]);
  EXPECT_STREQ("c", static_cast<const char*>(sink.rows[2]->values[1]));
  FreeResultSet(set);
  // A null result set hands no row to the sink and still reports success.
  EXPECT_TRUE(ConvertResultSetRowsToRowObjects(nullptr, "SQLITE", "T", CollectingSink::Take,
                                               &sink));
}

TEST_F(ResultRowsTest, AFailingRowStopsTheConversionKeepingTheRowsBefore) {
  struct Case {
    const char* dialect;
    const char* table;
    size_t refuseAt;
    size_t kept;
    bool anyRows;
  };
  // PGSQL keeps the first row and stops at the second's "x", so the third is never read. MYSQL
  // stops at once because the sink refuses the first row. An unknown dialect or table fails as
  // soon as there is a row to read. An empty set succeeds even with an unknown dialect, since no
  // row is ever read.
  const Case cases[] = {
      {"PGSQL", "T", SIZE_MAX, 1, true},    // the second row's "x" is no INT
      {"MYSQL", "T", 1, 0, true},           // the sink refuses the first row
      {"NODIALECT", "T", SIZE_MAX, 0, true},
      {"FIREBIRD", "Unknown", SIZE_MAX, 0, true},
      {"NODIALECT", "T", SIZE_MAX, 0, false},  // no row: nothing can fail
  };
  for (const Case& c : cases) {
    DBResultSet* set =
        c.anyRows ? TextRows({"ID", "NAME"}, {{"1", "a"}, {"x", "b"}, {"3", "c"}})
                  : TextRows({"ID", "NAME"}, {});
    CollectingSink sink;
    sink.columnCount = 2;
    sink.refuseAt = c.refuseAt;
    EXPECT_EQ(!c.anyRows, ConvertResultSetRowsToRowObjects(set, c.dialect, c.table,
                                                           CollectingSink::Take, &sink))
        << c.dialect << " " << c.table;
    EXPECT_EQ(c.kept, sink.rows.size()) << c.dialect << " " << c.table;
    FreeResultSet(set);
  }
}

// Counts its calls, then reads the row with the single-row reader.
int gv_ownReaderCalls = 0;
RowObject* OwnReader(DBResultSet* resultSet, const char* tableName) {
  ++gv_ownReaderCalls;
  return ConvertResultRowToRowObject(resultSet, tableName);
}

TEST_F(ResultRowsTest, AReaderOfAnothersMakingReadsEveryRowItself) {
  // A dialect registered with only a name and a row reader; it is looked up below as "own", in
  // lower case.
  static const SQLGenerator own = {"OWN", nullptr, nullptr, nullptr, nullptr, nullptr, OwnReader};
  ASSERT_TRUE(AddSQLGenerator(&own));
  DBResultSet* set = TextRows({"ID"}, {{"1"}, {"2"}});
  CollectingSink sink;
  sink.columnCount = 2;
  gv_ownReaderCalls = 0;
  EXPECT_TRUE(ConvertResultSetRowsToRowObjects(set, "own", "T", CollectingSink::Take, &sink));
  // The custom reader is called once for each row, rather than the built-in conversion that takes
  // blocks over.
  EXPECT_EQ(2, gv_ownReaderCalls);
  ASSERT_EQ(2u, sink.rows.size());
  // Its rows come from the result set as it was: nothing was taken out of it.
  ResetResultCursor(set);
  NextResultRow(set);
  EXPECT_NE(nullptr, set->cursor->values->data);
  FreeResultSet(set);
}

}  // namespace
