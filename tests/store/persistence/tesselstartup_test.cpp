// Start-up and shut-down of the whole store on a copy of the sample data directory over SQLite
// (through its ODBC driver): a new database gets its tables and default data once, a restart in
// the same process reloads without saving again, tables added to the dictionary later are
// created, a connection-string data source writes in its own dialect, every stopping step leaves
// a store that DeInitTessel releases whole, and the stored-query entry points.
#include "store/persistence/tesselstartup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "agent/logging/logwriter.h"
#include "common/mempool.h"
#include "common/stringutils.h"
#include "store/base/tesselroot.h"
#include "store/db/connectionpool.h"
#include "store/db/connparams.h"
#include "store/db/dbstatements.h"
#include "store/db/dialectregistry.h"
#include "store/db/providerregistry.h"
#include "store/db/sqliteodbcdriver.h"
#include "store/dictionary/dictionarymodel.h"
#include "store/persistence/personalities.h"
#include "store/persistence/tablesave.h"
#include "store/storetestsupport.h"
#include "store/tables/tableregistry.h"
#include "store/values/storedintegers.h"

namespace {

namespace fs = std::filesystem;
using kttest::AsLogged;
using kttest::ReadWholeFile;
using kttest::WriteWholeFile;

// A provider whose connections open and whose every statement is refused.
ConnectionHandle* RefusingConnect(ConnParamsEntry* entry) {
  // The handle is zeroed by calloc and only its connection name is set. That is enough for
  // start-up to get past connecting, so in the DatabaseRefusingEveryStatement case the stop comes
  // at table creation.
  ConnectionHandle* handle = static_cast<ConnectionHandle*>(calloc(1, sizeof(ConnectionHandle)));
  AllocateAndSetString(&handle->connectionName, entry->connectionName);
  return handle;
}
// Every statement reports 0, and RefusingQuery gives no result set. So no table is found to exist
// and none is created, which is the CreateAllTables error that case expects.
int RefusingUpdate(ConnectionHandle*, const char*) { return 0; }
DBResultSet* RefusingQuery(ConnectionHandle*, const char*) { return nullptr; }
bool RefusingClose(ConnectionHandle*) { return true; }
// Registered under "REFUSING", the provider name the stop case writes into connparams.txt and
// TearDown unloads; the last five entries stay null.
const DBProvider kRefusingProvider = {"REFUSING", RefusingConnect, RefusingUpdate, RefusingQuery,
                                      RefusingClose, nullptr, nullptr, nullptr, nullptr, nullptr};

// The first value of the first row of a query as an integer, whatever form the driver gave it.
int64_t FirstInteger(DBResultSet* result) {
  // -1 covers both a missing result set and an empty one; no count the tests expect is negative,
  // so it cannot be mistaken for one.
  if (result == nullptr || NextResultRow(result) == nullptr) return -1;
  const ResultValue* value = result->cursor->values;
  // A nonzero deliveredType overrides the declared column type, because the driver may hand a
  // count back in a form other than the one declared.
  const uint8_t type = result->columns[0].deliveredType != 0 ? result->columns[0].deliveredType
                                                             : result->columns[0].type;
  if (value->data == nullptr) return -1;
  // Integer types are read as signed values of the type's byte width. Anything else is parsed as
  // decimal text of value->length bytes, so the text "4" with length 1 gives 4; std::stoll throws
  // on text that is not a number, which fails the test.
  if (IsIntegerType(type)) return LoadStoredSigned(value->data, IntegerTypeWidth(type));
  return std::stoll(std::string(static_cast<const char*>(value->data), value->length));
}

class TesselStartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sqlitetest::DriverDirectory();
    previous_ = fs::current_path();
    // Each test works on its own copy of the sample data, so rewriting or removing data files
    // never touches the shared directory.
    fs::copy(KT_SAMPLE_DATA_DIR, data(), fs::copy_options::recursive);
    // Nowhere near a "../data" folder: only the root's is found.
    fs::create_directories(root_.path() + "/run/here");
    fs::current_path(root_.path() + "/run/here");
    // Removing tessel.db makes every test start on a new database, which the default-data counts
    // (2 Sites, 4 Devices) depend on.
    fs::remove(sqlitetest::SampleDataSourceDirectory().file("tessel.db"));
    // Clears the process-wide root so that a root set by an earlier test does not carry over.
    ResetTesselRootForTesting();
  }
  void TearDown() override {
    // The store is shut down before the log is closed, so DeInitTessel's own trace lines still
    // reach the log. Calling it after a test that already shut down finds nothing left to release.
    DeInitTessel();
    CloseLogFile();
    FreeLogSettings();
    ResetTesselRootForTesting();
    // Provider slots outlive DeInitTessel, which is why ExpectReleased leaves them out, so the
    // refusing provider is unloaded here.
    UnloadDBProvider("REFUSING");
    // Restores the working directory so that later tests do not run inside this test's temporary
    // tree.
    fs::current_path(previous_);
  }

  std::string data() const { return root_.path() + "/data"; }
  std::string logPath() const { return root_.path() + "/logs/tessel.log"; }
  // Empty when no log was ever written, for example when the logs path could not be opened.
  std::string Log() const { return kttest::FileExists(logPath()) ? ReadWholeFile(logPath()) : ""; }
  bool LogHas(const std::string& tag, const std::string& message) const {
    // The message is matched in its logged form (AsLogged), right after the level tag and one
    // space.
    return Log().find(tag + " " + AsLogged(message)) != std::string::npos;
  }
  size_t LogCount(const std::string& tag, const std::string& message) const {
    const std::string text = Log(), needle = tag + " " + AsLogged(message);
    size_t count = 0;
    // Restarting the search at at + 1 counts overlapping occurrences as well.
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
      ++count;
    }
    return count;
  }
  void WriteData(const std::string& name, const std::string& content) const {
    WriteWholeFile(data() + "/" + name, content);
  }
  // The store's log at the trace level in the root's logs folder, then InitTessel on the root.
  bool Start() {
    SetLogDefaults();
    ConfigureLog("tessel.log", (root_.path() + "/logs").c_str(), 4);
    return InitTessel(root_.path().c_str());
  }
  static int64_t CountInDatabase(const std::string& table) {
    // "main" is the data source name that the connparams lines used in these tests give.
    ConnectionHandle* handle = GetDBConnection("main");
    if (handle == nullptr) return -1;
    DBResultSet* result = ExecuteQuery(handle, ("select count(*) from " + table).c_str());
    // The connection goes back to the pool before the result is read; FirstInteger works on the
    // result set alone.
    ReleaseDBConnection("main");
    const int64_t count = FirstInteger(result);
    FreeResultSet(result);
    return count;
  }
  static int32_t RowsInMemory(const char* table) {
    // -1 tells a table that was never loaded apart from one loaded with no rows.
    const TableData* loaded = GetTableDataByName(table);
    if (loaded == nullptr) return -1;
    int32_t rows = 0;
    // The count comes from walking the next links from firstRow, not from any stored count.
    for (const RowObject* row = loaded->firstRow; row != nullptr; row = row->next) ++rows;
    return rows;
  }
  // Nothing of the store is left after a shut-down, beside the provider slots.
  static void ExpectReleased() {
    // The gv_ vectors are process-wide state that start-up fills. A DSN map flag of 0, dialect
    // index 0 and a null log pointer are the values of a store that never started, and the null
    // log pointer also shows that the shut-down closed the store's log.
    EXPECT_FALSE(IsTesselStarted());
    EXPECT_EQ(nullptr, GetRootMemPool());
    EXPECT_EQ(0, gv_tableDefnVect.count);
    EXPECT_EQ(0, gv_dataSourceVector.count);
    EXPECT_EQ(0, gv_dataSourceMap.count);
    EXPECT_EQ(0, GetConnectionPool()->count);
    EXPECT_EQ(0, gv_tableDataVect.count);
    EXPECT_EQ(nullptr, gv_personalityDefnVect);
    EXPECT_EQ(0, GetDSNMapValid());
    EXPECT_EQ(0, GetDialectIndex());
    EXPECT_EQ(nullptr, gv_logFilePtr);
  }

  kttest::TempDir root_;
  fs::path previous_;
};

