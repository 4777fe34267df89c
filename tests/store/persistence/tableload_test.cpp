// Loading tables from a SQLite database through the ODBC driver (each test with its own database
// file and ini files): whole tables, tables and views by query, unloading, reloading from the list
// file, and the connection each load takes and gives back.
#include "store/persistence/tableload.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/locklist.h"
#include "store/base/tesselroot.h"
#include "store/db/dbprovider.h"
#include "store/db/sqliteodbcdriver.h"
#include "store/db/sqltestsupport.h"
#include "store/dictionary/dictionaryreader.h"
#include "store/storetestsupport.h"
#include "store/tables/criteria.h"
#include "store/tables/notifications.h"
#include "store/tables/tabledata.h"
#include "store/values/datetimevalues.h"
#include "store/values/valueconversion.h"

namespace {

using sqltest::DefineTable;

// The connection that SetUp registers, and the one every helper uses unless a test names "other".
constexpr const char* kMain = "main";
// Passed as the second argument to SetDSNMapValid in SetUp, together with 0 as the first. With
// that setting, the tests load tables over kMain without any map entries.
constexpr uint8_t kSqliteIndex = 3;

// A fake clock that SetUp installs for the connection pool and resets to 1000000. ExpectGivenBack
// moves it past DB_CONNECTION_MAX_AGE to make the pool's handle count as aged.
uint32_t gv_clock = 1000000;
uint32_t TestClock() { return gv_clock; }

// The stored form of a text for a column type, as bytes.
std::string StoredOf(const std::string& text, uint8_t type) {
  int32_t length = static_cast<int32_t>(text.size());
  void* value = ConvertToColumnValueFromString(text.c_str(), &length, type);
  std::string bytes = value != nullptr ? std::string(static_cast<char*>(value), length) : "<none>";
  free(value);
  return bytes;
}

// The stored form of a DATE: its date part alone.
std::string DateOf(uint16_t year, uint8_t month, uint8_t day) {
  // The {} initialization leaves every time field zero. Only the date and hasDate are set, so the
  // bytes match what a load stores for a DATE column.
  VelDateTime value{};
  value.date = VelDate{year, month, day};
  value.hasDate = 1;
  return std::string(reinterpret_cast<const char*>(&value), sizeof(value));
}

// A row's values as stored bytes ("<absent>" for an absent value).
std::vector<std::string> ValuesOf(const RowObject* row, int32_t count) {
  std::vector<std::string> values;
  for (int32_t i = 0; i < count; ++i) {
    values.push_back(row->values[i] != nullptr
                         ? std::string(static_cast<char*>(row->values[i]), row->lengths[i])
                         : "<absent>");
  }
  return values;
}

// Returns the rows in the order of their next links, or an empty list when the table is not
// loaded.
std::vector<const RowObject*> RowsOf(const char* table) {
  std::vector<const RowObject*> rows;
  const TableData* data = GetTableDataByName(table);
  for (const RowObject* row = data != nullptr ? data->firstRow : nullptr; row != nullptr;
       row = row->next) {
    rows.push_back(row);
  }
  return rows;
}

class TableLoadTest : public ::testing::Test {
 protected:
  // A pid and serial stem gives each test its own DSNs. They point at two SQLite files in the
  // test's own directory, named in an odbc.ini that ODBCINI is set to. The clock is installed
  // before any connection opens. DefineTable only adds Users to the dictionary; FillUsers creates
  // it in the database.
  void SetUp() override {
    static int serial = 0;
    const std::string stem = "Load" + std::to_string(getpid()) + "_" + std::to_string(++serial);
    dsn_ = stem;
    otherDsn_ = stem + "b";
    kttest::WriteWholeFile(dir_.file("odbc.ini"),
                           "[" + dsn_ + "]\nDriver=SQLite3\nDatabase=" + dir_.file("main.db") +
                               "\nTimeout=60000\n[" + otherDsn_ + "]\nDriver=SQLite3\nDatabase=" +
                               dir_.file("other.db") + "\nTimeout=60000\n");
    sqlitetest::DriverDirectory();
    setenv("ODBCINI", dir_.file("odbc.ini").c_str(), 1);
    gv_clock = 1000000;
    SetDBConnectionClockForTesting(TestClock);
    ASSERT_TRUE(InitDBProvider());
    InitSQLGenerators();
    SetDSNMapValid(0, kSqliteIndex);
    InitTableDataVect();
    ASSERT_TRUE(AddDataSource(CreateConnParamsEntry("s", 1, dsn_.c_str(), nullptr, nullptr, 0,
                                                    kMain, 0, nullptr, "ODBC", "SQLITE")));
    ASSERT_TRUE(DefineTable("Users", {{"ID", VEL_SQL_INT},
                                      {"NAME", VEL_SQL_VARCHAR, 40},
                                      {"BORN", VEL_SQL_DATE}},
                            {"ID"}));
  }
  // Table data is reset first, while the definitions it was built from still exist. Connections
  // are closed before the pool and parameters are reset.
  void TearDown() override {
    ResetTableDataVectForTesting();
    ResetTesselRootForTesting();
    CloseAllDBConnections();
    ResetConnectionPoolForTesting();
    ResetConnParamsForTesting();
    FreeAllTableDefns();
    ResetSQLDialectsForTesting();
    ResetDBProvidersForTesting();
  }

