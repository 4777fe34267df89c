// Saving tables to the real engines that scripts/engines.sh starts (PostgreSQL through psqlODBC,
// MariaDB through its connector, each reached by data source name through the store's pool and
// the data source map): new, changed and deleted rows holding NULLs, dates, date-times, doubles,
// 64-bit integers and texts with quotes, a backslash and LATIN1 letters reach the database and
// read back value for value; the look-up of inserts of unknown outcome finds every stored row as
// it is in memory. Every test needs the engine environment (source DIR/engines.env) and fails
// without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "store/db/dbprovider.h"
#include "store/db/sqltestsupport.h"
#include "store/persistence/tablesave.h"
#include "store/storetestsupport.h"
#include "store/tables/notifications.h"
#include "store/tables/tabledata.h"
#include "store/values/datetimevalues.h"
#include "store/values/typecodes.h"
#include "store/values/valueconversion.h"

namespace {

// One engine under test: the name gtest prints, the environment variable that holds its data
// source name, and the dialect name passed with the connection parameters and used when rows are
// read back.
struct EngineInfo {
  const char* name;
  const char* dsnVariable;
  const char* dialect;
};

// Each entry gives one instantiation of every TEST_P in this suite, so each test runs once against
// PostgreSQL and once against MariaDB.
const EngineInfo kEngines[] = {
    {"PostgreSQL", "KT_PGSQL_DSN", "PGSQL"},
    {"MariaDB", "KT_MYSQL_DSN", "MYSQL"},
};

// Lets gtest print the engine name for a failing parameter instead of the raw bytes of the struct.
void PrintTo(const EngineInfo& info, std::ostream* os) { *os << info.name; }

constexpr const char* kTable = "ktsave_assets";
constexpr const char* kConnection = "engine";
// A single quote, double quotes and a backslash, which break any SQL text built without proper
// quoting or escaping.
constexpr const char* kAwkward = "O'Brien \"q\" back\\slash";
// Split into two literals so that the letter e is not read as part of the preceding hex escape.
constexpr const char* kLatin1 = "Gr\xFC\xDF" "e caf\xE9";

// A row's values in a comparable form; dates and times show only the part their column stores.
std::string Serialized(const RowObject* row) {
  std::string text;
  int32_t n = 0;
  // Walks the columns in definition order, so n indexes the row's values and lengths arrays in
  // step with the column list.
  for (const VectorNode* node = GetTableDefnByName(kTable)->columns->first; node != nullptr;
       node = node->next, ++n) {
    if (row->values[n] == nullptr) {
      text += "NULL|";
      continue;
    }
    const uint8_t type = static_cast<const ColumnDefn*>(node->element)->dataType;
    if (type == VEL_SQL_DATE || type == VEL_SQL_DATETIME) {
      VelDateTime value;
      // The column's buffer is copied into a local VelDateTime before its fields are read.
      memcpy(&value, row->values[n], sizeof(value));
      char part[40];
      snprintf(part, sizeof(part), "%04d-%02d-%02d %02d:%02d:%02d|", value.date.year,
               value.date.month, value.date.day, value.time.hour, value.time.minute,
               value.time.second);
      // A DATE keeps only the first ten characters plus a new separator, so "1999-12-31 00:00:00|"
      // becomes "1999-12-31|" and any time part cannot cause a mismatch.
      text += type == VEL_SQL_DATE ? std::string(part, 10) + "|" : std::string(part);
      continue;
    }
    // Other types compare as length and raw bytes, for example "5:plain|", so a wrong length or a
    // changed byte shows as a difference.
    text += std::to_string(row->lengths[n]) + ":" +
            std::string(static_cast<const char*>(row->values[n]), row->lengths[n]) + "|";
  }
  return text;
}

class TableSaveEnginesTest : public ::testing::TestWithParam<EngineInfo> {
 protected:
  void SetUp() override {
    const char* dsn = std::getenv(GetParam().dsnVariable);
    // SetUp stops at the first failed assertion, so a missing environment fails the test before
    // any connection is tried.
    ASSERT_TRUE(dsn != nullptr && dsn[0] != '\0')
        << GetParam().dsnVariable
        << " is not set: start the engines with scripts/engines.sh start DIR and source "
           "DIR/engines.env";
    ASSERT_NE(nullptr, std::getenv("ODBCINI")) << "ODBCINI is not set";
    ASSERT_NE(nullptr, std::getenv("ODBCSYSINI")) << "ODBCSYSINI is not set";
    ASSERT_TRUE(InitDBProvider());
    InitSQLGenerators();
    InitTableDataVect();
    InitNotification();
    SetDSNMapValid(1, 0);
    ASSERT_TRUE(AddDataSource(CreateConnParamsEntry("s", 1, dsn, nullptr, nullptr, 0, kConnection,
                                                    0, nullptr, "ODBC", GetParam().dialect)));
    ASSERT_TRUE(AddDataSourceMapEntry(CreateDataSourceMapEntry(kTable, kConnection)));
    // The captured log is printed because the connection error itself is reported there.
    ASSERT_TRUE(EstablishDBConnections()) << "cannot connect to " << dsn << "\n" << log_.Text();
    ASSERT_TRUE(sqltest::DefineTable(kTable, {{"ID", VEL_SQL_INT},
                                              {"NAME", VEL_SQL_VARCHAR, 60},
                                              {"BORN", VEL_SQL_DATE},
                                              {"SEEN", VEL_SQL_DATETIME},
                                              {"SCORE", VEL_SQL_DOUBLE},
                                              {"BIG", VEL_SQL_BIGINT}},
                                     {"ID"}));
    // Drops any table left behind by an earlier run, so the create below starts from an empty
    // table.
    Sql(std::string("DROP TABLE IF EXISTS ") + kTable);
    ASSERT_TRUE(CreateTableInDB(kTable, kConnection)) << log_.Text();
    // Set only after the table exists in the database, so TearDown drops a table only when this
    // run created it.
    created_ = true;
    ASSERT_TRUE(CreateTable(kTable));
  }
  // Releases rows, notifications, connections, the pool, the parameters, the definitions, the
  // dialects and the providers, so the next parameter starts from a fresh state.
  void TearDown() override {
    if (created_) Sql(std::string("DROP TABLE ") + kTable);
    ResetTableDataVectForTesting();
    DeInitNotification();
    CloseAllDBConnections();
    ResetConnectionPoolForTesting();
    ResetConnParamsForTesting();
    FreeAllTableDefns();
    ResetSQLDialectsForTesting();
    ResetDBProvidersForTesting();
  }