TEST_F(TesselStartupTest, NewDatabaseGetsTablesAndDefaultDataOnceAndARestartReloadsIt) {
  // Streaming Log() prints the whole log whenever the start fails.
  ASSERT_TRUE(Start()) << Log();
  EXPECT_TRUE(IsTesselStarted());
  EXPECT_TRUE(LogHas("[DEBUG]",
                     "\nWelcome to Tessel.  You have successfully initialised the appropriate "
                     "parameters, loaded the mentioned files/tables and established connection "
                     "with the DB.\n"));
  EXPECT_EQ(std::string::npos, Log().find("Cannot create table")) << Log();
  EXPECT_EQ(1, GetDSNMapValid()) << "a data source reached by name follows the map";
  // Default data saved, the listed tables loaded (Packages by its query), the unknown one not.
  EXPECT_EQ(2, CountInDatabase("Sites"));
  EXPECT_EQ(4, CountInDatabase("Devices"));
  EXPECT_EQ(3, CountInDatabase("Packages"));
  EXPECT_EQ(3, CountInDatabase("QueryDetails"));
  EXPECT_EQ(2, RowsInMemory("Sites"));
  EXPECT_EQ(4, RowsInMemory("Devices"));
  EXPECT_EQ(3, RowsInMemory("Packages")) << "the default rows join the loaded ones";
  EXPECT_EQ(nullptr, GetTableDataByName("Inventory"));
  // A batch reserved for each generator.
  EXPECT_EQ(4, CountInDatabase("SeqGenState"));

  // Shutting down and starting again in the same process is the restart this test is about.
  DeInitTessel();
  ExpectReleased();
  EXPECT_TRUE(LogHas("[TRACE]", "Inside DeInitTessel.\n"));

  ASSERT_TRUE(Start()) << Log();
  // The provider layer survives DeInitTessel, so the second start logs this error from
  // InitDBProvider and still succeeds.
  EXPECT_TRUE(LogHas("[ERROR]", "InitDBProvider failed. Already initialized.\n"));
  EXPECT_EQ(2, CountInDatabase("Sites")) << "nothing saved twice";
  EXPECT_EQ(4, CountInDatabase("Devices"));
  EXPECT_EQ(2, RowsInMemory("Sites"));
  EXPECT_EQ(4, RowsInMemory("Devices"));
  // The database holds 3 Packages rows; after the restart only the rows matching the table's load
  // query come in, and no default rows are added on top.
  EXPECT_EQ(2, RowsInMemory("Packages")) << "loaded by its query: PRIORITY <= 5";
  EXPECT_EQ(std::string::npos, Log().find("Cannot create table")) << Log();
  // Each table's existence is checked and logged, which is why a restart creates nothing.
  EXPECT_TRUE(LogHas("[DEBUG]", "Table Sites exists already.\n"));
}