  void OpenPool() { ASSERT_TRUE(EstablishDBConnections()) << log_.Text(); }

  // Static so that ExpectGivenBack-style helpers and lambdas can use it. The connection is taken
  // and given back around each statement.
  static void Sql(const std::string& sql, const char* connection = kMain) {
    ConnectionHandle* handle = GetDBConnection(connection);
    ASSERT_NE(nullptr, handle);
    EXPECT_EQ(1, ExecuteUpdate(handle, sql.c_str())) << sql;
    ReleaseDBConnection(connection);
  }

  // Users in the database: three rows, one with NULLs.
  void FillUsers() {
    // Row 2 tests a quote inside a value (stored as O'Neil) and a NULL date. Row 3 tests a NULL
    // text.
    Sql("create table Users (ID integer, NAME varchar(40), BORN date)");
    Sql("insert into Users values (1, 'Ann', '1990-04-01')");
    Sql("insert into Users values (2, 'O''Neil', NULL)");
    Sql("insert into Users values (3, NULL, '2001-12-31')");
  }

  // The calling thread holds no connection of the name: once the pool's handle has aged, the
  // next take opens a new one (a thread still holding it would get the old one back).
  static void ExpectGivenBack(const char* connection = kMain) {
    const ConnectionHandle* before = GetDBConnection(connection);
    ASSERT_NE(nullptr, before);
    ReleaseDBConnection(connection);
    gv_clock += DB_CONNECTION_MAX_AGE + 1;
    const ConnectionHandle* after = GetDBConnection(connection);
    ASSERT_NE(nullptr, after);
    EXPECT_EQ(gv_clock, after->openedAt) << "a hold was left behind";
    ReleaseDBConnection(connection);
  }

  storetest::CapturedLog log_;
  kttest::TempDir dir_;
  std::string dsn_;
  std::string otherDsn_;
};

TEST_F(TableLoadTest, LoadsAWholeTableValueForValue) {
  OpenPool();
  FillUsers();
  ASSERT_TRUE(LoadTable("Users")) << log_.Text();
  EXPECT_TRUE(log_.Has("[TRACE]", "\nLoading Table : Users\n"));
  const TableData* users = GetTableDataByName("Users");
  ASSERT_NE(nullptr, users);
  // A null loadedColumns marks a load that delivered every column.
  EXPECT_EQ(nullptr, users->loadedColumns) << "a whole table";
  const std::vector<const RowObject*> rows = RowsOf("Users");
  ASSERT_EQ(3u, rows.size());
  const std::vector<std::vector<std::string>> expected = {
      {StoredOf("1", VEL_SQL_INT), "Ann", DateOf(1990, 4, 1)},
      {StoredOf("2", VEL_SQL_INT), "O'Neil", "<absent>"},
      {StoredOf("3", VEL_SQL_INT), "<absent>", DateOf(2001, 12, 31)}};
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(expected[i], ValuesOf(rows[i], 3)) << "row " << i;
    // Rows read from the database carry ROW_IN_DATABASE and no other flag.
    EXPECT_EQ(ROW_IN_DATABASE, rows[i]->flags);
  }
  EXPECT_FALSE(log_.HasErrors()) << log_.Text();
  ExpectGivenBack();
}

