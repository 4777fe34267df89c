// Data objects on the real engines (PostgreSQL, MariaDB and SQLite through ODBC): a data object
// built by hand is saved, fetched back by query, by criterion and by row unit and compared value
// for value; then changed, cloned, merged, saved and reloaded.
//
// The engines come from scripts/engines.sh (start DIR, then source DIR/engines.env). A missing
// variable or an engine that cannot be reached fails the test: nothing here is skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "dataobjecttestsupport.h"
#include "store/db/connectionpool.h"
#include "store/db/connparams.h"
#include "store/db/dbstatements.h"
#include "store/db/dialectregistry.h"
#include "store/db/providerregistry.h"
#include "store/db/seqgen.h"
#include "store/persistence/dataobjectchange.h"
#include "store/persistence/dataobjectfetch.h"
#include "store/persistence/dataobjectmerge.h"
#include "store/persistence/dataobjectsave.h"
#include "store/persistence/fksort.h"
#include "store/records/tablerecords.h"
#include "store/storetestsupport.h"

namespace {

using dotest::ValueText;

// One engine under test: name is handed to CreateConnParamsEntry as the engine and also names the
// test instance; variable is the environment variable that holds that engine's DSN.
struct EngineCase {
  const char* name;
  const char* variable;
};

// Lets gtest print a parameter as its engine name rather than as raw bytes.
void PrintTo(const EngineCase& engine, std::ostream* out) { *out << engine.name; }

// Parents come before children: SetUp drops the tables in reverse of this order and creates them
// in this order, so that every referenced table exists first.
const char* const kTables[] = {"do_Dept", "do_Emp", "do_Project", "do_Assign"};

// Every unit of a table as "column=value|..." texts, keyed by its key columns' texts.
std::map<std::string, std::string> Rows(DataObject* object, const char* table) {
  std::map<std::string, std::string> rows;
  RowCollection* collection = GetRowCollection(table, object);
  // A table with no collection gives an empty map, so two objects that both lack the table still
  // compare equal.
  if (collection == nullptr) return rows;
  for (RowUnit* unit = collection->firstRowUnit; unit != nullptr; unit = unit->next) {
    std::string text, key;
    for (int32_t i = 0; i < collection->columnCount; ++i) {
      std::string value = ValueText(object, unit, collection->columnNames[i]);
      // Doubles are normalized through stod and to_string so an engine's own formatting compares
      // equal to the built text; for example, "-2.25" and a fetched -2.25 both become "-2.250000".
      if (collection->columnTypes[i] == VEL_SQL_DOUBLE && value != "NULL") {
        value = std::to_string(std::stod(value));
      }
      // A DATE made from a text carries a midnight time part that a fetched DATE does not.
      const std::string midnight = " 00:00:00";
      if (collection->columnTypes[i] == VEL_SQL_DATE && value.size() > midnight.size() &&
          value.compare(value.size() - midnight.size(), midnight.size(), midnight) == 0) {
        value.resize(value.size() - midnight.size());
      }
      text += std::string(collection->columnNames[i]) + "=" + value + "|";
      // The key is made from the first two columns only, whatever the table's key is; a Dept unit
      // with id 1 is keyed "1,R&D 'Labs',".
      if (i < 2) key += value + ",";
    }
    // Units with the same first two texts overwrite one another here, so the map holds at most one
    // of them.
    rows[key] = text;
  }
  return rows;
}

class DataObjectEnginesTest : public ::testing::TestWithParam<EngineCase> {
 protected:
  void SetUp() override {
    // The memory pool comes first because everything set up below allocates from it, and TearDown
    // deinitializes it last.
    ASSERT_EQ(1, InitializeMemPool());
    // Providers are reset so each engine instance starts from a fresh registry.
    ResetDBProvidersForTesting();
    ASSERT_TRUE(InitDBProvider());
    const char* dsn = getenv(GetParam().variable);
    ASSERT_NE(nullptr, dsn) << GetParam().variable
                            << " is not set: run scripts/engines.sh start DIR and source "
                               "DIR/engines.env";
    ASSERT_NE(nullptr, getenv("ODBCINI")) << "ODBCINI is not set";
    // The ODBC connection string names the DSN taken from the environment.
    const std::string connect = std::string("DSN=") + dsn;
    ASSERT_TRUE(AddDataSource(CreateConnParamsEntry("s", 1, dsn, nullptr, nullptr, 0, "main", 1,
                                                    connect.c_str(), "ODBC", GetParam().name)));
    InitSQLGenerators();
    SetDSNMapValid(1, 0);
    // The "do_" prefix gives the schema the same table names as kTables.
    ASSERT_TRUE(dotest::DefineSchema("do_"));
    for (const char* table : kTables) {
      ASSERT_TRUE(AddDataSourceMapEntry(CreateDataSourceMapEntry(table, "main")));
    }
    ASSERT_TRUE(EstablishDBConnections()) << log_.Text();
    ASSERT_TRUE(InitSeqGenTable());
    // The first project takes id 100 from ProjSeq; the test's assignments use projId 100 and its
    // criterion filters on it, so both depend on this starting value.
    ASSERT_TRUE(SetSeqGenCountersForTesting("ProjSeq", 100, 399));
    ASSERT_TRUE(SetSeqGenCountersForTesting("AssignSeq", 3000000, 3000299));
    // Only PostgreSQL gets CASCADE on the DROP; the other engines get a plain DROP.
    const std::string cascade = std::string(GetParam().name) == "PGSQL" ? " CASCADE" : "";
    ConnectionHandle* handle = GetDBConnection("main");
    ASSERT_NE(nullptr, handle);
    // Dropping in reverse order removes children before parents. The results are not checked, so a
    // table that does not exist yet does not fail the setup.
    for (int i = 3; i >= 0; --i) {
      ExecuteUpdate(handle, ("DROP TABLE IF EXISTS " + std::string(kTables[i]) + cascade).c_str());
    }
    // The handle goes back to the pool before the tables are created.
    ReleaseDBConnection("main");
    for (const char* table : kTables) {
      ASSERT_TRUE(CreateTableInDB(table, "main")) << table << "\n" << log_.Text();
    }
  }
  void TearDown() override {
    // Objects and queries are freed before the pools and registries they came from are reset.
    for (DataObject* object : objects_) FreeDataObject(object);
    for (SelectQuery* query : queries_) FreeSelectQuery(query);
    FreeSeqGenTable();
    ResetConnectionPoolForTesting();
    ResetConnParamsForTesting();
    ResetSQLDialectsForTesting();
    ResetDBProvidersForTesting();
    FreeAllTableDefns();
    DeInitializeMemPool();
  }
  // Registers an object to be freed in TearDown and passes it through. A null object is not kept,
  // so the caller's ASSERT_NE still reports the failure.
  DataObject* Keep(DataObject* object) {
    if (object != nullptr) objects_.push_back(object);
    return object;
  }
  // Builds a query over whole tables with no select columns. The query is freed in TearDown.
  SelectQuery* Query(const std::vector<const char*>& tables) {
    SelectQuery* query = CreateSelectQuery();
    queries_.push_back(query);
    for (const char* table : tables) {
      AddQueryTable(query, CreateQueryTable(table, nullptr, query->pool));
    }
    return query;
  }
  // The texts are taken by value so their array stays alive for the call; a nullptr entry is a
  // NULL value, or a key that the save fills from a sequence.
  void Insert(DataObject* object, const char* table, std::vector<const char*> texts) {
    ASSERT_TRUE(InsertStringRowIntoDO(object, table, const_cast<char**>(texts.data())))
        << table << "\n" << log_.Text();
  }
  // Counts the DEBUG "RowState" lines for states 2, 5, 6, 9 and 13, which is the number of row
  // statements the saves have issued so far. The count is cumulative across the test.
  size_t Statements() const { return log_.Count("[DEBUG]", "RowState 2\n") +
                                     log_.Count("[DEBUG]", "RowState 5\n") +
                                     log_.Count("[DEBUG]", "RowState 6\n") +
                                     log_.Count("[DEBUG]", "RowState 9\n") +
                                     log_.Count("[DEBUG]", "RowState 13\n"); }