TEST_F(TesselStartupTest, ASecondStartIsRefusedUntilTheStoreIsShutDown) {
  ASSERT_TRUE(Start()) << Log();
  // Taken before the refused call, so the comparisons below show that nothing was appended.
  const size_t connections = GetConnectionPool()->count;
  const int32_t sources = gv_dataSourceVector.count;
  EXPECT_FALSE(InitTessel(root_.path().c_str()));
  EXPECT_TRUE(LogHas("[ERROR]",
                     "InitTessel refused: the store is started already; call DeInitTessel "
                     "first.\n"));
  EXPECT_TRUE(IsTesselStarted()) << "the running store is left as it was";
  EXPECT_EQ(connections, GetConnectionPool()->count);
  EXPECT_EQ(sources, gv_dataSourceVector.count) << "connection parameters not appended again";
  // ExecuteAllStoredQueries does its own start-up, so it is refused too while the store runs, and
  // the store stays started.
  EXPECT_FALSE(ExecuteAllStoredQueries());
  EXPECT_TRUE(IsTesselStarted());
  DeInitTessel();
  ExpectReleased();
  DeInitTessel();  // a second shut-down finds nothing to release
  ExpectReleased();
}

TEST_F(TesselStartupTest, TablesAddedToTheDictionaryLaterAreCreatedOnTheNextStart) {
  ASSERT_TRUE(Start()) << Log();
  DeInitTessel();
  // A new dictionary file defining one table, Licences, with two columns and a primary key on
  // LICENCE_ID.
  WriteData("licences.xml",
            "<?xml version=\"1.0\"?>\n<data-dictionary>\n  <table name=\"Licences\">\n"
            "    <columns>\n      <column name=\"LICENCE_ID\"><data-type>VEL_SQL_INT</data-type>"
            "<nullable>false</nullable></column>\n"
            "      <column name=\"HOLDER\"><data-type>CHAR</data-type><max-size>40</max-size>"
            "</column>\n    </columns>\n    <primary-key><primary-key-column>LICENCE_ID"
            "</primary-key-column></primary-key>\n  </table>\n</data-dictionary>\n");
  // The lists are read again at each start, so appending to the dictionary list and mapping the
  // table to "main" is enough for the next Start to pick it up.
  WriteData("datadictionary.txt", ReadWholeFile(data() + "/datadictionary.txt") + "licences.xml\n");
  WriteData("dsn_table_map.txt", ReadWholeFile(data() + "/dsn_table_map.txt") + "Licences main\n");

  ASSERT_TRUE(Start()) << Log();
  // 0 means the table exists and is empty; a failed query would give -1.
  EXPECT_EQ(0, CountInDatabase("Licences")) << "made although the tables before it existed";
  EXPECT_EQ(2, CountInDatabase("Sites")) << "an old database gets no default data";
  EXPECT_EQ(std::string::npos, Log().find("Cannot create table")) << Log();
}

