// Stored query definitions on the real engines that scripts/engines.sh starts (SQLite, PostgreSQL
// and MariaDB through their ODBC drivers): the fourteen definition tables and two sample tables
// are created from the sample dictionary's generated CREATE TABLE texts, a stored query with a
// join, a COUNT column, a criteria of three leaves, a group-by and a descending sort is read back
// with BuildStoredSelectQuery, and its generated SELECT runs and returns the expected rows. Every
// test needs the engine environment (source DIR/engines.env) and fails without it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "common/mempool.h"
#include "store/db/dbprovider.h"
#include "store/dictionary/dictionaryreader.h"
#include "store/persistence/storedqueries.h"
#include "store/storetestsupport.h"
#include "store/values/valueconversion.h"

namespace {

// One engine under test: the name gtest shows for it, the environment variable that holds its DSN,
// and the dialect name passed to CreateConnParamsEntry so that the SQL generators use that
// engine's syntax.
struct EngineInfo {
  const char* name;
  const char* dsnVariable;
  const char* dialect;
};

// Lets gtest print a parameter as its engine name, which keeps failure messages readable.
void PrintTo(const EngineInfo& info, std::ostream* os) { *os << info.name; }

const EngineInfo kEngines[] = {
    {"SQLite", "KT_SQLITE_DSN", "SQLITE"},
    {"PostgreSQL", "KT_PGSQL_DSN", "PGSQL"},
    {"MariaDB", "KT_MYSQL_DSN", "MYSQL"},
};

// The only connection in this suite: SetUp maps every table to it, and each statement takes it
// with GetDBConnection and gives it back with ReleaseDBConnection.
constexpr const char* kConnection = "engine";
// The sample tables the stored query reads, renamed so that no other program meets them.
constexpr const char* kSites = "sq_Sites";
constexpr const char* kDevices = "sq_Devices";

// The tables BuildStoredSelectQuery reads a stored query from. Tables() puts them after the two
// sample tables, and DropTables walks that list backwards.
const char* const kDefinitionTables[] = {
    "QueryDetails", "QueryvsColumns", "ColumnDetails",   "QueryvsTables", "TableDetails",
    "QueryvsJoins", "JoinDetails",    "QueryvsGB",       "GroupByDetails", "QueryvsSort",
    "SortDetails",  "QueryvsCriteria", "BooleanExp",     "RelationalExp"};

class StoredQueriesEnginesTest : public ::testing::TestWithParam<EngineInfo> {
 protected:
  // The order is needed. The memory pool and the provider come first. The dictionary is loaded and
  // renamed before the map entries and the CREATE TABLE texts, because both use the renamed names.
  // Connections exist before anything runs. DropTables runs first because the engines keep tables
  // between runs, so a run that failed earlier may have left its tables behind.
  void SetUp() override {
    const char* dsn = std::getenv(GetParam().dsnVariable);
    // An ASSERT here is a fatal failure, so a missing engine environment fails the test instead of
    // skipping it.
    ASSERT_TRUE(dsn != nullptr && dsn[0] != '\0')
        << GetParam().dsnVariable
        << " is not set: start the engines with scripts/engines.sh start DIR and source "
           "DIR/engines.env";
    ASSERT_NE(nullptr, std::getenv("ODBCINI")) << "ODBCINI is not set";
    ASSERT_NE(nullptr, std::getenv("ODBCSYSINI")) << "ODBCSYSINI is not set";
    ASSERT_EQ(1, InitializeMemPool());
    ASSERT_TRUE(InitDBProvider());
    InitSQLGenerators();
    // With the first argument 1, table-to-connection lookups go through the map entries added
    // below. A table with no entry gets no connection.
    SetDSNMapValid(1, 0);
    ASSERT_TRUE(LoadDataDictFiles(KT_SAMPLE_DATA_DIR)) << log_.Text();
    // This must come before the map entries and GenerateCreateTableQuery, which both read the
    // names from gv_tableDefnVect.
    RenameSampleTables();
    ASSERT_TRUE(AddDataSource(CreateConnParamsEntry("s", 1, dsn, nullptr, nullptr, 0, kConnection,
                                                    0, nullptr, "ODBC", GetParam().dialect)));
    for (const std::string& table : Tables()) {
      ASSERT_TRUE(AddDataSourceMapEntry(CreateDataSourceMapEntry(table.c_str(), kConnection)));
    }
    // The captured log is added to the message because the driver's own reason for a failed
    // connection shows up there.
    ASSERT_TRUE(EstablishDBConnections()) << "cannot connect to " << dsn << "\n" << log_.Text();
    DropTables();
    for (const std::string& table : Tables()) {
      // The generated text is freed with free once it has run, whether or not it succeeded.
      char* sql = GenerateCreateTableQuery(table.c_str());
      ASSERT_NE(nullptr, sql) << table << "\n" << log_.Text();
      // This is set before the statement runs, so TearDown also drops tables when a CREATE fails
      // partway through the list.
      created_ = true;
      const bool ran = Sql(sql);
      free(sql);
      ASSERT_TRUE(ran) << table;
    }
  }
  // TearDown undoes SetUp in reverse. Tables are dropped while the connections are still open.
  // Then the connections, pool, parameters, definitions, dialects and providers are reset, and the
  // memory pool goes last.
  void TearDown() override {
    if (created_) DropTables();
    CloseAllDBConnections();
    ResetConnectionPoolForTesting();
    ResetConnParamsForTesting();
    FreeAllTableDefns();
    ResetSQLDialectsForTesting();
    ResetDBProvidersForTesting();
    DeInitializeMemPool();
  }