// A listener told of the first loaded row unloads the table being loaded: the load must stop
// instead of appending the next rows to the freed table.
int UnloadUsersOnce(IMDSNotification*, const char*) {
  // The static flag makes only the first notification unload Users, so later calls do nothing. The
  // function returns 1 each time.
  static bool unloaded = false;
  if (!unloaded) {
    unloaded = true;
    UnLoadTable("Users");
  }
  return 1;
}

TEST_F(TableLoadTest, ATableUnloadedByAListenerStopsItsLoad) {
  OpenPool();
  FillUsers();
  InitNotification();
  static char users[] = "Users";
  // A null-terminated list of the tables the listener is told about. It is static, so it outlives
  // this test body.
  static char* tables[] = {users, nullptr};
  ASSERT_TRUE(AddNotificationListener(strdup("unloader"), 0, UnloadUsersOnce, 1, tables));
  EXPECT_FALSE(LoadTable("Users"));
  EXPECT_TRUE(log_.Has("[ERROR]", "Table Users was unloaded while it was being loaded\n"))
      << log_.Text();
  EXPECT_EQ(nullptr, GetTableDataByName("Users"));
  DeInitNotification();
  ExpectGivenBack();
}

TEST_F(TableLoadTest, LoadingTwiceFailsAtCreateTable) {
  OpenPool();
  FillUsers();
  ASSERT_TRUE(LoadTable("Users"));
  // "users" matches the loaded "Users", so the names compare without case. The second load fails
  // at CreateTable and leaves the first load alone.
  EXPECT_FALSE(LoadTable("users"));
  EXPECT_TRUE(log_.Has("[ERROR]", "CreateTable Failed \n"));
  EXPECT_EQ(3u, RowsOf("Users").size()) << "the loaded table stays as it was";
  ExpectGivenBack();
}

TEST_F(TableLoadTest, ColumnCountMismatchIsNotLoaded) {
  OpenPool();
  // Four columns in the database against three in the definition, which is the mismatch the load
  // refuses.
  Sql("create table Users (ID integer, NAME varchar(40), BORN date, EXTRA integer)");
  Sql("insert into Users values (1, 'Ann', NULL, 5)");
  EXPECT_FALSE(LoadTable("Users"));
  EXPECT_TRUE(log_.Has("[ERROR]", "\nLoadTable Failed for Users table as there is mismatch "
                                  "between table definition in datadictionary and actual table "
                                  "in database\n"));
  EXPECT_EQ(nullptr, GetTableDataByName("Users"));
  ExpectGivenBack();
}

TEST_F(TableLoadTest, MissingDefinitionOrDatabaseTableIsReported) {
  OpenPool();
  EXPECT_FALSE(LoadTable("Nowhere"));
  EXPECT_TRUE(log_.Has("[ERROR]", "Error in getting Table Definition for Nowhere\n"));
  // Both failures return false before any table data is made.
  EXPECT_FALSE(LoadTable("Users")) << "defined, but not in the database";
  EXPECT_TRUE(log_.Has("[ERROR]", "Error in executing select query for Users\n"));
  EXPECT_EQ(nullptr, GetTableDataByName("Users"));
  // A null name gives false.
  EXPECT_FALSE(LoadTable(nullptr));
  ExpectGivenBack();
}

TEST_F(TableLoadTest, WithoutAConnectionNothingIsLoaded) {
  // OpenPool was not called, so no connection exists and neither load makes a table.
  EXPECT_FALSE(LoadTable("Users")) << "no pool";
  EXPECT_FALSE(LoadTableByQuery("Users", "select * from Users"));
  EXPECT_EQ(nullptr, GetTableDataByName("Users"));
}