TEST_F(TesselStartupTest, AConnectionStringDataSourceWritesInItsOwnDialect) {
  // This line ends in a connection string rather than naming a mapped source. So the DSN map is
  // not used (flag 0), and the dialect comes out as SQLITE even though the line writes sqlite in
  // lower case.
  WriteData("connparams.txt", "tessel 1 unused tessel NULL local main ODBC sqlite YES "
                              "DSN=TESSEL_SQLITE;\n");
  ASSERT_TRUE(Start()) << Log();
  EXPECT_EQ(0, GetDSNMapValid());
  EXPECT_STREQ("SQLITE", GetDialectNameAt(GetDialectIndex()));
  EXPECT_EQ(std::string::npos, Log().find("Cannot create table")) << Log();
  EXPECT_EQ(2, CountInDatabase("Sites"));
  EXPECT_EQ(2, RowsInMemory("Sites"));
}

// One way to break the data directory or the database, and the [ERROR] line start-up stops with.
struct StopCase {
  const char* name;
  // Breaks the copied data directory, or registers a provider, before Start; none of the cases
  // here uses the test pointer.
  void (*breakIt)(TesselStartupTest* test, const std::string& data);
  // The text expected right after "[ERROR] " in the log.
  const char* error;
};

// Lets gtest print the case name in failure messages and test names instead of raw bytes.
void PrintTo(const StopCase& stop, std::ostream* out) { *out << stop.name; }

class TesselStopTest : public TesselStartupTest,
                       public ::testing::WithParamInterface<StopCase> {};

TEST_P(TesselStopTest, StopsWithItsMessageAndIsShutDownWholeAndStartsAgain) {
  const std::string data = this->data();
  // The three files are saved in the root, outside the data folder, so they can be put back after
  // a case breaks them.
  for (const char* name : {"datadictionary.txt", "dsn_table_map.txt", "connparams.txt"}) {
    fs::copy_file(data + "/" + name, root_.path() + "/" + name);
  }
  GetParam().breakIt(this, data);
  EXPECT_FALSE(Start());
  EXPECT_TRUE(LogHas("[ERROR]", GetParam().error)) << Log();
  EXPECT_FALSE(IsTesselStarted());
  // A failed start leaves the store "half started": IsTesselStarted is false, yet InitTessel still
  // refuses until DeInitTessel runs.
  EXPECT_FALSE(InitTessel(root_.path().c_str())) << "a retry without a shut-down is refused";
  EXPECT_TRUE(LogHas("[ERROR]",
                     "InitTessel refused: the store is half started; call DeInitTessel "
                     "first.\n"));
  DeInitTessel();
  ExpectReleased();
  // Frees the slot filled by the refusing case before the restart; every case calls it, as
  // TearDown does.
  UnloadDBProvider("REFUSING");

  for (const char* name : {"datadictionary.txt", "dsn_table_map.txt", "connparams.txt"}) {
    // Overwrites whichever file the case removed, emptied or rewrote.
    fs::copy_file(root_.path() + "/" + name, data + "/" + name,
                  fs::copy_options::overwrite_existing);
  }
  // The restart proves that a failed start followed by DeInitTessel leaves nothing that blocks a
  // new start in the same process.
  ASSERT_TRUE(Start()) << Log();
  EXPECT_EQ(2, RowsInMemory("Sites"));
}

