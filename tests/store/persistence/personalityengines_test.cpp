// Personalities on the real engines (PostgreSQL, MariaDB and SQLite through ODBC): the sample
// dictionary's tables filled with rows, the sample personality files read (their index table
// created, and a second read over the existing index table still a success), and the data objects
// of the personalities compared value for value with each table fetched alone; deep retrieval
// through the index table, also for a text key with a quote in it.
//
// The engines come from scripts/engines.sh (start DIR, then source DIR/engines.env). A missing
// variable or an engine that cannot be reached fails the test: nothing here is skipped.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "dataobjecttestsupport.h"
#include "store/db/connectionpool.h"
#include "store/db/connparams.h"
#include "store/db/dbstatements.h"
#include "store/db/dialectregistry.h"
#include "store/db/providerregistry.h"
#include "store/db/sqltestsupport.h"
#include "store/dictionary/dictionaryreader.h"
#include "store/persistence/dataobjectfetch.h"
#include "store/persistence/indextable.h"
#include "store/persistence/personalities.h"
#include "store/persistence/personalitydataobjects.h"
#include "store/persistence/personalityfile.h"
#include "store/storetestsupport.h"

namespace {

using dotest::ValueText;

// Parameter of each engine run: name is handed to the connection entry as the engine and is
// compared with "PGSQL" and "MYSQL" in DropAll and Text. variable names the environment variable
// that holds the engine's ODBC data source name.
struct EngineCase {
  const char* name;
  const char* variable;
};

// GoogleTest uses this PrintTo to show a parameter in failure output, so a failing case reads as
// its engine name rather than as the bytes of the struct.
void PrintTo(const EngineCase& engine, std::ostream* out) { *out << engine.name; }

// The sample dictionaries and personality files are read from the directory set at build time
// through KT_SAMPLE_DATA_DIR.
const std::string kSamples = KT_SAMPLE_DATA_DIR;
// Children before parents, so that dropping in this order never breaks a foreign key.
const char* const kSampleTables[] = {"DeploymentLogs", "Deployments", "Devices", "Packages",
                                     "Sites"};
// Tables this fixture defines itself, child first: pe_Assets has a foreign key into pe_Owners.
const char* const kOwnTables[] = {"pe_Assets", "pe_Owners"};
// Index tables that the personality reads create. DropAll removes them before any other table, and
// the database does not create them itself, so they go by name here.
const char* const kIndexTables[] = {"Devices_IDX", "Packages_IDX", "pe_Owners_IDX"};

// Every unit of a table as "column=value|..." texts.
std::set<std::string> Rows(DataObject* object, const char* table) {
  // Rows are gathered into a set, so unit order does not matter and equal rows collapse into one.
  // A table with columns A and B and one unit gives {"A=1|B=x|"}. A table the object does not hold
  // gives an empty set, which then equals no non-empty expectation from Table.
  std::set<std::string> rows;
  RowCollection* collection = GetRowCollection(table, object);
  if (collection == nullptr) return rows;
  for (RowUnit* unit = collection->firstRowUnit; unit != nullptr; unit = unit->next) {
    std::string text;
    for (int32_t i = 0; i < collection->columnCount; ++i) {
      text += std::string(collection->columnNames[i]) + "=" +
              ValueText(object, unit, collection->columnNames[i]) + "|";
    }
    rows.insert(text);
  }
  return rows;
}

// Keeps the rows that contain part. Callers end part with the bar, so "DEVICE_ID=10|" keeps a row
// with DEVICE_ID=10 but not one with DEVICE_ID=100.
std::set<std::string> Only(const std::set<std::string>& rows, const std::string& part) {
  std::set<std::string> kept;
  for (const std::string& row : rows) {
    if (row.find(part) != std::string::npos) kept.insert(row);
  }
  return kept;
}

// Each TEST_P runs once for every engine listed in INSTANTIATE_TEST_SUITE_P at the end of this
// file, with a freshly built store for each run.
class PersonalityEnginesTest : public ::testing::TestWithParam<EngineCase> {
 protected:
  // The order matters. The pool and provider come first, then the data source "main" and the SQL
  // generators, then the dictionary and the table maps, then the connections, and only then the
  // tables in the database and the personality registry.
  void SetUp() override {
    ASSERT_EQ(1, InitializeMemPool());
    ResetDBProvidersForTesting();
    ASSERT_TRUE(InitDBProvider());
    // An unset variable gives nullptr, and the assertion turns that into a failure with
    // instructions instead of a skip.
    const char* dsn = getenv(GetParam().variable);
    ASSERT_NE(nullptr, dsn) << GetParam().variable
                            << " is not set: run scripts/engines.sh start DIR and source "
                               "DIR/engines.env";
    // The ODBC driver manager finds the named data sources through the file named by ODBCINI, so
    // without it the connect string below would not resolve.
    ASSERT_NE(nullptr, getenv("ODBCINI")) << "ODBCINI is not set";
    const std::string connect = std::string("DSN=") + dsn;
    // One source named "main" whose engine is the case's name; every table is mapped to it below.
    ASSERT_TRUE(AddDataSource(CreateConnParamsEntry("s", 1, dsn, nullptr, nullptr, 0, "main", 1,
                                                    connect.c_str(), "ODBC", GetParam().name)));
    InitSQLGenerators();
    SetDSNMapValid(1, 0);
    // Both sample dictionaries must load before the tables are mapped and created. A failure shows
    // the captured log.
    ASSERT_TRUE(LoadDataDictFromXMLFile((kSamples + "/inventory.xml").c_str())) << log_.Text();
    ASSERT_TRUE(LoadDataDictFromXMLFile((kSamples + "/deployments.xml").c_str())) << log_.Text();
    // pe_Owners has a text key, and pe_Assets points at it through OWNER.
    // TextKeysWithQuotesReachTheirEntries needs this pair to index a quoted text key.
    ASSERT_TRUE(dotest::DefineTable("pe_Owners", {{"OWNER", VEL_SQL_VARCHAR, 30, nullptr, 0},
                                                  {"CITY", VEL_SQL_VARCHAR, 30}},
                                    {"OWNER"}));
    ASSERT_TRUE(dotest::DefineTable("pe_Assets",
                                    {{"ASSET_ID", VEL_SQL_INT, 0, nullptr, 0},
                                     {"OWNER", VEL_SQL_VARCHAR, 30}},
                                    {"ASSET_ID"}, {{"OWNER", "OWNER", "pe_Owners"}}));
    for (const char* table : kSampleTables) Map(table);
    for (const char* table : kOwnTables) Map(table);
    ASSERT_TRUE(EstablishDBConnections()) << log_.Text();
    // Tables left over from an earlier aborted run are dropped first, so the CREATE statements
    // below do not meet existing tables.
    DropAll();
    // Parents are created before children, the reverse of kSampleTables, so every foreign key
    // target exists when its child table is created.
    for (const char* table : {"Sites", "Devices", "Packages", "Deployments", "DeploymentLogs",
                              "pe_Owners", "pe_Assets"}) {
      ASSERT_TRUE(CreateTableInDB(table, "main")) << table << "\n" << log_.Text();
    }
    // created_ becomes true only once every CREATE has passed. An assertion that stops SetUp
    // earlier leaves it false, and TearDown then skips DropAll; the next SetUp's DropAll clears
    // what was left.
    created_ = true;
    ASSERT_EQ(1, InitPersonality());
  }
  // Undoes SetUp in reverse. Data objects are freed while the pool and the table definitions they
  // were built from still exist, and the tables are dropped while the connection pool is still up.
  void TearDown() override {
    for (DataObject* object : objects_) FreeDataObject(object);
    if (created_) DropAll();
    DeInitPersonality();
    ResetConnectionPoolForTesting();
    ResetConnParamsForTesting();
    ResetSQLDialectsForTesting();
    ResetDBProvidersForTesting();
    FreeAllTableDefns();
    DeInitializeMemPool();
  }