  // Sites before Devices, which refers to it; then the definition tables.
  static std::vector<std::string> Tables() {
    std::vector<std::string> tables = {kSites, kDevices};
    tables.insert(tables.end(), std::begin(kDefinitionTables), std::end(kDefinitionTables));
    return tables;
  }

  // Prefixes "sq_" to the Sites and Devices definitions and points every foreign key of Devices at
  // sq_Sites. Without that, the generated CREATE TABLE for sq_Devices would still reference the
  // old Sites.
  static void RenameSampleTables() {
    for (VectorNode* node = gv_tableDefnVect.first; node != nullptr; node = node->next) {
      TableDefn* table = static_cast<TableDefn*>(node->element);
      // This is a copy taken before the rename, so the Devices check below still matches after
      // table->name has changed.
      const std::string name = table->name;
      if (name == "Sites" || name == "Devices") {
        free(table->name);
        table->name = strdup(("sq_" + name).c_str());
      }
      if (name != "Devices" || table->constraints == nullptr) continue;
      for (VectorNode* key = table->constraints->foreignKeys->first; key != nullptr;
           key = key->next) {
        ForeignKeyDefn* foreignKey = static_cast<ForeignKeyDefn*>(key->element);
        free(foreignKey->referenceTableName);
        foreignKey->referenceTableName = strdup(kSites);
      }
    }
  }

  // Reverse order drops the definition tables first, then sq_Devices, then sq_Sites, so a
  // referencing table is always dropped before the table it refers to.
  void DropTables() {
    std::vector<std::string> tables = Tables();
    for (auto it = tables.rbegin(); it != tables.rend(); ++it) {
      ConnectionHandle* handle = GetDBConnection(kConnection);
      ASSERT_NE(nullptr, handle);
      // The result is ignored on purpose: a table that is absent counts as dropped.
      ExecuteUpdate(handle, ("DROP TABLE IF EXISTS " + *it).c_str());  // absent is fine
      ReleaseDBConnection(kConnection);
    }
  }

  // Returns true only when ExecuteUpdate reports 1. Any other result also records a nonfatal
  // failure that shows the statement and the log. A missing handle returns false without recording
  // one.
  bool Sql(const std::string& sql) {
    ConnectionHandle* handle = GetDBConnection(kConnection);
    if (handle == nullptr) return false;
    const int result = ExecuteUpdate(handle, sql.c_str());
    ReleaseDBConnection(kConnection);
    EXPECT_EQ(1, result) << sql << "\n" << log_.Text();
    return result == 1;
  }

  // Each row is the text inside VALUES (...). The table argument may also carry a column list, as
  // StoreSamples passes for sq_Devices.
  void Insert(const char* table, const std::vector<std::string>& rows) {
    for (const std::string& row : rows) {
      ASSERT_TRUE(Sql(std::string("INSERT INTO ") + table + " VALUES (" + row + ")"));
    }
  }