INSTANTIATE_TEST_SUITE_P(
    EachStop, TesselStopTest,
    ::testing::Values(
        StopCase{"MissingDictionary",
                 [](TesselStartupTest*, const std::string& data) {
                   fs::remove(data + "/datadictionary.txt");
                 },
                 "LoadAllDataDictFiles failed.\n"},
        StopCase{"MissingDataSourceMap",
                 [](TesselStartupTest*, const std::string& data) {
                   fs::remove(data + "/dsn_table_map.txt");
                 },
                 "LoadDataSourceMapEntryFromFile failed.\n"},
        StopCase{"MissingConnectionParameters",
                 [](TesselStartupTest*, const std::string& data) {
                   fs::remove(data + "/connparams.txt");
                 },
                 "LoadConnParamsEntryFromFile failed.\n"},
        StopCase{"EmptyConnectionParameters",
                 [](TesselStartupTest*, const std::string& data) {
                   // An empty file, unlike a missing one, loads without error; the stop comes
                   // later, when the data source vector turns out to be empty.
                   WriteWholeFile(data + "/connparams.txt", "");
                 },
                 "No entires in data source vector. InitTessel failed.\n"},
        StopCase{"UnknownDataSource",
                 [](TesselStartupTest*, const std::string& data) {
                   // The data source named in this line matches none, so opening connections
                   // fails.
                   WriteWholeFile(data + "/connparams.txt",
                                  "tessel 1 NO_SUCH_DSN u NULL local main ODBC SQLITE NO\n");
                 },
                 "EstablishDBConnections failed.\n"},
        StopCase{"DatabaseRefusingEveryStatement",
                 [](TesselStartupTest*, const std::string& data) {
                   InitDBProvider();  // so that start-up keeps the slot filled below
                   // ASSERT_EQ inside this lambda returns only from the lambda; LoadDBProvider
                   // gives 1 on success.
                   AddDBProvider(&kRefusingProvider);
                   ASSERT_EQ(1, LoadDBProvider("REFUSING"));
                   // REFUSING stands in the provider field, so every table's creation goes through
                   // the refusing provider.
                   WriteWholeFile(data + "/connparams.txt",
                                  "tessel 1 any u NULL local main REFUSING SQLITE NO\n");
                 },
                 "CreateAllTables failed: 20 tables are neither in the database nor "
                 "created.\n"}));

TEST_F(TesselStartupTest, ALogThatCannotBeOpenedStopsTheStartAndLeavesNothing) {
  // A plain file stands where the log folder should be, so the log cannot be opened and Start
  // fails before any root memory pool is made.
  WriteWholeFile(root_.file("logs"), "a file where the log folder should be");
  EXPECT_FALSE(Start());
  EXPECT_FALSE(IsTesselStarted());
  EXPECT_EQ(nullptr, GetRootMemPool());
  DeInitTessel();
  ExpectReleased();
}

TEST_F(TesselStartupTest, DefaultDataThatFailsIsSavedByTheHostAfterTheNextStart) {
  const std::string list = ReadWholeFile(data() + "/defaultdata.txt");
  // The list names a file that is not in the data folder, so saving default data fails after the
  // tables have been created.
  WriteData("defaultdata.txt", "missing-rows.xml\n");
  EXPECT_FALSE(Start());
  EXPECT_TRUE(LogHas("[ERROR]", "Cannot save default data.\n")) << Log();
  DeInitTessel();
  ExpectReleased();

  WriteData("defaultdata.txt", list);
  ASSERT_TRUE(Start()) << Log();
  // The tables exist now, so the start-up leaves the default data to the host.
  EXPECT_EQ(0, CountInDatabase("Sites"));
  // The host saves the restored list on the running store: 2 Sites and 3 QueryDetails rows.
  ASSERT_TRUE(SaveDefaultData()) << Log();
  EXPECT_EQ(2, CountInDatabase("Sites"));
  EXPECT_EQ(3, CountInDatabase("QueryDetails"));
}

TEST_F(TesselStartupTest, CrLfFilesAndAMissingLoadListStillStart) {
  for (const auto& entry : fs::directory_iterator(data())) {
    if (entry.path().extension() != ".txt") continue;
    std::string text = ReadWholeFile(entry.path().string()), crlf;
    // Each "\n" becomes "\r\n" and every other byte is kept, so "a\n" becomes "a\r\n".
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    WriteWholeFile(entry.path().string(), crlf);
  }
  // A missing load list is logged as an error but does not stop the start.
  fs::remove(data() + "/loadtablelist.txt");
  ASSERT_TRUE(Start()) << Log();
  EXPECT_TRUE(LogHas("[ERROR]",
                     "Error in loading tables from loadtablelist.txt.  Please check if there are "
                     "any entries in your loadtablelist.txt or load the required tables "
                     "manually.\n"))
      << Log();
  EXPECT_EQ(2, CountInDatabase("Sites")) << "the default data, read from a CR LF list";
  EXPECT_EQ(3, CountInDatabase("QueryDetails"));
}

