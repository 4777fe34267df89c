// Loading tables from the real engines that scripts/engines.sh starts (PostgreSQL through
// psqlODBC and MariaDB through its connector, each reached by data source name through the
// store's pool): a small table holding NULLs, dates, date-times, doubles, 64-bit integers and
// texts with quotes, a backslash and LATIN1 letters loads value for value; a query of some
// columns in the engine's own letter case records the columns it delivered. Every test needs the
// engine environment (source DIR/engines.env) and fails without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "store/db/dbprovider.h"
#include "store/db/sqltestsupport.h"
#include "store/persistence/tableload.h"
#include "store/storetestsupport.h"
#include "store/tables/tabledata.h"
#include "store/values/datetimevalues.h"

namespace {

// One engine under test: the environment variable holding its data source name, the dialect name
// handed to the data source, how its string literals treat a backslash, and the type names SetUp's
// CREATE TABLE uses for SEEN and SCORE.
struct EngineInfo {
  const char* name;
  const char* dsnVariable;
  const char* dialect;
  uint8_t dialectIndex;
  // When true, Text doubles each backslash so the engine stores it as one character; when false
  // the backslash goes into the literal unchanged.
  bool backslashEscapes;
  const char* dateTimeType;
  const char* doubleType;
};

// Each entry runs every TEST_P once; the instantiation at the end names the instances after the
// name field, so a failure reads as PostgreSQL or MariaDB.
const EngineInfo kEngines[] = {
    {"PostgreSQL", "KT_PGSQL_DSN", "PGSQL", 1, false, "timestamp", "double precision"},
    {"MariaDB", "KT_MYSQL_DSN", "MYSQL", 0, true, "datetime", "double"},
};

void PrintTo(const EngineInfo& info, std::ostream* os) { *os << info.name; }

constexpr const char* kTable = "ktload_people";
constexpr const char* kConnection = "engine";

// The object's bytes in host byte order, the form a loaded row keeps for fixed-size values:
// BytesOf<int32_t>(1) is four bytes, BytesOf(1.5) eight.
template <typename T>
std::string BytesOf(T value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof(value));
}

std::string DateTimeOf(uint16_t year, uint8_t month, uint8_t day, bool withTime, uint8_t hour = 0,
                       uint8_t minute = 0, uint8_t second = 0) {
  // Value-initialised so every field the branch below leaves unset is zero; a date alone keeps
  // hasTime 0 and a zero time.
  VelDateTime value{};
  value.date = VelDate{year, month, day};
  value.hasDate = 1;
  if (withTime) {
    value.time = VelTime{hour, minute, second};
    value.hasTime = 1;
  }
  return BytesOf(value);
}

// Turns the first count columns of a row into byte strings; a null value, whether a database NULL
// or a column the load did not deliver, becomes the marker <absent>, which no expected value here
// equals.
std::vector<std::string> ValuesOf(const RowObject* row, int32_t count) {
  std::vector<std::string> values;
  for (int32_t i = 0; i < count; ++i) {
    values.push_back(row->values[i] != nullptr
                         ? std::string(static_cast<char*>(row->values[i]), row->lengths[i])
                         : "<absent>");
  }
  return values;
}

class TableLoadEnginesTest : public ::testing::TestWithParam<EngineInfo> {
 protected:
  // Every ASSERT here returns from SetUp at once, so created_ only becomes true once the CREATE
  // TABLE has been issued, and TearDown drops nothing otherwise.
  void SetUp() override {
    const char* dsn = std::getenv(GetParam().dsnVariable);
    ASSERT_TRUE(dsn != nullptr && dsn[0] != '\0')
        << GetParam().dsnVariable
        << " is not set: start the engines with scripts/engines.sh start DIR and source "
           "DIR/engines.env";
    ASSERT_NE(nullptr, std::getenv("ODBCINI")) << "ODBCINI is not set";
    ASSERT_NE(nullptr, std::getenv("ODBCSYSINI")) << "ODBCSYSINI is not set";
    ASSERT_TRUE(InitDBProvider());
    InitSQLGenerators();
    SetDSNMapValid(0, GetParam().dialectIndex);
    InitTableDataVect();
    ASSERT_TRUE(AddDataSource(CreateConnParamsEntry("s", 1, dsn, nullptr, nullptr, 0, kConnection,
                                                    0, nullptr, "ODBC", GetParam().dialect)));
    ASSERT_TRUE(EstablishDBConnections()) << "cannot connect to " << dsn << "\n" << log_.Text();
    ASSERT_TRUE(sqltest::DefineTable(kTable, {{"ID", VEL_SQL_INT},
                                              {"NAME", VEL_SQL_VARCHAR, 60},
                                              {"BORN", VEL_SQL_DATE},
                                              {"SEEN", VEL_SQL_DATETIME},
                                              {"SCORE", VEL_SQL_DOUBLE},
                                              {"BIG", VEL_SQL_BIGINT}},
                                     {"ID"}));
    // A table left by a run that stopped before TearDown would make the CREATE below fail, so any
    // old one is dropped first.
    Sql(std::string("DROP TABLE IF EXISTS ") + kTable);
    Sql(std::string("CREATE TABLE ") + kTable + " (ID integer, NAME varchar(60), BORN date, " +
        "SEEN " + GetParam().dateTimeType + ", SCORE " + GetParam().doubleType +
        ", BIG bigint)");
    created_ = true;
  }
  void TearDown() override {
    if (created_) Sql(std::string("DROP TABLE ") + kTable);
    ResetTableDataVectForTesting();
    CloseAllDBConnections();
    ResetConnectionPoolForTesting();
    ResetConnParamsForTesting();
    FreeAllTableDefns();
    ResetSQLDialectsForTesting();
    ResetDBProvidersForTesting();
  }