  void Sql(const std::string& sql) {
    // Borrows a pooled connection by name and gives it back by the same name once the statement
    // has run; a failed ASSERT returns only from this helper.
    ConnectionHandle* handle = GetDBConnection(kConnection);
    ASSERT_NE(nullptr, handle);
    EXPECT_EQ(1, ExecuteUpdate(handle, sql.c_str())) << sql << "\n" << log_.Text();
    ReleaseDBConnection(kConnection);
  }
  // A new row from value texts (none: NULL) in the stored forms of the column types.
  static RowObject* Add(const std::vector<std::optional<std::string>>& texts) {
    const TableDefn* table = GetTableDefnByName(kTable);
    const int32_t count = table->columns->count;
    // calloc zeroes both arrays, so a column given no text keeps a null value and length 0; texts
    // needs one entry per column.
    void** values = static_cast<void**>(calloc(count, sizeof(void*)));
    int32_t* lengths = static_cast<int32_t*>(calloc(count, sizeof(int32_t)));
    int32_t n = 0;
    for (const VectorNode* node = table->columns->first; node != nullptr;
         node = node->next, ++n) {
      if (!texts[n]) continue;
      // The length is passed by pointer and the conversion may rewrite it; the value it leaves
      // behind is the one recorded for the column.
      int32_t length = static_cast<int32_t>(texts[n]->size());
      values[n] = ConvertToColumnValueFromString(
          texts[n]->c_str(), &length, static_cast<const ColumnDefn*>(node->element)->dataType);
      EXPECT_NE(nullptr, values[n]) << *texts[n];
      lengths[n] = length;
    }
    RowObject* row = CreateNewRowObject(values, lengths);
    EXPECT_TRUE(AddNewRow(kTable, row));
    return row;
  }
  // Follows the in-memory row list from firstRow in list order.
  static std::vector<RowObject*> Rows() {
    std::vector<RowObject*> rows;
    for (RowObject* row = GetTableDataByName(kTable)->firstRow; row != nullptr; row = row->next) {
      rows.push_back(row);
    }
    return rows;
  }
  static std::vector<std::string> MemoryRows() {
    std::vector<std::string> rows;
    for (const RowObject* row : Rows()) rows.push_back(Serialized(row));
    // Both sides are sorted so that the comparison does not depend on row order in memory or in
    // the query result.
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  std::vector<std::string> StoredRows() {
    std::vector<std::string> rows;
    ConnectionHandle* handle = GetDBConnection(kConnection);
    DBResultSet* result = ExecuteQuery(handle, (std::string("select * from ") + kTable).c_str());
    EXPECT_NE(nullptr, result) << log_.Text();
    while (result != nullptr && NextResultRow(result) != nullptr) {
      // Each result row is converted with the engine's dialect through the same path the store
      // uses, then serialized and freed with the table's column count.
      RowObject* row = ConvertResultSetToRowObject(result, GetParam().dialect, kTable);
      EXPECT_NE(nullptr, row) << log_.Text();
      if (row == nullptr) break;
      rows.push_back(Serialized(row));
      FreeRowObject(row, GetTableDefnByName(kTable)->columns->count);
    }
    FreeResultSet(result);
    ReleaseDBConnection(kConnection);
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  storetest::CapturedLog log_;
  bool created_ = false;
};

TEST_P(TableSaveEnginesTest, NewChangedAndDeletedRowsReadBackValueForValue) {
  // The first save inserts four new rows holding NULLs, quoting, LATIN1 text, a leap day, the
  // epoch, negative and 64-bit values.
  Add({"1", std::string(kAwkward), "1999-12-31", "2024-02-29 23:59:58", "1.5", "9000000000"});
  RowObject* changed = Add({"2", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                            std::nullopt});
  RowObject* deleted = Add({"3", std::string(kLatin1), "2000-01-01", "1970-01-01 00:00:00",
                            "-0.25", "-1"});
  Add({"4", "plain", "2024-06-30", "2024-06-30 12:00:00", "0", "0"});
  ASSERT_TRUE(SaveTable(kTable)) << log_.Text();
  EXPECT_EQ(MemoryRows(), StoredRows());

  // The changed row mixes LATIN1 letters, single quotes and a trailing backslash in one value.
  const std::string name = std::string(kLatin1) + " 'two' \\";
  ASSERT_TRUE(UpdateRowObject(kTable, changed, "NAME", name.c_str(),
                              static_cast<int32_t>(name.size())));
  const double score = -1234.5;
  // SCORE receives the raw bytes of a double, not its text.
  ASSERT_TRUE(UpdateRowObject(kTable, changed, "SCORE", &score, sizeof(score)));
  ASSERT_TRUE(DeleteRowObject(kTable, deleted));
  Add({"5", "new", "2024-01-31", std::nullopt, "2.75", "-9000000000"});
  ASSERT_TRUE(SaveTable(kTable)) << log_.Text();
  for (const RowObject* row : Rows()) EXPECT_EQ(ROW_IN_DATABASE, row->flags);
  // Four rows: the four first inserted, minus the deleted row 3, plus the new row 5.
  EXPECT_EQ(4u, StoredRows().size());
  EXPECT_EQ(MemoryRows(), StoredRows());

  // Had every INSERT lost its reply, the look-ups would find each row as it is in memory.
  for (RowObject* row : Rows()) {
    // Marks every stored row as new with an unknown insert outcome; the save must find each row
    // already present and must not insert it a second time.
    row->flags = ROW_NEW;
    row->insertOutcomeUnknown = 1;
  }
  // The row count and contents must stay as they are, and nothing may be logged as an error.
  EXPECT_TRUE(SaveTable(kTable)) << log_.Text();
  for (const RowObject* row : Rows()) {
    EXPECT_EQ(ROW_IN_DATABASE, row->flags);
    EXPECT_EQ(0, row->insertOutcomeUnknown);
  }
  EXPECT_EQ(MemoryRows(), StoredRows());
  EXPECT_FALSE(log_.HasErrors()) << log_.Text();
}

TEST_P(TableSaveEnginesTest, ARefusedInsertKeepsItsRowAndTheNextRowsAreSaved) {
  Add({"1", "first", std::nullopt, std::nullopt, std::nullopt, std::nullopt});
  ASSERT_TRUE(SaveTable(kTable));
  // Reuses key 1, so the primary key makes the database refuse this insert.
  RowObject* duplicate = Add({"1", "same key", std::nullopt, std::nullopt, std::nullopt,
                              std::nullopt});
  RowObject* next = Add({"2", "next", std::nullopt, std::nullopt, std::nullopt, std::nullopt});
  // The save reports failure, yet the refused row stays new with a known outcome, and the row
  // after it is still inserted.
  EXPECT_FALSE(SaveTable(kTable));
  EXPECT_EQ(ROW_NEW, duplicate->flags);
  EXPECT_EQ(0, duplicate->insertOutcomeUnknown);
  EXPECT_EQ(ROW_IN_DATABASE, next->flags);
  // Two rows remain stored: the first row 1 and row 2.
  EXPECT_EQ(2u, StoredRows().size());
  EXPECT_TRUE(log_.Has("[ERROR]", "Error in executing update query \n"));
}

// Creates the suite once for each entry of kEngines.
INSTANTIATE_TEST_SUITE_P(Engines, TableSaveEnginesTest, ::testing::ValuesIn(kEngines));

}  // namespace