TEST_F(TesselStartupTest, AnEmptyLoadListLoadsNothingAndStarts) {
  WriteData("loadtablelist.txt", "");
  ASSERT_TRUE(Start()) << Log();
  // The check runs after a restart on the existing database, where no default data is saved, so
  // memory holds only what the load list imported.
  DeInitTessel();
  ASSERT_TRUE(Start()) << Log();
  EXPECT_EQ(nullptr, GetTableDataByName("Sites")) << "nothing listed, nothing imported";
  EXPECT_EQ(2, CountInDatabase("Sites"));
}

TEST_F(TesselStartupTest, WithoutARootTheFilesComeFromTheRelativeDataFolder) {
  // "../data" from root/run is root/data.
  fs::current_path(root_.path() + "/run");
  // A log the host opened itself is the store's log too (which the shut-down closes).
  SetLogDefaults();
  ConfigureLog("tessel.log", (root_.path() + "/logs").c_str(), 4);
  ASSERT_TRUE(OpenNewLogFile());
  // With a null root, InitTessel reads from the relative data folder, logs "Default Path Used" and
  // leaves GetTesselRoot null.
  ASSERT_TRUE(InitTessel(nullptr)) << Log();
  EXPECT_TRUE(LogHas("[DEBUG]", "Default Path Used")) << Log();
  EXPECT_EQ(nullptr, GetTesselRoot());
  EXPECT_EQ(2, RowsInMemory("Sites"));
}

TEST_F(TesselStartupTest, StoredQueriesAreWrittenAndRunAndLeaveTheStoreStopped) {
  ASSERT_TRUE(Start()) << Log();
  // Per the log line below, stored query 3 selects Packages names and priorities ordered by
  // priority.
  EXPECT_TRUE(GenerateStoredQuery(3));
  EXPECT_TRUE(LogHas("[DEBUG]",
                     "Generated Select Query: select Packages.NAME,Packages.PRIORITY \n"
                     "from Packages\norder by Packages.PRIORITY  desc "))
      << Log();
  // An unknown number returns false and leaves the running store started.
  EXPECT_FALSE(GenerateStoredQuery(99)) << "no such stored query";
  EXPECT_TRUE(IsTesselStarted());
  DeInitTessel();

  // DeInitTessel closed the log, so it is configured again for ExecuteAllStoredQueries.
  SetLogDefaults();
  ConfigureLog("tessel.log", (root_.path() + "/logs").c_str(), 4);
  // It starts the store itself, runs every stored query and shuts down again, but leaves the log
  // open.
  ASSERT_TRUE(ExecuteAllStoredQueries()) << Log();
  // One generated query is logged for each stored query; the sample data holds three (QueryDetails
  // counts 3).
  EXPECT_EQ(3u, LogCount("[DEBUG]", "Generated Select Query: select "));
  // Each result printed: the column names, then the rows.
  EXPECT_NE(std::string::npos, Log().find("Office\t9")) << Log();
  EXPECT_NE(std::string::npos, Log().find("lyo-srv-001\t32768")) << Log();
  EXPECT_FALSE(IsTesselStarted());
  EXPECT_EQ(nullptr, GetRootMemPool());
  EXPECT_EQ(0, gv_tableDefnVect.count);
  EXPECT_EQ(0, GetConnectionPool()->count);
  EXPECT_NE(nullptr, gv_logFilePtr) << "the log stays open";
  // Closed here because the stored-query run leaves it open.
  CloseLogFile();
  FreeLogSettings();

  ASSERT_TRUE(Start()) << "a start after the stored queries ran: " << Log();
}

TEST_F(TesselStartupTest, ExecuteAllStoredQueriesWithoutADatabaseFails) {
  // Without connparams.txt the start-up inside ExecuteAllStoredQueries fails; it logs "Query
  // failed" and leaves neither a memory pool nor table definitions.
  fs::remove(data() + "/connparams.txt");
  SetLogDefaults();
  ConfigureLog("tessel.log", (root_.path() + "/logs").c_str(), 4);
  EXPECT_FALSE(ExecuteAllStoredQueries());
  EXPECT_TRUE(LogHas("[ERROR]", "Query failed\n")) << Log();
  EXPECT_EQ(nullptr, GetRootMemPool());
  EXPECT_EQ(0, gv_tableDefnVect.count);
}

}  // namespace