  // Borrows the pooled connection for one statement, which must answer 1, and hands it back even
  // when that expectation fails; an ASSERT here leaves only this helper, not the test.
  void Sql(const std::string& sql) {
    ConnectionHandle* handle = GetDBConnection(kConnection);
    ASSERT_NE(nullptr, handle);
    EXPECT_EQ(1, ExecuteUpdate(handle, sql.c_str())) << sql << "\n" << log_.Text();
    ReleaseDBConnection(kConnection);
  }
  // Builds a SQL string literal: each quote is doubled, and on MariaDB each backslash too. For
  // kAwkward PostgreSQL gets 'O''Brien "q" back\slash' with one backslash, MariaDB the same text
  // with two.
  std::string Text(const std::string& text) const {
    std::string literal = "'";
    for (char c : text) {
      if (c == '\'') literal += '\'';
      if (c == '\\' && GetParam().backslashEscapes) literal += '\\';
      literal += c;
    }
    return literal + "'";
  }
  void FillPeople() {
    Sql(std::string("INSERT INTO ") + kTable + " VALUES (1, " + Text(kAwkward) +
        ", '1999-12-31', '2024-02-29 23:59:58', 1.5, 9000000000)");
    Sql(std::string("INSERT INTO ") + kTable + " VALUES (2, NULL, NULL, NULL, NULL, NULL)");
    Sql(std::string("INSERT INTO ") + kTable + " VALUES (3, " + Text(kLatin1) +
        ", '2000-01-01', '1970-01-01 00:00:00', -0.25, -1)");
  }

  static constexpr const char* kAwkward = "O'Brien \"q\" back\\slash";
  // Two adjacent literals because a hex escape runs on over every hex digit after it; written as
  // one, the escape before the letter e would swallow that letter.
  static constexpr const char* kLatin1 = "Gr\xFC\xDF" "e caf\xE9";
  storetest::CapturedLog log_;
  bool created_ = false;
};

TEST_P(TableLoadEnginesTest, LoadsEveryValueAsTheDatabaseHoldsIt) {
  FillPeople();
  ASSERT_TRUE(LoadTable(kTable)) << log_.Text();
  const TableData* table = GetTableDataByName(kTable);
  ASSERT_NE(nullptr, table);
  std::vector<std::vector<std::string>> rows;
  for (const RowObject* row = table->firstRow; row != nullptr; row = row->next) {
    rows.push_back(ValuesOf(row, 6));
    EXPECT_EQ(ROW_IN_DATABASE, row->flags);
  }
  // Rows come in the engine's order; sort them by their first byte, the small ID.
  std::sort(rows.begin(), rows.end());
  // DATE columns are expected as a VelDateTime with only the date part, DATETIME columns with
  // both; the midnight row still sets hasTime because DateTimeOf gets withTime true.
  const std::vector<std::vector<std::string>> expected = {
      {BytesOf<int32_t>(1), kAwkward, DateTimeOf(1999, 12, 31, false),
       DateTimeOf(2024, 2, 29, true, 23, 59, 58), BytesOf(1.5), BytesOf<int64_t>(9000000000)},
      {BytesOf<int32_t>(2), "<absent>", "<absent>", "<absent>", "<absent>", "<absent>"},
      {BytesOf<int32_t>(3), kLatin1, DateTimeOf(2000, 1, 1, false),
       DateTimeOf(1970, 1, 1, true), BytesOf(-0.25), BytesOf<int64_t>(-1)}};
  ASSERT_EQ(expected.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    for (size_t c = 0; c < expected[i].size(); ++c) {
      EXPECT_EQ(kttest::DescribeBytes(expected[i][c]), kttest::DescribeBytes(rows[i][c]))
          << "row " << i << " column " << c;
    }
  }
  EXPECT_FALSE(log_.HasErrors()) << log_.Text();
}

// The query's column names are lower case and in another order than the table's; loadedColumns
// must still mark ID at index 0 and BIG at index 5 with 1, the four others with 0, and those four
// values stay absent.
TEST_P(TableLoadEnginesTest, QueryInTheEnginesCaseRecordsTheDeliveredColumns) {
  FillPeople();
  ASSERT_TRUE(LoadTableByQuery(kTable, "select big, id from ktload_people where ID = 1"))
      << log_.Text();
  const TableData* table = GetTableDataByName(kTable);
  ASSERT_NE(nullptr, table);
  ASSERT_NE(nullptr, table->loadedColumns);
  EXPECT_EQ((std::vector<uint8_t>{1, 0, 0, 0, 0, 1}),
            std::vector<uint8_t>(table->loadedColumns, table->loadedColumns + 6));
  ASSERT_NE(nullptr, table->firstRow);
  EXPECT_EQ((std::vector<std::string>{BytesOf<int32_t>(1), "<absent>", "<absent>", "<absent>",
                                      "<absent>", BytesOf<int64_t>(9000000000)}),
            ValuesOf(table->firstRow, 6));
  // Only the row with ID 1 matches the WHERE clause, so the list ends after it.
  EXPECT_EQ(nullptr, table->firstRow->next);
}

INSTANTIATE_TEST_SUITE_P(Engines, TableLoadEnginesTest, ::testing::ValuesIn(kEngines),
                         [](const ::testing::TestParamInfo<EngineInfo>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