  static void Map(const char* table) {
    ASSERT_TRUE(AddDataSourceMapEntry(CreateDataSourceMapEntry(table, "main")));
  }
  void DropAll() {
    // PostgreSQL gets CASCADE so that dependent foreign keys do not block a drop. ExecuteUpdate
    // results are not checked, so a drop that fails does not fail the test.
    const std::string cascade = std::string(GetParam().name) == "PGSQL" ? " CASCADE" : "";
    ConnectionHandle* handle = GetDBConnection("main");
    ASSERT_NE(nullptr, handle);
    // Index tables go first, then the fixture's own tables, then the sample tables child before
    // parent, so no table is dropped while another still refers to it.
    for (const char* table : kIndexTables) {
      ExecuteUpdate(handle, (std::string("DROP TABLE IF EXISTS ") + table + cascade).c_str());
    }
    for (const char* table : kOwnTables) {
      ExecuteUpdate(handle, (std::string("DROP TABLE IF EXISTS ") + table + cascade).c_str());
    }
    for (const char* table : kSampleTables) {
      ExecuteUpdate(handle, (std::string("DROP TABLE IF EXISTS ") + table + cascade).c_str());
    }
    ReleaseDBConnection("main");
  }
  // Every statement must report 1 from ExecuteUpdate. A failure is recorded with the statement and
  // the log, and the test goes on.
  void Sql(const std::string& sql) {
    ConnectionHandle* handle = GetDBConnection("main");
    ASSERT_NE(nullptr, handle);
    EXPECT_EQ(1, ExecuteUpdate(handle, sql.c_str())) << sql << "\n" << log_.Text();
    ReleaseDBConnection("main");
  }
  // A quoted text literal of the engine (MariaDB reads the backslash as an escape).
  std::string Text(const std::string& text) const {
    std::string literal = "'";
    for (char c : text) {
      if (c == '\'') literal += '\'';
      if (c == '\\' && std::string(GetParam().name) == "MYSQL") literal += '\\';
      literal += c;
    }
    return literal + "'";
  }
  // Device 10 has a host name with a quote, two deployments and three log lines. Device 11 has
  // nothing. Device 5000000000 is above the 32-bit range, so its key must travel as a 64-bit
  // value; it has a deployment without STATE and a log line without MESSAGE. Package 102 is
  // deployed nowhere.
  void InsertRows() {
    Sql("INSERT INTO Sites (SITE_ID, NAME) VALUES (1, 'Berlin')");
    Sql("INSERT INTO Devices (DEVICE_ID, SITE_ID, HOST_NAME) VALUES (10, 1, 'o''host')");
    Sql("INSERT INTO Devices (DEVICE_ID, SITE_ID, HOST_NAME) VALUES (11, 1, 'idle')");
    Sql("INSERT INTO Devices (DEVICE_ID, SITE_ID, HOST_NAME) VALUES (5000000000, 1, 'big')");
    Sql("INSERT INTO Packages (PACKAGE_ID, NAME, VERSION) VALUES (100, 'agent', '1.0')");
    Sql("INSERT INTO Packages (PACKAGE_ID, NAME, VERSION) VALUES (101, 'patch', '2.0')");
    Sql("INSERT INTO Packages (PACKAGE_ID, NAME, VERSION) VALUES (102, 'unused', '3.0')");
    Sql("INSERT INTO Deployments (DEVICE_ID, PACKAGE_ID, STATE) VALUES (10, 100, 'DONE')");
    Sql("INSERT INTO Deployments (DEVICE_ID, PACKAGE_ID, STATE) VALUES (10, 101, 'RUNNING')");
    Sql("INSERT INTO Deployments (DEVICE_ID, PACKAGE_ID) VALUES (5000000000, 100)");
    // Logs 1 to 3 belong to device 10 and package 100, with LOGGED_AT on consecutive days and the
    // message numbered like the log.
    for (int log = 1; log <= 3; ++log) {
      Sql("INSERT INTO DeploymentLogs (LOG_ID, DEVICE_ID, PACKAGE_ID, LOGGED_AT, MESSAGE) "
          "VALUES (" + std::to_string(log) + ", 10, 100, '2024-05-0" + std::to_string(log) +
          " 10:00:00', 'step " + std::to_string(log) + "')");
    }
    Sql("INSERT INTO DeploymentLogs (LOG_ID, DEVICE_ID, PACKAGE_ID, LOGGED_AT) "
        "VALUES (4, 5000000000, 100, '2024-06-01 08:30:00')");
  }
  // Registers the object for freeing in TearDown and passes it through unchanged, so a call can be
  // wrapped and its nullptr still checked.
  DataObject* Keep(DataObject* object) {
    if (object != nullptr) objects_.push_back(object);
    return object;
  }
  // The whole table fetched alone.
  std::set<std::string> Table(const char* table) {
    // The fetch is freed before returning and only the texts are kept. The EXPECT makes an empty
    // fetch fail, so that an empty table cannot equal an empty personality result without notice.
    SelectQuery* query = CreateSelectQuery();
    AddQueryTable(query, CreateQueryTable(table, nullptr, query->pool));
    DataObject* object = GetDataObject(query);
    std::set<std::string> rows = object != nullptr ? Rows(object, table) : std::set<std::string>{};
    FreeDataObject(object);
    FreeSelectQuery(query);
    EXPECT_FALSE(rows.empty()) << table << "\n" << log_.Text();
    return rows;
  }
  // The unit of a table's row whose first column has that text.
  RowUnit* UnitOf(const char* table, const std::string& first) {
    // The object is kept until TearDown because the returned unit lives inside it. The query is
    // attached to the object as ownedQuery and is not freed here. Matching is on the text of the
    // first column, so for Devices the text "10" selects device 10.
    SelectQuery* query = CreateSelectQuery();
    AddQueryTable(query, CreateQueryTable(table, nullptr, query->pool));
    DataObject* object = Keep(GetDataObject(query));
    object->ownedQuery = query;
    RowCollection* collection = GetRowCollection(table, object);
    for (RowUnit* unit = collection != nullptr ? collection->firstRowUnit : nullptr;
         unit != nullptr; unit = unit->next) {
      if (ValueText(object, unit, collection->columnNames[0]) == first) return unit;
    }
    // A non-fatal failure lets the caller's own ASSERT_NE on the nullptr stop the test.
    ADD_FAILURE() << "no row " << first << " in " << table;
    return nullptr;
  }
  // Returns the reader's result, which the tests expect to be 1 on success and 0 on failure.
  int ReadSample(const char* file) {
    return CreatePersonalityFromXMLFile((kSamples + "/" + file).c_str());
  }