TEST_F(TableLoadTest, QueryLoadsDefinitionShapedRowsAndRecordsTheColumnsItDelivered) {
  OpenPool();
  FillUsers();
  // Lower-case names: engines answer in their own case, and columns are matched without it.
  ASSERT_TRUE(LoadTableByQuery("Users", "select born, id from Users where ID > 1 order by ID"))
      << log_.Text();
  EXPECT_TRUE(log_.Has("[TRACE]", "\t@@@@@ Inside LoadTableByQuery() @@@@@\n"));
  EXPECT_TRUE(log_.Has("[TRACE]", "\nLoading Table : Users\n"));
  EXPECT_TRUE(log_.Has("[TRACE]",
                       "\nSelect Query  : select born, id from Users where ID > 1 order by ID\n"));
  const TableData* users = GetTableDataByName("Users");
  ASSERT_NE(nullptr, users);
  ASSERT_EQ(3, users->columnCount);
  ASSERT_NE(nullptr, users->loadedColumns);
  // ID and BORN were delivered and NAME was not. NAME therefore stays absent in every row, even
  // where the database holds 'O''Neil'.
  EXPECT_EQ((std::vector<uint8_t>{1, 0, 1}),
            std::vector<uint8_t>(users->loadedColumns, users->loadedColumns + 3));
  const std::vector<const RowObject*> rows = RowsOf("Users");
  // Only IDs 2 and 3 pass "ID > 1". Row 2 has no BORN, and row 3 keeps 2001-12-31.
  ASSERT_EQ(2u, rows.size());
  EXPECT_EQ((std::vector<std::string>{StoredOf("2", VEL_SQL_INT), "<absent>", "<absent>"}),
            ValuesOf(rows[0], 3));
  EXPECT_EQ((std::vector<std::string>{StoredOf("3", VEL_SQL_INT), "<absent>",
                                      DateOf(2001, 12, 31)}),
            ValuesOf(rows[1], 3));
  ExpectGivenBack();
}

TEST_F(TableLoadTest, QueryOfEveryColumnLoadsAWholeTable) {
  OpenPool();
  FillUsers();
  ASSERT_TRUE(LoadTableByQuery("Users", "select * from Users where ID = 1"));
  const TableData* users = GetTableDataByName("Users");
  ASSERT_NE(nullptr, users);
  // A query that delivers every column is recorded like a whole-table load.
  EXPECT_EQ(nullptr, users->loadedColumns);
  EXPECT_EQ(1u, RowsOf("Users").size());
}

TEST_F(TableLoadTest, FailingQueryLeavesAnEmptyTableButAnswersFalse) {
  OpenPool();
  FillUsers();
  EXPECT_FALSE(LoadTableByQuery("Users", "select nothing from Nowhere"));
  EXPECT_TRUE(log_.Has("[ERROR]", "Error in executing select query \n"));
  const TableData* users = GetTableDataByName("Users");
  // The table is created before the query runs, so a failed query still leaves an empty table.
  // That table then makes the next load fail at CreateTable.
  ASSERT_NE(nullptr, users) << "the empty table is made";
  EXPECT_EQ(nullptr, users->firstRow);
  EXPECT_FALSE(LoadTableByQuery("Users", "select * from Users"));
  EXPECT_TRUE(log_.Has("[ERROR]", "CreateTable Failed \n"));
  ExpectGivenBack();
}

TEST_F(TableLoadTest, ViewByQueryHoldsTheTableShapedRows) {
  OpenPool();
  FillUsers();
  ASSERT_TRUE(LoadViewByQuery("YoungUsers", "Users", "select ID, BORN from Users where ID >= 2"))
      << log_.Text();
  EXPECT_TRUE(log_.Has("[TRACE]", "@@@ Inside LoadViewByQuery @@@\n"));
  EXPECT_TRUE(log_.Has("[TRACE]", "\nLoading View Data : YoungUsers\n"));
  // The traced column header includes NAME, although the query selected only ID and BORN.
  EXPECT_TRUE(log_.Has("[TRACE]", "NAME\t"));
  const TableData* view = GetTableDataByName("YoungUsers");
  ASSERT_NE(nullptr, view);
  EXPECT_EQ(TABLE_DATA_CUSTOM_VIEW, view->kind);
  ASSERT_NE(nullptr, view->viewDefn);
  ASSERT_EQ(1, view->viewDefn->tableCount);
  EXPECT_STREQ("Users", view->viewDefn->tableNames[0]);
  // The view takes the shape of its base table: all three Users columns, with NAME absent in the
  // rows.
  EXPECT_EQ(3, view->viewDefn->columns->count);
  const std::vector<const RowObject*> rows = RowsOf("YoungUsers");
  ASSERT_EQ(2u, rows.size());
  EXPECT_EQ((std::vector<std::string>{StoredOf("3", VEL_SQL_INT), "<absent>",
                                      DateOf(2001, 12, 31)}),
            ValuesOf(rows[1], 3));
  // The view holds its own rows under its own name, and Users stays unloaded.
  EXPECT_EQ(nullptr, GetTableDataByName("Users")) << "the table itself is not loaded";
  ExpectGivenBack();
}