  storetest::CapturedLog log_;
  std::vector<DataObject*> objects_;
  std::vector<SelectQuery*> queries_;
};

TEST_P(DataObjectEnginesTest, SaveFetchChangeCloneMergeAndReload) {
  DataObject* built = Keep(CreateDataObject());
  // The collections are added children first on purpose, so the save itself has to put parents
  // before children.
  for (const char* table : {"do_Assign", "do_Emp", "do_Dept", "do_Project"}) {
    ASSERT_TRUE(AddNewRowCollectionToDO(built, table, nullptr));
  }
  Insert(built, "do_Dept", {"1", "R&D 'Labs'", "2001-02-03"});
  Insert(built, "do_Dept", {"2", nullptr, nullptr});
  // The texts carry quotes, a leap day and a negative double, so that escaping and conversions are
  // checked end to end.
  Insert(built, "do_Emp", {"1", "1", "O'Brien", "2020-02-29", "1234.5"});
  Insert(built, "do_Emp", {"1", "2", "Ann", nullptr, nullptr});
  Insert(built, "do_Emp", {"2", "1", "Bob \"B\"", "1999-12-31", "-2.25"});
  // The null project id is filled from ProjSeq (100) on save, and the null assignment ids come
  // from AssignSeq.
  Insert(built, "do_Project", {nullptr, "Dam", nullptr});
  Insert(built, "do_Assign", {nullptr, "1", "1", "100", "lead"});
  Insert(built, "do_Assign", {nullptr, "1", "2", "100", nullptr});
  ASSERT_TRUE(SaveDataObject(built)) << log_.Text();
  // 8 statements: 2 departments + 3 employees + 1 project + 2 assignments.
  EXPECT_EQ(8u, Statements());
  ASSERT_TRUE(SaveDataObject(built));
  EXPECT_EQ(8u, Statements()) << "a second save issues nothing";
  EXPECT_FALSE(log_.HasErrors()) << log_.Text();

  // By query: every table, value for value.
  for (const char* table : kTables) {
    // Each table is fetched whole and compared with what was built.
    DataObject* fetched = Keep(GetDataObject(Query({table})));
    ASSERT_NE(nullptr, fetched) << table << "\n" << log_.Text();
    EXPECT_EQ(Rows(built, table), Rows(fetched, table)) << table;
  }
  // A join: each parent once.
  SelectQuery* join = CreateSelectQuery();
  queries_.push_back(join);
  Vector* base = CreateColumnList(join->pool);
  Vector* ref = CreateColumnList(join->pool);
  AddColumnToList(join->pool, CreateListColumn("do_Dept", nullptr, "deptId", nullptr, 0,
                                               VEL_SQL_INT, 0, join->pool), base);
  AddColumnToList(join->pool, CreateListColumn("do_Emp", nullptr, "deptId", nullptr, 0,
                                               VEL_SQL_INT, 0, join->pool), ref);
  AddQueryJoin(join, CreateQueryJoin("do_Dept", nullptr, "do_Emp", nullptr, QUERY_LEFT_JOIN, base,
                                     ref, join->pool));
  DataObject* joined = Keep(GetDataObject(join));
  ASSERT_NE(nullptr, joined) << log_.Text();
  EXPECT_EQ(Rows(built, "do_Dept"), Rows(joined, "do_Dept"));
  EXPECT_EQ(Rows(built, "do_Emp"), Rows(joined, "do_Emp"));

  // By criterion.
  SelectQuery* holder = Query({});
  // A BIGINT value of 100 passed with length 8 matches both assignments, so the result must equal
  // the built collection.
  int64_t project = 100;
  QueryCriterion* criterion = CreateQueryCriterion(
      CreateQueryColumn("do_Assign", nullptr, "projId", nullptr, 0, VEL_SQL_BIGINT, 0,
                        holder->pool),
      &project, 8, QUERY_OPERATOR_EQUAL, holder->pool);
  Vector* assignOnly = CreatePoolList(built->pool);
  AppendPoolListText(assignOnly, "do_Assign", built->pool);
  DataObject* byCriterion = Keep(GetDataObjectByCriteria(assignOnly, criterion));
  ASSERT_NE(nullptr, byCriterion) << log_.Text();
  EXPECT_EQ(Rows(built, "do_Assign"), Rows(byCriterion, "do_Assign"));

  // By row unit: department 1 with its employees and their assignments.
  Vector* tables = CreatePoolList(built->pool);
  for (const char* table : {"do_Assign", "do_Emp", "do_Dept"}) {
    AppendPoolListText(tables, table, built->pool);
  }
  // The first Dept unit of built is department 1. It has employees 1 and 2, and both assignments
  // belong to it.
  DataObject* department = Keep(GetDataObjectByRowUnit(tables, GetFirstRowUnit("do_Dept", built)));
  ASSERT_NE(nullptr, department) << log_.Text();
  EXPECT_EQ(1, dotest::CountUnits(GetRowCollection("do_Dept", department)));
  EXPECT_EQ(2, dotest::CountUnits(GetRowCollection("do_Emp", department)));
  EXPECT_EQ(2, dotest::CountUnits(GetRowCollection("do_Assign", department)));
  EXPECT_EQ(Rows(built, "do_Assign"), Rows(department, "do_Assign"));

  // Change, save (one UPDATE), clone, change the clone, merge, save and reload.
  RowUnit* ann = GetRowUnitOnCriteria("do_Emp", department, "empNo = 2");
  ASSERT_NE(nullptr, ann);
  // The values and lengths are copied so the unit's own arrays stay untouched; changed is a
  // shallow copy that points at these copies and carries the new name.
  std::vector<void*> values(ann->values, ann->values + ann->columnCount);
  std::vector<int32_t> lengths(ann->lengths, ann->lengths + ann->columnCount);
  char renamed[] = "Ann O'Neil";
  values[2] = renamed;
  // 10 is the length of "Ann O'Neil".
  lengths[2] = 10;
  RowUnit changed = *ann;
  changed.values = values.data();
  changed.lengths = lengths.data();
  ASSERT_TRUE(UpdateRowUnit(&changed, department));
  ASSERT_TRUE(SaveDataObject(department)) << log_.Text();
  // The rename adds exactly one UPDATE: 8 + 1 = 9.
  EXPECT_EQ(9u, Statements());

  DataObject* clone = Keep(CloneDataObject(department));
  ASSERT_NE(nullptr, clone);
  // In the clone, Ann's assignment is removed and employee Cy is added; the merge carries both
  // changes into department.
  ASSERT_TRUE(DeleteRowUnitOnCriteria("do_Assign", clone, "empNo = 2"));
  Insert(clone, "do_Emp", {"1", "3", "Cy", nullptr, "7"});
  ASSERT_EQ(department, MergeDataObject(department, clone));
  ASSERT_TRUE(SaveDataObject(department)) << log_.Text();
  // The merge adds one DELETE and one INSERT: 9 + 2 = 11.
  EXPECT_EQ(11u, Statements());
  EXPECT_FALSE(log_.HasErrors()) << log_.Text();

  // This reloads department 1 from the database with the same table list.
  DataObject* reloaded = Keep(GetDataObjectByRowUnit(tables, GetFirstRowUnit("do_Dept", built)));
  ASSERT_NE(nullptr, reloaded) << log_.Text();
  EXPECT_EQ(Rows(department, "do_Emp"), Rows(reloaded, "do_Emp"));
  EXPECT_EQ(3, dotest::CountUnits(GetRowCollection("do_Emp", reloaded)));
  EXPECT_EQ(1, dotest::CountUnits(GetRowCollection("do_Assign", reloaded)));
  RowUnit* renamedUnit = GetRowUnitOnCriteria("do_Emp", reloaded, "empNo = 2");
  ASSERT_NE(nullptr, renamedUnit);
  EXPECT_EQ("Ann O'Neil", ValueText(reloaded, renamedUnit, "name"));
  // hired was NULL in the built row and stays NULL through the rename.
  EXPECT_EQ("NULL", ValueText(reloaded, renamedUnit, "hired"));
}

// Each instance is suffixed with its engine name, so a failure names the engine.
INSTANTIATE_TEST_SUITE_P(Engines, DataObjectEnginesTest,
                         ::testing::Values(EngineCase{"PGSQL", "KT_PGSQL_DSN"},
                                           EngineCase{"MYSQL", "KT_MYSQL_DSN"},
                                           EngineCase{"SQLITE", "KT_SQLITE_DSN"}),
                         [](const ::testing::TestParamInfo<EngineCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