  // Captures the store's log for the test. Failure messages append its text, and Has checks for a
  // level together with an exact message; its dir() provides the directory for written files.
  storetest::CapturedLog log_;
  std::vector<DataObject*> objects_;
  bool created_ = false;
};

TEST_P(PersonalityEnginesTest, SamplePersonalitiesFetchTheirTables) {
  InsertRows();
  // Reading the devices file creates Devices_IDX, as the INSERT below needs.
  ASSERT_EQ(1, ReadSample("personality-devices.xml")) << log_.Text();
  ASSERT_EQ(1, ReadSample("personality-packages.xml")) << log_.Text();
  EXPECT_FALSE(log_.HasErrors()) << log_.Text();
  // The index table exists with the key column and TABLENAME, and takes an entry.
  Sql("INSERT INTO Devices_IDX (DEVICE_ID, TABLENAME) VALUES (5000000000, 'Deployments')");
  // A second read meets the existing index table and is still a success.
  ASSERT_EQ(1, ReadSample("personality-devices.xml")) << log_.Text();
  // The second read must meet the index table made by the first and report it at INFO level rather
  // than as an error.
  EXPECT_TRUE(log_.Has("[INFO]", "Index table Devices_IDX exists already\n")) << log_.Text();
  ASSERT_TRUE(IsDominantTable("Devices"));
  ASSERT_TRUE(IsDominantTable("Packages"));

  // Every device left-joined with its deployments and their log lines.
  DataObject* estate = Keep(GetDOFromPersonality("DeviceEstate"));
  // estate is compared table by table with each table fetched alone, so the left joins must
  // neither lose rows nor change any value.
  ASSERT_NE(nullptr, estate) << log_.Text();
  for (const char* table : {"Devices", "Deployments", "DeploymentLogs"}) {
    EXPECT_EQ(Table(table), Rows(estate, table)) << table;
  }
  // Units are counted rather than compared as a set, since a set would hide a duplicated device.
  // Three devices means device 11 survives the left join with no deployments.
  EXPECT_EQ(3, dotest::CountUnits(GetRowCollection("Devices", estate))) << "11 has nothing";

  // One device by its unit: its own deployments and log lines only.
  RowUnit* device = UnitOf("Devices", "10");
  ASSERT_NE(nullptr, device);
  // Fetching by a unit of the dominant table restricts every table of the personality to that
  // device.
  DataObject* one = Keep(GetDOFromPersonalityByRowUnit("DeviceEstate", device));
  ASSERT_NE(nullptr, one) << log_.Text();
  EXPECT_EQ(Only(Table("Devices"), "DEVICE_ID=10|"), Rows(one, "Devices"));
  EXPECT_EQ(Only(Table("Deployments"), "DEVICE_ID=10|"), Rows(one, "Deployments"));
  EXPECT_EQ(Only(Table("DeploymentLogs"), "DEVICE_ID=10|"), Rows(one, "DeploymentLogs"));
  // Exactly device 10's three log lines, so the join across Deployments does not multiply them.
  EXPECT_EQ(3u, Rows(one, "DeploymentLogs").size());

  // By criterion on the dominant table (the other tables of the list are not restricted by it).
  SelectQuery* holder = CreateSelectQuery();
  // The key is passed as 8 bytes to match the BIGINT column. 5000000000 does not fit in 32 bits.
  int64_t big = 5000000000LL;
  // holder serves only as the pool for the column and the criterion, which stay alive until
  // FreeSelectQuery(holder) after both fetches.
  QueryCriterion* criterion = CreateQueryCriterion(
      CreateQueryColumn("Devices", nullptr, "DEVICE_ID", nullptr, 0, VEL_SQL_BIGINT, 0,
                        holder->pool),
      &big, 8, QUERY_OPERATOR_EQUAL, holder->pool);
  DataObject* byCriterion = Keep(GetDOFromPersonalityByCriteria("PackageRollout", criterion));
  EXPECT_EQ(nullptr, byCriterion) << "Devices is no table of PackageRollout";
  byCriterion = Keep(GetDOFromPersonalityByCriteria("DeviceEstate", criterion));
  ASSERT_NE(nullptr, byCriterion) << log_.Text();
  // Only the dominant Devices table is restricted to the criterion; Deployments comes back whole,
  // as the next line checks.
  EXPECT_EQ(Only(Table("Devices"), "DEVICE_ID=5000000000|"), Rows(byCriterion, "Devices"));
  EXPECT_EQ(Table("Deployments"), Rows(byCriterion, "Deployments"));
  FreeSelectQuery(holder);

  // Both personalities merged: the shared Deployments once, value for value.
  Vector names = {};
  // AddElementData takes char*, so the literals are cast. The vector holds the two personality
  // names in order.
  AddElementData(&names, const_cast<char*>("DeviceEstate"));
  AddElementData(&names, const_cast<char*>("PackageRollout"));
  // Deployments belongs to both personalities, yet the merged object must hold exactly the table's
  // rows, with the value sets equal to the tables fetched alone.
  DataObject* merged = Keep(GetDOFromPersonalities(&names));
  ASSERT_NE(nullptr, merged) << log_.Text();
  for (const char* table : {"Devices", "Deployments", "DeploymentLogs", "Packages"}) {
    EXPECT_EQ(Table(table), Rows(merged, table)) << table;
  }
  // A unit of Devices cannot serve PackageRollout, and the whole merged fetch fails rather than
  // returning a partial result.
  DataObject* mergedByUnit = Keep(GetDOFromPersonalitiesByRowUnit(&names, device));
  EXPECT_EQ(nullptr, mergedByUnit) << "a Devices unit is no unit of PackageRollout";
  FreeVector(&names);
}

TEST_P(PersonalityEnginesTest, DeepRetrievalListsEachIndexedTableOnce) {
  InsertRows();
  ASSERT_EQ(1, ReadSample("personality-devices.xml")) << log_.Text();
  // DeploymentLogs is indexed three times and before Deployments. The expected table list holds
  // each table once, and Deployments comes before DeploymentLogs rather than following insertion
  // order.
  for (const char* table : {"DeploymentLogs", "DeploymentLogs", "DeploymentLogs", "Deployments"}) {
    Sql(std::string("INSERT INTO Devices_IDX VALUES (10, '") + table + "')");
  }
  // This entry belongs to the wide key only and must not show up in device 10's retrieval.
  Sql("INSERT INTO Devices_IDX VALUES (5000000000, 'Deployments')");
  RowUnit* device = UnitOf("Devices", "10");
  ASSERT_NE(nullptr, device);
  // Deep retrieval reads the table names from Devices_IDX for the unit's key, then fetches each
  // named table restricted to that key.
  DataObject* deep = Keep(DeepRetrieveDO("Devices", device));
  ASSERT_NE(nullptr, deep) << log_.Text();
  EXPECT_EQ((std::vector<std::string>{"Devices", "Deployments", "DeploymentLogs"}),
            dotest::TableNames(GetTableList(deep)));
  EXPECT_EQ(Only(Table("DeploymentLogs"), "DEVICE_ID=10|"), Rows(deep, "DeploymentLogs"));
  EXPECT_EQ(Only(Table("Deployments"), "DEVICE_ID=10|"), Rows(deep, "Deployments"));
  EXPECT_TRUE(log_.Has("[TRACE]", "@@@ Inside DeepRetrieveDO @@@ \n"));

  // The wide key reaches only its own entry.
  RowUnit* big = UnitOf("Devices", "5000000000");
  // The wide key's single entry gives Devices and Deployments only. Matching 5000000000 exactly
  // shows that the key text was not cut to 32 bits.
  DataObject* bigDeep = Keep(DeepRetrieveDO("Devices", big));
  ASSERT_NE(nullptr, bigDeep) << log_.Text();
  EXPECT_EQ((std::vector<std::string>{"Devices", "Deployments"}),
            dotest::TableNames(GetTableList(bigDeep)));

  // A device without entries.
  EXPECT_EQ(nullptr, DeepRetrieveDO("Devices", UnitOf("Devices", "11")));
  // Device 11 has no index entries. The error message holds the index query with the key written
  // as a number.
  EXPECT_TRUE(log_.Has("[ERROR]", "Query: SELECT TABLENAME FROM Devices_IDX WHERE DEVICE_ID = 11 . "
                                  "No tables indexed.  Cannot deep retrieve DO for Devices\n"))
      << log_.Text();
}

TEST_P(PersonalityEnginesTest, TextKeysWithQuotesReachTheirEntries) {
  // The key holds a quote and a backslash, so it must be escaped correctly both in the INSERTs and
  // in the store's own index queries.
  const std::string owner = "O'Brien \\ Sons";
  Sql("INSERT INTO pe_Owners VALUES (" + Text(owner) + ", 'Cork')");
  // Owner 'O' is the first character of the quoted owner, so matching only a prefix or a cut key
  // would catch it.
  Sql("INSERT INTO pe_Owners VALUES ('O', 'Dublin')");
  Sql("INSERT INTO pe_Assets VALUES (1, " + Text(owner) + ")");
  Sql("INSERT INTO pe_Assets VALUES (2, " + Text(owner) + ")");
  Sql("INSERT INTO pe_Assets VALUES (3, 'O')");
  // The written file defines personality Owners, with pe_Owners dominant and pe_Assets as
  // constituent, and asks for pe_Owners to be indexed. Reading it creates pe_Owners_IDX.
  const std::string path = log_.dir().file("owners.xml");
  kttest::WriteWholeFile(path,
                         "<P><PersonalityConfiguration personalityname='Owners' "
                         "dominanttableid='pe_Owners'><ConstituentTable tableindex='1' "
                         "tableid='pe_Assets'/></PersonalityConfiguration>"
                         "<DominantTableConfig isindexed='true' DOMINANTTABLEID='pe_Owners'/></P>");
  ASSERT_EQ(1, CreatePersonalityFromXMLFile(path.c_str())) << log_.Text();
  // The index entries of the assets, written by the store's own upkeep of index tables.
  for (int asset : {1, 2}) {
    // A two-column row holding the asset id as int32 and the owner text, flagged ROW_NEW, in the
    // form AddEntryToIndexTable receives rows from the store.
    sqltest::Row row(2);
    row.Number<int32_t>(0, asset).Text(1, owner, VEL_SQL_VARCHAR).get()->flags = ROW_NEW;
    ASSERT_EQ(1, AddEntryToIndexTable("pe_Assets", row.get())) << log_.Text();
  }
  RowUnit* unit = UnitOf("pe_Owners", owner);
  ASSERT_NE(nullptr, unit);
  DataObject* deep = Keep(DeepRetrieveDO("pe_Owners", unit));
  ASSERT_NE(nullptr, deep) << log_.Text();
  // Only assets 1 and 2 are indexed under the quoted owner, and deep retrieval must return exactly
  // them.
  EXPECT_EQ(Only(Table("pe_Assets"), "OWNER=" + owner + "|"), Rows(deep, "pe_Assets"));
  EXPECT_EQ(2u, Rows(deep, "pe_Assets").size());
  DataObject* all = Keep(GetDOFromPersonality("Owners"));
  ASSERT_NE(nullptr, all) << log_.Text();
  EXPECT_EQ(Table("pe_Owners"), Rows(all, "pe_Owners"));
  EXPECT_EQ(Table("pe_Assets"), Rows(all, "pe_Assets"));
  // Owner 'O' exists, and asset 3 points at it, but asset 3 was never indexed. The index table has
  // no entry for 'O', so deep retrieval returns nullptr.
  EXPECT_EQ(nullptr, DeepRetrieveDO("pe_Owners", UnitOf("pe_Owners", "O")));
}

// Three instances, one per engine; each test name gets the engine's name as suffix.
INSTANTIATE_TEST_SUITE_P(Engines, PersonalityEnginesTest,
                         ::testing::Values(EngineCase{"PGSQL", "KT_PGSQL_DSN"},
                                           EngineCase{"MYSQL", "KT_MYSQL_DSN"},
                                           EngineCase{"SQLITE", "KT_SQLITE_DSN"}),
                         [](const ::testing::TestParamInfo<EngineCase>& info) {
                           // Test names allow only letters, digits and underscores. The engine
                           // names meet that.
                           return std::string(info.param.name);
                         });

}  // namespace