  // Stored query 1: per site, the number of Linux or Windows devices with at least 2048 MB,
  // sites by name descending.
  void StoreQuery() {
    // Every Queryvs* row links query 1 to detail row 1 or 2. The detail tables then say what the
    // query selects, joins, groups, sorts and filters.
    Insert("QueryDetails", {"1"});
    Insert("QueryvsColumns", {"1, 1", "1, 2"});
    // Column 1 is s.NAME shown as "site" with no aggregate. Column 2 wraps d.DEVICE_ID in COUNT,
    // which gives "COUNT(d.DEVICE_ID)" in the expected SELECT.
    Insert("ColumnDetails", {"1, 'NAME', 'site', 'sq_Sites', 's', NULL",
                             "2, 'DEVICE_ID', 'devices', 'sq_Devices', 'd', 'COUNT'"});
    Insert("QueryvsJoins", {"1, 1"});
    // Becomes "sq_Devices as d inner join sq_Sites as s on d.SITE_ID = s.SITE_ID".
    Insert("JoinDetails",
           {"1, 'sq_Devices', 'd', 'sq_Sites', 's', 'SITE_ID', 'SITE_ID', 'INNER_JOIN'"});
    Insert("QueryvsGB", {"1, 1"});
    Insert("GroupByDetails", {"1, 's', 'NAME'"});
    Insert("QueryvsSort", {"1, 1"});
    // The final 0 is the direction: the test expects sort->ascending to be 0 and the SQL to end in
    // "desc".
    Insert("SortDetails", {"1, 's', 'NAME', 0"});
    Insert("QueryvsCriteria", {"1, 1"});
    // A criteria tree. Node 1 is node 2 AND leaf 3, and node 2 is leaf 4 OR leaf 5. That gives
    // "(OS_FAMILY = 'LINUX' OR OS_FAMILY = 'WINDOWS') AND RAM_MB >= '2048'".
    Insert("BooleanExp", {"1, 2, 3, 'AND'", "2, 4, 5, 'OR'"});
    Insert("RelationalExp", {"3, 'RAM_MB', '2048', '>='", "4, 'OS_FAMILY', 'LINUX', '='",
                             "5, 'OS_FAMILY', 'WINDOWS', '='"});
  }

  void StoreSamples() {
    // Traced against the criteria. Alpha keeps devices 10 (LINUX, 4096) and 11 (WINDOWS, 8192) but
    // not 12 (1024), so its count is 2. Beta keeps only 21 (LINUX, 2048, which passes >=), so its
    // count is 1. Gamma's only device is 512, so Gamma has no group. Sorting by name descending
    // gives Beta, Alpha.
    Insert(kSites, {"1, 'Alpha', 'DE', NULL", "2, 'Beta', 'FR', NULL", "3, 'Gamma', 'US', NULL"});
    // With this column list, only the named columns get values; any other column of the table
    // takes its default.
    const std::string columns = std::string(kDevices) + " (DEVICE_ID, SITE_ID, HOST_NAME, " +
                                "OS_FAMILY, RAM_MB)";
    Insert(columns.c_str(), {"10, 1, 'a1', 'LINUX', 4096", "11, 1, 'a2', 'WINDOWS', 8192",
                             "12, 1, 'a3', 'LINUX', 1024", "20, 2, 'b1', 'MACOS', 8192",
                             "21, 2, 'b2', 'LINUX', 2048", "30, 3, 'g1', 'WINDOWS', 512"});
  }

  // Every row of the result, each value as text ("<null>" for NULL).
  static std::vector<std::vector<std::string>> Rows(DBResultSet* result) {
    std::vector<std::vector<std::string>> rows;
    for (const ResultRow* row = result->rows; row != nullptr; row = row->next) {
      std::vector<std::string> texts;
      int32_t i = 0;
      for (const ResultValue* value = row->values; value != nullptr; value = value->next, ++i) {
        const ResultColumn& column = result->columns[i];
        // A nonzero deliveredType is used in place of the declared type, so each value is
        // converted in the form the engine delivered it.
        const uint8_t type = column.deliveredType != 0 ? column.deliveredType : column.type;
        if (value->data == nullptr) {
          texts.push_back("<null>");
          continue;
        }
        // The converted text is freed here. A null result is kept as "<unreadable>" so that the
        // row still has one entry per column.
        char* text = ConvertToStringFromColumnValue(value->data, type);
        texts.push_back(text != nullptr ? text : "<unreadable>");
        free(text);
      }
      rows.push_back(texts);
    }
    return rows;
  }