TEST_F(TableLoadTest, ViewWithFailingQueryIsEmptyAndFalse) {
  OpenPool();
  EXPECT_FALSE(LoadViewByQuery("Broken", "Users", "select * from Nowhere"));
  EXPECT_TRUE(log_.Has("[ERROR]", "Error in executing select query \n"));
  const TableData* view = GetTableDataByName("Broken");
  ASSERT_NE(nullptr, view);
  EXPECT_EQ(nullptr, view->firstRow);
  // The empty view from the failed first call already exists, so the same name is refused.
  EXPECT_FALSE(LoadViewByQuery("Broken", "Users", "select * from Nowhere")) << "made already";
  // An undefined base table gives false without making the view.
  EXPECT_FALSE(LoadViewByQuery("Other", "Nowhere", "select 1"));
  EXPECT_EQ(nullptr, GetTableDataByName("Other"));
  ExpectGivenBack();
}

// Registers a second connection, "other", on its own database file, with a Users table of one row,
// ID 9. Once the map is turned on and Users is mapped to "other", the load must read that row and
// not the three rows in main.db.
TEST_F(TableLoadTest, DataSourceMapChoosesTheTablesConnection) {
  ASSERT_TRUE(AddDataSource(CreateConnParamsEntry("s", 1, otherDsn_.c_str(), nullptr, nullptr, 0,
                                                  "other", 0, nullptr, "ODBC", "SQLITE")));
  OpenPool();
  FillUsers();
  Sql("create table Users (ID integer, NAME varchar(40), BORN date)", "other");
  Sql("insert into Users values (9, 'Far', NULL)", "other");
  ASSERT_TRUE(AddDataSourceMapEntry(CreateDataSourceMapEntry("Users", "other")));
  SetDSNMapValid(1, 0);
  ASSERT_TRUE(LoadTable("Users")) << log_.Text();
  const std::vector<const RowObject*> rows = RowsOf("Users");
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ(StoredOf("9", VEL_SQL_INT), ValuesOf(rows[0], 3)[0]);
  ExpectGivenBack("other");

  ASSERT_TRUE(DefineTable("Unmapped", {{"ID", VEL_SQL_INT}}));
  // With the map on, a table that has no entry, or whose entry names an unknown connection, is not
  // loaded.
  EXPECT_FALSE(LoadTable("Unmapped")) << "no map entry";
  ASSERT_TRUE(AddDataSourceMapEntry(CreateDataSourceMapEntry("Unmapped", "gone")));
  EXPECT_FALSE(LoadTable("Unmapped")) << "no such connection";
  EXPECT_EQ(nullptr, GetTableDataByName("Unmapped"));
}

TEST_F(TableLoadTest, UnloadingFreesTablesAndForgetsThem) {
  OpenPool();
  FillUsers();
  ASSERT_TRUE(DefineTable("Other", {{"ID", VEL_SQL_INT}}));
  Sql("create table Other (ID integer)");
  ASSERT_TRUE(LoadTableByQuery("Users", "select ID from Users"));
  ASSERT_TRUE(LoadTable("Other"));
  ASSERT_TRUE(LoadViewByQuery("View", "Users", "select * from Users"));
  // The name matches without case. A second unload of the same table returns false.
  EXPECT_TRUE(UnLoadTable("USERS"));
  EXPECT_TRUE(log_.Has("[TRACE]", "\t@@@@@ UnLoadTable() @@@@@\n"));
  EXPECT_EQ(nullptr, GetTableDataByName("Users"));
  EXPECT_FALSE(UnLoadTable("Users"));
  ASSERT_TRUE(LoadTable("Users")) << "loads again once unloaded";
  // UnLoadAllTable returns 1 and leaves the table list empty, with count 0 and no first node.
  EXPECT_EQ(1, UnLoadAllTable());
  EXPECT_TRUE(log_.Has("[TRACE]", "@@@ Inside UnLoadAllTable @@@\n"));
  EXPECT_EQ(0, gv_tableDataVect.count);
  EXPECT_EQ(nullptr, gv_tableDataVect.first);
}

// A save walks a table under gv_tableStoreLock; unloading waits for it.
TEST_F(TableLoadTest, UnloadingWaitsForTheTableStoreLock) {
  // The guard holds gv_tableStoreLock as a save would, and the unloader thread blocks on it. After
  // 200 ms the table must still be there. When the guard's scope ends the lock is released, the
  // unload finishes, and join waits for it.
  OpenPool();
  FillUsers();
  ASSERT_TRUE(LoadTable("Users"));
  std::atomic<bool> unloaded{false};
  std::thread unloader;
  {
    LockListGuard saving(&gv_tableStoreLock);
    unloader = std::thread([&] {
      UnLoadTable("Users");
      unloaded = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(unloaded.load());
    EXPECT_NE(nullptr, GetTableDataByName("Users")) << "still there while the lock is held";
  }
  unloader.join();
  EXPECT_TRUE(unloaded.load());
  EXPECT_EQ(nullptr, GetTableDataByName("Users"));
}

// A current directory whose "../data" holds nothing, and the list under the store's root.
class LoadListTest : public TableLoadTest {
 protected:
  // The test runs from elsewhere_/run, whose "../data" does not exist, so ReadListFile falls
  // through to root_/data, where WriteList puts loadtablelist.txt.
  void SetUp() override {
    TableLoadTest::SetUp();
    char here[PATH_MAX];
    ASSERT_NE(nullptr, getcwd(here, sizeof(here)));
    previous_ = here;
    ASSERT_EQ(0, mkdir(root_.file("data").c_str(), 0700));
    ASSERT_EQ(0, mkdir(elsewhere_.file("run").c_str(), 0700));
    ASSERT_EQ(0, chdir(elsewhere_.file("run").c_str()));
    SetTesselRoot(root_.path().c_str());
  }
  void TearDown() override {
    // The test returns to the saved directory before the base TearDown resets the root and the
    // connections.
    ASSERT_EQ(0, chdir(previous_.c_str()));
    TableLoadTest::TearDown();
  }
  void WriteList(const std::string& text) {
    kttest::WriteWholeFile(root_.file("data/loadtablelist.txt"), text);
  }

  kttest::TempDir root_;
  kttest::TempDir elsewhere_;
  std::string previous_;
};

TEST_F(LoadListTest, LoadsTheSampleTablesAsTheListSays) {
  // Drops the Users definition from SetUp, so that only the sample dictionary's tables are
  // defined.
  FreeAllTableDefns();
  ASSERT_TRUE(LoadDataDictFiles(KT_SAMPLE_DATA_DIR)) << KT_SAMPLE_DATA_DIR;
  OpenPool();
  ASSERT_TRUE(CreateAllTables()) << log_.Text();
  Sql("insert into Sites values (1, 'Berlin', 'DE', '2024-02-03 04:05:06')");
  Sql("insert into Sites values (2, 'Lyon', 'FR', NULL)");
  Sql("insert into Devices (DEVICE_ID, SITE_ID, HOST_NAME, RAM_MB) values (10, 1, 'a', 512)");
  Sql("insert into Devices (DEVICE_ID, SITE_ID, HOST_NAME, RAM_MB) values (11, 2, 'b', 8192)");
  Sql("insert into Packages (PACKAGE_ID, NAME, VERSION) values (5, 'editor', '1.0')");
  Sql("alter table Deployments add column EXTRA integer");
  // The 300 blanks make the query longer than a fixed line buffer would hold, so it is only found
  // whole in the trace if the list is read without splitting lines.
  const std::string longQuery = "select DEVICE_ID, SITE_ID, HOST_NAME from Devices where " +
                                std::string(300, ' ') + "RAM_MB > 1000";
  // Traced through the list. Sites is bare, so it loads whole and unannounced. The Devices rest
  // contains "select", so it loads by query. Packages' remark loads it whole. The blank line is
  // skipped. Nowhere has no definition. Deployments' "Select" is no query, so it loads whole and
  // fails on the EXTRA column. DeploymentLogs, the last line without a newline, still loads.
  WriteList("Sites\r\n"
            "Devices " + longQuery + "\r\n"
            "Packages everything\n"
            "\n"
            "Nowhere\n"
            "Deployments Select * from Deployments\n"
            "DeploymentLogs");
  ASSERT_TRUE(LoadAllTables());
  EXPECT_TRUE(log_.Has("[TRACE]", "\t@@@@@ Inside LoadAllTables() @@@@@\n"));
  EXPECT_TRUE(log_.Has("[DEBUG]", "Opening " + root_.path() + "/data/loadtablelist.txt\n"));
  EXPECT_TRUE(log_.Has("[TRACE]", "LOADTABLE_QUERY : " + longQuery + "\n"));
  EXPECT_TRUE(log_.Has("[TRACE]", "LOADTABLE : Packages\n"));
  EXPECT_TRUE(log_.Has("[TRACE]", "LOADTABLE : Deployments\n"));
  EXPECT_FALSE(log_.Has("[TRACE]", "LOADTABLE : Sites\n")) << "a bare name is not announced";

  EXPECT_EQ(2u, RowsOf("Sites").size());
  const std::vector<const RowObject*> devices = RowsOf("Devices");
  // Only device 11 has RAM_MB above 1000.
  ASSERT_EQ(1u, devices.size()) << log_.Text();
  const TableData* deviceTable = GetTableDataByName("Devices");
  ASSERT_NE(nullptr, deviceTable->loadedColumns);
  EXPECT_EQ(1, deviceTable->loadedColumns[0]);
  EXPECT_EQ(1, deviceTable->loadedColumns[2]);
  int32_t delivered = 0;
  for (int32_t i = 0; i < deviceTable->columnCount; ++i) delivered += deviceTable->loadedColumns[i];
  // The query named three columns, so exactly three entries of loadedColumns are set.
  EXPECT_EQ(3, delivered);
  EXPECT_EQ(1u, RowsOf("Packages").size());
  EXPECT_TRUE(log_.Has("[ERROR]", "Error in getting Table Definition for Nowhere\n"));
  EXPECT_EQ(nullptr, GetTableDataByName("Deployments")) << "one column more in the database";
  EXPECT_TRUE(log_.Has("[ERROR]", "\nLoadTable Failed for Deployments table as there is "
                                  "mismatch between table definition in datadictionary and "
                                  "actual table in database\n"));
  ASSERT_NE(nullptr, GetTableDataByName("DeploymentLogs")) << "the list went on";
  ExpectGivenBack();
}

TEST_F(LoadListTest, WithoutAListNothingIsLoaded) {
  EXPECT_FALSE(LoadAllTables());
  // Neither the relative folder nor the root holds a list, so nothing loads.
  EXPECT_TRUE(log_.Has("[ERROR]", "Cannot open LoadTableList Entry File.\n"));
  EXPECT_FALSE(LoadAllTablesFromFile(root_.file("none.txt").c_str()));
}

TEST_F(LoadListTest, LoadsFromAGivenFileOnly) {
  OpenPool();
  FillUsers();
  WriteList("Nothing\n");
  kttest::WriteWholeFile(root_.file("mine.txt"), "Users select ID from Users\n");
  // Only the given file is read. The root's list, which names Nothing, is not touched, as the
  // absent error line shows.
  ASSERT_TRUE(LoadAllTablesFromFile(root_.file("mine.txt").c_str()));
  EXPECT_EQ(3u, RowsOf("Users").size());
  EXPECT_FALSE(log_.Has("[ERROR]", "Error in getting Table Definition for Nothing\n"));
}

TEST_F(LoadListTest, ReloadReadsTheDatabaseAgain) {
  OpenPool();
  FillUsers();
  WriteList("Users\n");
  ASSERT_TRUE(LoadAllTables());
  ASSERT_TRUE(LoadViewByQuery("View", "Users", "select * from Users"));
  Sql("delete from Users where ID = 1");
  // Reloading unloads everything, the view included, and then loads the list again, so Users
  // reflects the deleted row: 2 rows and 1 table.
  ASSERT_TRUE(ReloadTableData());
  EXPECT_TRUE(log_.Has("[TRACE]", "\t@@@@@ Inside ReloadTableData() @@@@@\n"));
  EXPECT_EQ(2u, RowsOf("Users").size());
  EXPECT_EQ(nullptr, GetTableDataByName("View")) << "everything was unloaded";
  EXPECT_EQ(1, gv_tableDataVect.count);
}

}  // namespace