  // Captures the log so tests can check for given lines and add the full text to failure messages.
  storetest::CapturedLog log_;
  // True once SetUp may have created tables, so TearDown drops them only then.
  bool created_ = false;
};

TEST_P(StoredQueriesEnginesTest, AStoredQueryIsReadBackAndRunsWithItsFilterGroupsAndOrder) {
  StoreSamples();
  StoreQuery();
  // Reads stored query 1 back from the fourteen tables into a SelectQuery. The SelectQuery is
  // freed right after the SQL is generated from it.
  SelectQuery* query = BuildStoredSelectQuery(1);
  ASSERT_NE(nullptr, query) << log_.Text();
  EXPECT_EQ(2, query->columns.count);
  EXPECT_EQ(1, query->joins.count);
  ASSERT_NE(nullptr, query->sort);
  EXPECT_EQ(0, query->sort->ascending);
  char* sql = GenerateSelectQuery(query);
  FreeSelectQuery(query);
  ASSERT_NE(nullptr, sql) << log_.Text();
  // The text is copied before sql is freed, because it is still used for the comparison and to run
  // the query.
  const std::string text = sql;
  free(sql);
  // The same text in the three dialects.
  EXPECT_EQ("select s.NAME as site , COUNT(d.DEVICE_ID) \nfrom  sq_Devices as d  inner join  "
            "sq_Sites as s  on d.SITE_ID = s.SITE_ID where (OS_FAMILY =  'LINUX'  OR OS_FAMILY "
            "=  'WINDOWS' ) AND RAM_MB >=  '2048' group by s.NAME\norder by s.NAME  desc ",
            text);

  ConnectionHandle* handle = GetDBConnection(kConnection);
  ASSERT_NE(nullptr, handle);
  DBResultSet* result = ExecuteQuery(handle, text.c_str());
  ReleaseDBConnection(kConnection);
  ASSERT_NE(nullptr, result) << log_.Text();
  // Beta with 1 and Alpha with 2, as traced in StoreSamples. The COUNT value is compared as text
  // after conversion in Rows.
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"Beta", "1"}, {"Alpha", "2"}}),
            Rows(result));
  FreeResultSet(result);
}

TEST_P(StoredQueriesEnginesTest, CriteriaPrintAndBrokenCriteriaFailOnTheEngine) {
  StoreQuery();
  // PrintQueryCriteria logs the tree at DEBUG with no spaces: left side, operator, right side,
  // with leaves shown as column, operator and value.
  EXPECT_TRUE(PrintQueryCriteria(1, nullptr));
  EXPECT_TRUE(log_.Has("[DEBUG]", "\nOS_FAMILY=LINUXOROS_FAMILY=WINDOWSANDRAM_MB>=2048\n"))
      << log_.Text();

  // The OR node now refers back to the root: the query is refused, not run unfiltered.
  ASSERT_TRUE(Sql("UPDATE BooleanExp SET REXPRESSION = 1 WHERE B_ID = 2"));
  // Node 2 now refers back to node 1. The build reports "Invalid ID" and returns null instead of a
  // query.
  EXPECT_EQ(nullptr, BuildStoredSelectQuery(1));
  EXPECT_TRUE(log_.Has("[DEBUG]", "\nInvalid ID\n"));
  EXPECT_TRUE(log_.Has("[ERROR]", "Stored query 1 cannot be built\n"));
  // No QueryDetails row has id 2, so there is nothing to build.
  EXPECT_EQ(nullptr, BuildStoredSelectQuery(2));
  EXPECT_TRUE(log_.Has("[ERROR]", "Stored query 2 is not in QueryDetails\n"));
}

// The lambda names each instance after its engine, so a failure shows as, for example,
// Engines/StoredQueriesEnginesTest.X/MariaDB.
INSTANTIATE_TEST_SUITE_P(Engines, StoredQueriesEnginesTest, ::testing::ValuesIn(kEngines),
                         [](const ::testing::TestParamInfo<EngineInfo>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
