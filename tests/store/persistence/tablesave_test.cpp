// Saving tables over a scripted provider that records every statement and fails the ones a test
// names (refused, connection lost, database locked), so that each path of the row state machine is
// seen statement by statement; the save lists and XML data files that drive it; and saves to a
// real SQLite database through its ODBC driver, read back value for value.
#include "store/persistence/tablesave.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "common/locklist.h"
#include "common/mempool.h"
#include "common/stringutils.h"
#include "store/base/tesselroot.h"
#include "store/db/seqgen.h"
#include "store/db/sqliteodbcdriver.h"
#include "store/dictionary/dictionaryreader.h"
#include "store/values/datetimevalues.h"
#include "store/values/typecodes.h"
#include "store/values/valueconversion.h"
#include "store/db/connectionhealth.h"
#include "store/db/dbprovider.h"
#include "store/dictionary/dictionarymodel.h"
#include "store/storetestsupport.h"
#include "store/tables/criteria.h"
#include "store/tables/notifications.h"
#include "store/tables/tabledata.h"

namespace {

// ---------------------------------------------------------------------------------------------
// The scripted provider

// A statement containing `contains` fails with `failure`, `times` times (-1: always).
struct FailureRule {
  std::string contains;
  StatementFailure failure;
  // Counts down once per statement the rule fails; at 0 the rule is skipped, and -1 never reaches
  // 0, so it fails every matching statement.
  int times;
};

// The scripted provider's whole state, replaced by a fresh Script in each SetUp; statements keeps
// every SQL text Run saw, in order, whether it failed or not.
struct Script {
  std::vector<std::string> statements;
  std::vector<FailureRule> rules;
  bool refuseConnect = false;
  int connects = 0;
  // What a query answers: a result set made on demand, or an empty one.
  DBResultSet* (*answer)(const std::string& sql) = nullptr;
};
// One global because the provider's callbacks are plain function pointers that receive no context
// of their own.
Script gv_script;

// Kept in the handle's driverConnection; lastFailure is what Run decided for the most recent
// statement, and broken, once set, stays set for the life of the connection.
struct ScriptConnection {
  StatementFailure lastFailure = STATEMENT_FAILURE_NONE;
  bool broken = false;
};

ScriptConnection* ConnectionOf(const ConnectionHandle* handle) {
  return handle != nullptr ? static_cast<ScriptConnection*>(handle->driverConnection) : nullptr;
}

// Hands out a zeroed handle named after the entry's connection name and owning a new
// ScriptConnection that ScriptedClose deletes; with refuseConnect it answers nullptr and the
// connect count stays as it was.
ConnectionHandle* ScriptedConnect(ConnParamsEntry* entry) {
  if (gv_script.refuseConnect) return nullptr;
  ++gv_script.connects;
  ConnectionHandle* handle = static_cast<ConnectionHandle*>(calloc(1, sizeof(ConnectionHandle)));
  AllocateAndSetString(&handle->connectionName, entry->connectionName);
  handle->driverConnection = new ScriptConnection;
  return handle;
}

// Frees only the per-connection state and clears the pointer; the handle itself is left to its
// caller.
bool ScriptedClose(ConnectionHandle* handle) {
  delete ConnectionOf(handle);
  handle->driverConnection = nullptr;
  return true;
}

// Records the statement and answers how it ends.
StatementFailure Run(ConnectionHandle* handle, const char* sql) {
  gv_script.statements.push_back(sql);
  StatementFailure failure = STATEMENT_FAILURE_NONE;
  // The first rule whose text occurs in the statement and that has not run out decides, and later
  // rules are not consulted; a rule with times 1 fails one statement, drops to 0 and is skipped
  // from then on.
  for (FailureRule& rule : gv_script.rules) {
    if (rule.times == 0 || strstr(sql, rule.contains.c_str()) == nullptr) continue;
    if (rule.times > 0) --rule.times;
    failure = rule.failure;
    break;
  }
  ScriptConnection* connection = ConnectionOf(handle);
  // A connection that once lost its link fails every later statement with CONNECTION whatever the
  // rules say, which is why tests close and re-establish connections before saving again.
  if (connection->broken) failure = STATEMENT_FAILURE_CONNECTION;
  connection->lastFailure = failure;
  if (failure == STATEMENT_FAILURE_CONNECTION) connection->broken = true;
  return failure;
}

// 1 for success and 0 for any failure, the answer callers of ExecuteUpdate compare with 1.
int ScriptedUpdate(ConnectionHandle* handle, const char* sql) {
  return Run(handle, sql) == STATEMENT_FAILURE_NONE ? 1 : 0;
}

DBResultSet* ScriptedQuery(ConnectionHandle* handle, const char* sql) {
  // A failed query answers nullptr; otherwise the test's answer, or a result set with no columns
  // and no rows, so a look-up finds nothing stored.
  if (Run(handle, sql) != STATEMENT_FAILURE_NONE) return nullptr;
  if (gv_script.answer != nullptr) return gv_script.answer(sql);
  return CreateResultSet(nullptr, nullptr, 0);
}

// Both health callbacks read only what Run last recorded on the connection, which is how the save
// can tell a refused statement from a lost connection or a locked database.
StatementFailure ScriptedLastFailure(const ConnectionHandle* handle) {
  return ConnectionOf(handle)->lastFailure;
}
bool ScriptedIsBroken(const ConnectionHandle* handle) { return ConnectionOf(handle)->broken; }

// Registered under SCRIPTED, the name SetUp loads and the data source gives as its provider; the
// slots left nullptr are not supplied.
const DBProvider kScriptedProvider = {"SCRIPTED", ScriptedConnect, ScriptedUpdate, ScriptedQuery,
                                      ScriptedClose, nullptr,        nullptr,        nullptr,
                                      nullptr,    nullptr};
const ConnectionHealth kScriptedHealth = {ScriptedLastFailure, ScriptedIsBroken};

// ---------------------------------------------------------------------------------------------
// Tables and rows

void DefineTable(const char* name, const std::vector<std::pair<const char*, uint8_t>>& columns,
                 const char* key) {
  Vector* vector = CreateVector();
  for (const auto& [columnName, type] : columns) {
    // Every column gets the same fixed arguments; only its name and type vary between the tables
    // defined here.
    ASSERT_EQ(1, AddElementData(vector, CreateColumnDefn(columnName, type, nullptr, 0, 0, nullptr,
                                                         nullptr, 40, 1, nullptr)));
  }
  // Zeroed so that with no key the constraints carry no key columns and a count of 0, as the Loose
  // table needs.
  ConstraintDefn* constraints = static_cast<ConstraintDefn*>(calloc(1, sizeof(ConstraintDefn)));
  if (key != nullptr) {
    constraints->primaryKeyColumns = static_cast<char**>(calloc(1, sizeof(char*)));
    AllocateAndSetString(&constraints->primaryKeyColumns[0], key);
    constraints->primaryKeyCount = 1;
  }
  ASSERT_TRUE(AddTableDefn(CreateTableDefn(name, nullptr, vector, constraints)));
}

// Hosts: ID (INT, key), NAME and NOTE (VARCHAR).
void DefineHosts(const char* name = "Hosts", const char* key = "ID") {
  DefineTable(name, {{"ID", VEL_SQL_INT}, {"NAME", VEL_SQL_VARCHAR}, {"NOTE", VEL_SQL_VARCHAR}},
              key);
}

// The four host-order bytes an INT column holds in memory, as AddHost stores ID; used to build
// stored rows that compare equal to it.
std::string IntBytes(int32_t value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof(value));
}

// Appends a row of Hosts-shaped tables in the given state; an empty note is absent.
RowObject* AddHost(const char* table, uint8_t flags, int32_t id, const std::string& name,
                   const std::string& note = "") {
  // Every row here has exactly the three Hosts columns; the zeroed arrays leave an empty note as a
  // null value of length 0, which the statements show as NULL.
  void** values = static_cast<void**>(calloc(3, sizeof(void*)));
  int32_t* lengths = static_cast<int32_t*>(calloc(3, sizeof(int32_t)));
  values[0] = calloc(5, 1);
  memcpy(values[0], &id, 4);
  lengths[0] = 4;
  values[1] = strdup(name.c_str());
  lengths[1] = static_cast<int32_t>(name.size());
  if (!note.empty()) {
    values[2] = strdup(note.c_str());
    lengths[2] = static_cast<int32_t>(note.size());
  }
  RowObject* row = CreateNewRowObject(values, lengths);
  // The row enters the table either as in the database or as new, and the requested flags, any
  // combination, are written only once AddNewRow has accepted it; ROW_IN_DATABASE | ROW_DELETED
  // first goes in as ROW_IN_DATABASE.
  row->flags = (flags & ROW_IN_DATABASE) != 0 ? ROW_IN_DATABASE : ROW_NEW;
  EXPECT_TRUE(AddNewRow(table, row));
  row->flags = flags;
  return row;
}

// Follows firstRow and next from the head of the table's list; the table must exist, since the
// lookup's result is used unchecked.
std::vector<RowObject*> Rows(const char* table) {
  std::vector<RowObject*> rows;
  for (RowObject* row = GetTableDataByName(table)->firstRow; row != nullptr; row = row->next) {
    rows.push_back(row);
  }
  return rows;
}

// The flags of every row as plain ints in list order; in these tests 1 is a saved row, 2 a new
// one, 5 an updated and 9 a deleted row still in the database.
std::vector<int> Flags(const char* table) {
  std::vector<int> flags;
  for (const RowObject* row : Rows(table)) flags.push_back(row->flags);
  return flags;
}

// A one-row result of the table's columns holding the given stored values (none: NULL).
DBResultSet* OneRow(const char* tableName, const std::vector<std::optional<std::string>>& values) {
  // The columns come from the table definition, in its order and with its types, so the result
  // lines up with the rows the save holds; a nullopt value becomes length 0 with a null pointer, a
  // NULL.
  const TableDefn* table = GetTableDefnByName(tableName);
  const int32_t count = table->columns->count;
  ResultColumn* columns = static_cast<ResultColumn*>(calloc(count, sizeof(ResultColumn)));
  int32_t i = 0;
  for (const VectorNode* node = table->columns->first; node != nullptr; node = node->next, ++i) {
    const ColumnDefn* column = static_cast<const ColumnDefn*>(node->element);
    AllocateAndSetString(&columns[i].name, column->name);
    columns[i].type = column->dataType;
  }
  ResultValue* list = nullptr;
  for (const std::optional<std::string>& value : values) {
    list = AppendResultValue(list, value ? static_cast<uint32_t>(value->size()) : 0,
                             value ? value->data() : nullptr);
  }
  return CreateResultSet(AppendResultRow(nullptr, list), columns, count);
}

// What the delete listener heard.
struct Heard {
  std::string table;
  int flags;
  std::string name;
};
std::vector<Heard> gv_heard;

// Records the table name as the notification carries it, the row's flags and its NAME column; a
// null NAME is recorded as empty.
int RecordDelete(IMDSNotification* notification, const char*) {
  const RowObject* row = notification->row;
  gv_heard.push_back({notification->tableName, row->flags,
                      row->values[1] != nullptr ? static_cast<const char*>(row->values[1]) : ""});
  return 0;
}

// Listens for the deletes of a table named by a literal (listeners borrow their table names).
void ListenForDeletesOn(const char* table) {
  // Static so the null-terminated name arrays outlive the call; when the outer vector grows its
  // inner vectors are moved, so the buffers already handed to earlier listeners stay where they
  // are.
  static std::vector<std::vector<char*>> tableLists;
  tableLists.push_back({const_cast<char*>(table), nullptr});
  ASSERT_TRUE(AddNotificationListener(strdup("deletes"), ROW_DELETED, RecordDelete, 1,
                                      tableLists.back().data()));
}

constexpr const char* kConnection = "main";

class TableSaveTest : public ::testing::Test {
 protected:
  // Each test starts from an empty script and no heard deletes, registers the scripted provider
  // and its health callbacks, one data source main using it with the SQLITE dialect, and Hosts
  // defined, mapped to main and created in the store.
  void SetUp() override {
    gv_script = Script{};
    gv_heard.clear();
    InitTableDataVect();
    InitNotification();
    ResetSQLDialectsForTesting();
    InitSQLGenerators();
    ResetDBProvidersForTesting();
    ASSERT_TRUE(InitDBProvider());
    ASSERT_TRUE(AddDBProvider(&kScriptedProvider));
    ASSERT_EQ(1, LoadDBProvider("SCRIPTED"));
    ASSERT_TRUE(RegisterConnectionHealth("SCRIPTED", &kScriptedHealth));
    ASSERT_TRUE(AddDataSource(CreateConnParamsEntry("s", 1, "none", nullptr, nullptr, 0,
                                                    kConnection, 0, nullptr, "SCRIPTED",
                                                    "SQLITE")));
    SetDSNMapValid(1, 0);
    ASSERT_TRUE(EstablishDBConnections());
    DefineHosts();
    Map("Hosts");
    ASSERT_TRUE(CreateTable("Hosts"));
  }
  void TearDown() override {
    // The row hook is cleared first so a test that set one and then failed leaves none behind; the
    // rest undoes what SetUp built.
    SetSaveTableRowHookForTesting(nullptr, nullptr);
    ResetTableDataVectForTesting();
    DeInitNotification();
    CloseAllDBConnections();
    ResetConnectionPoolForTesting();
    ResetConnParamsForTesting();
    FreeAllTableDefns();
    ResetSQLDialectsForTesting();
    ResetDBProvidersForTesting();
    ResetConnectionHealthForTesting();
    ResetTesselRootForTesting();
  }
  static void Map(const char* table) {
    ASSERT_TRUE(AddDataSourceMapEntry(CreateDataSourceMapEntry(table, kConnection)));
  }
  // Rules are consulted in the order added; times defaults to -1, which never runs out.
  static void Fail(const std::string& contains, StatementFailure failure, int times = -1) {
    gv_script.rules.push_back({contains, failure, times});
  }
  static void ListenForDeletes() { ListenForDeletesOn("Hosts"); }
  // Swapping leaves the log empty, so each check sees only the statements made since the last
  // call.
  static std::vector<std::string> TakeStatements() {
    std::vector<std::string> statements;
    statements.swap(gv_script.statements);
    return statements;
  }

  storetest::CapturedLog log_;
};

TEST_F(TableSaveTest, EachChangedRowGivesOneStatementInRowOrder) {
  ListenForDeletes();
  AddHost("Hosts", ROW_NEW, 1, "new");
  AddHost("Hosts", ROW_IN_DATABASE | ROW_UPDATED, 2, "changed", "n");
  AddHost("Hosts", ROW_IN_DATABASE | ROW_DELETED, 3, "deleted");
  AddHost("Hosts", ROW_IN_DATABASE, 4, "unchanged");
  AddHost("Hosts", ROW_NEW | ROW_UPDATED, 5, "new and changed");
  const int32_t rowCount = GetTableDataByName("Hosts")->rowCount;

  // The name is given in lower case; the save still finds Hosts, and the delete listener hears the
  // name as it was passed, hosts.
  EXPECT_TRUE(SaveTable("hosts"));
  // One statement per changed row in list order: the unchanged row 4 gives none and a row both new
  // and updated is inserted; the texts, double spaces included, are exactly what the generator
  // writes.
  const std::vector<std::string> expected = {
      "insert into  Hosts values(1,'new',NULL);",
      "update Hosts set NAME='changed',NOTE='n' where ID=2",
      "delete from Hosts  where ID=3",
      "insert into  Hosts values(5,'new and changed',NULL);",
  };
  EXPECT_EQ(expected, TakeStatements());
  // Every saved row is back to 1 and the deleted row is gone from the list, leaving four.
  EXPECT_EQ((std::vector<int>{1, 1, 1, 1}), Flags("Hosts"));
  std::vector<std::string> names;
  for (const RowObject* row : Rows("Hosts")) names.push_back(static_cast<char*>(row->values[1]));
  EXPECT_EQ((std::vector<std::string>{"new", "changed", "unchanged", "new and changed"}), names);
  EXPECT_EQ(rowCount, GetTableDataByName("Hosts")->rowCount);
  ASSERT_EQ(1u, gv_heard.size());
  EXPECT_EQ("hosts", gv_heard[0].table);
  EXPECT_EQ(ROW_DELETED, gv_heard[0].flags);
  EXPECT_EQ("deleted", gv_heard[0].name);
  EXPECT_TRUE(log_.Has("[TRACE]", "@@@ Inside SaveTable @@@\n"));
  EXPECT_FALSE(log_.HasErrors()) << log_.Text();

  // Saved rows are left alone by the next save; the table's last row is still right.
  EXPECT_TRUE(SaveTable("Hosts"));
  EXPECT_TRUE(TakeStatements().empty());
  AddHost("Hosts", ROW_NEW, 6, "appended");
  EXPECT_EQ(5u, Rows("Hosts").size());
  EXPECT_EQ("appended", std::string(static_cast<char*>(Rows("Hosts").back()->values[1])));
}

TEST_F(TableSaveTest, DeletingEveryRowAndTheLastRowKeepsTheListWhole) {
  // With every row deleted the list must end up empty; then removing the last of two rows must
  // still let a later append land after the kept row, giving 1 then 2.
  for (int id = 1; id <= 3; ++id) AddHost("Hosts", ROW_IN_DATABASE | ROW_DELETED, id, "gone");
  EXPECT_TRUE(SaveTable("Hosts"));
  EXPECT_EQ(3u, TakeStatements().size());
  EXPECT_EQ(nullptr, GetTableDataByName("Hosts")->firstRow);
  AddHost("Hosts", ROW_IN_DATABASE, 9, "kept");
  AddHost("Hosts", ROW_IN_DATABASE | ROW_DELETED, 10, "last");
  EXPECT_TRUE(SaveTable("Hosts"));
  AddHost("Hosts", ROW_NEW, 11, "after");
  EXPECT_EQ((std::vector<int>{1, 2}), Flags("Hosts"));
}

TEST_F(TableSaveTest, RowsInOtherStatesAreLeftAsTheyAre) {
  // The flag values that do give statements elsewhere are 2, 5, 6 and 9; none of these does, and
  // each row keeps its value untouched.
  for (uint8_t flags : {0, 1, 3, 4, 7, 8, 10, 12, 14}) AddHost("Hosts", flags, flags, "x");
  EXPECT_TRUE(SaveTable("Hosts"));
  EXPECT_TRUE(TakeStatements().empty());
  EXPECT_EQ((std::vector<int>{0, 1, 3, 4, 7, 8, 10, 12, 14}), Flags("Hosts"));
}

TEST_F(TableSaveTest, ARefusedStatementKeepsItsRowAndTheRestOfTheTableIsSaved) {
  AddHost("Hosts", ROW_IN_DATABASE | ROW_UPDATED, 1, "FAIL");
  AddHost("Hosts", ROW_NEW, 2, "next");
  AddHost("Hosts", ROW_IN_DATABASE | ROW_DELETED, 3, "FAIL");
  AddHost("Hosts", ROW_IN_DATABASE | ROW_UPDATED, 4, "last");
  // The first rule catches only the update of row 1, since the delete of row 3 does not contain
  // its name; the second catches that delete. A refusal does not stop the table, so all four are
  // tried and rows 2 and 4 are saved.
  Fail("FAIL", STATEMENT_FAILURE_REFUSED);
  Fail("ID=3", STATEMENT_FAILURE_REFUSED);

  EXPECT_FALSE(SaveTable("Hosts"));
  EXPECT_EQ(4u, TakeStatements().size());
  // Rows 1 and 3 keep 5 and 9, and a single refusal makes the whole save answer false.
  EXPECT_EQ((std::vector<int>{5, 1, 9, 1}), Flags("Hosts"));
  EXPECT_TRUE(log_.Has("[ERROR]", "Error in executing update query \n"));
  EXPECT_TRUE(log_.Has("[ERROR]", "QUERY : update Hosts set NAME='FAIL',NOTE=NULL where ID=1\n"));
  EXPECT_TRUE(log_.Has("[ERROR]", "QUERY : delete from Hosts  where ID=3\n"));

  // The next save tries the kept rows again, and only them.
  gv_script.rules.clear();
  EXPECT_TRUE(SaveTable("Hosts"));
  EXPECT_EQ((std::vector<std::string>{"update Hosts set NAME='FAIL',NOTE=NULL where ID=1",
                                      "delete from Hosts  where ID=3"}),
            TakeStatements());
  // Row 3 was deleted this time, leaving three rows.
  EXPECT_EQ((std::vector<int>{1, 1, 1}), Flags("Hosts"));
}

TEST_F(TableSaveTest, ARowWhoseStatementCannotBeWrittenKeepsItsStateAndFailsTheSave) {
  // With its key value gone no WHERE clause can be written, so nothing is sent for this row, it
  // keeps 5, and the next row is still inserted.
  RowObject* keyless = AddHost("Hosts", ROW_IN_DATABASE | ROW_UPDATED, 1, "no key");
  free(keyless->values[0]);
  keyless->values[0] = nullptr;
  keyless->lengths[0] = 0;
  AddHost("Hosts", ROW_NEW, 2, "next");
  EXPECT_FALSE(SaveTable("Hosts"));
  EXPECT_EQ((std::vector<std::string>{"insert into  Hosts values(2,'next',NULL);"}),
            TakeStatements());
  EXPECT_EQ((std::vector<int>{5, 1}), Flags("Hosts"));
  EXPECT_TRUE(log_.Has("[ERROR]", "Cannot write the statement for a row of table Hosts; the row "
                                  "keeps its state\n"));
}

// A lost connection and a locked database both end the table at the failing row.
struct StopCase {
  // The failure of the one statement that fails; failingState is that row's state, and
  // outcomeUnknown whether the row should come out marked.
  StatementFailure failure;
  uint8_t failingState;
  bool outcomeUnknown;
};

class TableSaveStopTest : public TableSaveTest,
                          public ::testing::WithParamInterface<StopCase> {};

TEST_P(TableSaveStopTest, TheTableStopsAtTheFailingRowAndTheRestKeepTheirState) {
  const StopCase& c = GetParam();
  AddHost("Hosts", ROW_NEW, 1, "first");
  AddHost("Hosts", ROW_IN_DATABASE | ROW_UPDATED, 2, "second");
  RowObject* failing = AddHost("Hosts", c.failingState, 3, "CUT");
  AddHost("Hosts", ROW_IN_DATABASE | ROW_DELETED, 4, "later");
  AddHost("Hosts", ROW_NEW, 5, "later");
  // Rows 1 and 2 are saved, row 3's statement fails, and the save stops there: rows 4 and 5 keep 9
  // and 2 without a statement tried.
  Fail("CUT", c.failure, 1);

  EXPECT_FALSE(SaveTable("Hosts"));
  std::vector<std::string> statements = TakeStatements();
  ASSERT_EQ(3u, statements.size()) << "no statement is tried after the failing one";
  EXPECT_NE(std::string::npos, statements[2].find("CUT"));
  EXPECT_EQ((std::vector<int>{1, 1, c.failingState, 9, 2}), Flags("Hosts"));
  EXPECT_EQ(c.outcomeUnknown ? 1 : 0, failing->insertOutcomeUnknown);
  EXPECT_TRUE(log_.Has("[ERROR]", c.failure == STATEMENT_FAILURE_CONNECTION
                                      ? "Connection main was lost while saving table Hosts; the "
                                        "rows not yet saved keep their state\n"
                                      : "The database of connection main is locked; saving "
                                        "table Hosts stops and the rows not yet saved keep their "
                                        "state\n"));
}

// Of the five cases only the two INSERTs on a lost connection expect insertOutcomeUnknown set; an
// UPDATE on a lost connection and either statement on a locked database expect it clear.
INSTANTIATE_TEST_SUITE_P(
    Failures, TableSaveStopTest,
    ::testing::Values(StopCase{STATEMENT_FAILURE_CONNECTION, ROW_NEW, true},
                      StopCase{STATEMENT_FAILURE_CONNECTION, ROW_NEW | ROW_UPDATED, true},
                      StopCase{STATEMENT_FAILURE_CONNECTION, ROW_IN_DATABASE | ROW_UPDATED, false},
                      StopCase{STATEMENT_FAILURE_LOCKED, ROW_NEW, false},
                      StopCase{STATEMENT_FAILURE_LOCKED, ROW_IN_DATABASE | ROW_UPDATED, false}));

// An INSERT whose reply was lost, then the next save on a fresh connection.
class UnknownOutcomeTest : public TableSaveTest {
 protected:
  // Leaves row 1 saved, row 7's INSERT cut by a lost connection with its outcome unknown, and row
  // 8 untried, so the flags read 1, 2, 2; the old connection stays broken in the script, hence the
  // reconnect.
  void SetUp() override {
    TableSaveTest::SetUp();
    AddHost("Hosts", ROW_NEW, 1, "before");
    row_ = AddHost("Hosts", ROW_NEW, 7, "lost", "reply");
    AddHost("Hosts", ROW_NEW, 8, "after");
    Fail("'lost'", STATEMENT_FAILURE_CONNECTION, 1);
    ASSERT_FALSE(SaveTable("Hosts"));
    ASSERT_EQ(1, row_->insertOutcomeUnknown);
    TakeStatements();
    // The pool hands out a fresh connection for the next save.
    CloseAllDBConnections();
    ASSERT_TRUE(EstablishDBConnections());
  }
  RowObject* row_ = nullptr;
};

// Equal to row 7 in every column, note included, as the look-up would find it had its INSERT been
// committed.
DBResultSet* SameRow(const std::string&) {
  return OneRow("Hosts", {IntBytes(7), std::string("lost"), std::string("reply")});
}
// Same key, but NOTE is NULL where row 7 holds reply, so the comparison must fail.
DBResultSet* DifferentRow(const std::string&) {
  return OneRow("Hosts", {IntBytes(7), std::string("lost"), std::nullopt});
}

TEST_F(UnknownOutcomeTest, TheSameStoredRowIsTakenAsSavedWithoutASecondInsert) {
  gv_script.answer = SameRow;
  EXPECT_TRUE(SaveTable("Hosts"));
  // The look-up selects by the row's key before anything else is sent; finding an equal row, the
  // save clears the mark without inserting row 7 and goes on with row 8.
  EXPECT_EQ((std::vector<std::string>{"select * from Hosts where ID=7",
                                      "insert into  Hosts values(8,'after',NULL);"}),
            TakeStatements());
  EXPECT_EQ((std::vector<int>{1, 1, 1}), Flags("Hosts"));
  EXPECT_EQ(0, row_->insertOutcomeUnknown);
  EXPECT_EQ(0u, log_.Count("[ERROR]", "Table Hosts holds a different row"));
}

TEST_F(UnknownOutcomeTest, ADifferentStoredRowIsReportedAndTheRowKeepsItsState) {
  gv_script.answer = DifferentRow;
  EXPECT_FALSE(SaveTable("Hosts"));
  EXPECT_EQ((std::vector<std::string>{"select * from Hosts where ID=7",
                                      "insert into  Hosts values(8,'after',NULL);"}),
            TakeStatements());
  // Row 7 stays new and marked, yet the table is not stopped: row 8 is still inserted.
  EXPECT_EQ((std::vector<int>{1, 2, 1}), Flags("Hosts"));
  EXPECT_EQ(1, row_->insertOutcomeUnknown);
  EXPECT_TRUE(log_.Has("[ERROR]", "Table Hosts holds a different row under the key of a row "
                                  "whose INSERT had no reply; the row keeps its state\n"));
}

TEST_F(UnknownOutcomeTest, AnAbsentRowIsInserted) {
  // With no answer set the look-up returns an empty result, so row 7 is inserted as usual.
  EXPECT_TRUE(SaveTable("Hosts"));
  EXPECT_EQ((std::vector<std::string>{"select * from Hosts where ID=7",
                                      "insert into  Hosts values(7,'lost','reply');",
                                      "insert into  Hosts values(8,'after',NULL);"}),
            TakeStatements());
  EXPECT_EQ((std::vector<int>{1, 1, 1}), Flags("Hosts"));
  EXPECT_EQ(0, row_->insertOutcomeUnknown);
}

TEST_F(UnknownOutcomeTest, ALookUpOnALostConnectionStopsTheTableAgain) {
  // The select itself loses the connection, so the table stops before row 8 and both rows keep 2.
  Fail("select", STATEMENT_FAILURE_CONNECTION, 1);
  EXPECT_FALSE(SaveTable("Hosts"));
  EXPECT_EQ((std::vector<std::string>{"select * from Hosts where ID=7"}), TakeStatements());
  EXPECT_EQ((std::vector<int>{1, 2, 2}), Flags("Hosts"));
  EXPECT_EQ(1, row_->insertOutcomeUnknown);
}

TEST_F(TableSaveTest, AnInsertOfUnknownOutcomeInATableWithoutKeyIsSentAgain) {
  // A table without a key gives no statement to look the row up by, so after the lost reply the
  // INSERT is simply sent again.
  DefineHosts("Loose", nullptr);
  Map("Loose");
  ASSERT_TRUE(CreateTable("Loose"));
  RowObject* row = AddHost("Loose", ROW_NEW, 1, "lost");
  Fail("'lost'", STATEMENT_FAILURE_CONNECTION, 1);
  EXPECT_FALSE(SaveTable("Loose"));
  CloseAllDBConnections();
  ASSERT_TRUE(EstablishDBConnections());
  TakeStatements();
  EXPECT_TRUE(SaveTable("Loose"));
  EXPECT_EQ((std::vector<std::string>{"insert into  Loose values(1,'lost',NULL);"}),
            TakeStatements());
  EXPECT_EQ(ROW_IN_DATABASE, row->flags);
}

TEST_F(TableSaveTest, ATableLoadedByAQueryUpdatesOnlyTheColumnsItLoaded) {
  TableData* table = GetTableDataByName("Hosts");
  // Marks ID and NAME as loaded and NOTE as not; the UPDATE then sets only NAME, since ID is the
  // key and stays in the WHERE clause.
  table->loadedColumns = static_cast<uint8_t*>(calloc(3, 1));
  table->loadedColumns[0] = 1;
  table->loadedColumns[1] = 1;
  AddHost("Hosts", ROW_IN_DATABASE | ROW_UPDATED, 1, "renamed");
  EXPECT_TRUE(SaveTable("Hosts"));
  EXPECT_EQ((std::vector<std::string>{"update Hosts set NAME='renamed' where ID=1"}),
            TakeStatements());
}

TEST_F(TableSaveTest, AMissingTableMapEntryOrConnectionFailsTheSave) {
  AddHost("Hosts", ROW_NEW, 1, "kept");
  // An unknown table name and a null name both fail without touching Hosts.
  EXPECT_FALSE(SaveTable("Nowhere"));
  EXPECT_FALSE(SaveTable(nullptr));
  DefineHosts("Unmapped");
  ASSERT_TRUE(CreateTable("Unmapped"));
  // Unmapped exists in the store but has no data source map entry.
  EXPECT_FALSE(SaveTable("Unmapped"));
  EXPECT_TRUE(log_.Has("[ERROR]", "No DataSourceMap Entry for Table name Unmapped \n"));
  CloseAllDBConnections();
  // With the connections closed the save fails and the row keeps 2.
  EXPECT_FALSE(SaveTable("Hosts"));
  EXPECT_EQ((std::vector<int>{2}), Flags("Hosts"));
  // Every failing path gave the lock back.
  ASSERT_TRUE(EstablishDBConnections());
  EXPECT_TRUE(SaveTable("Hosts"));
  EXPECT_EQ((std::vector<int>{1}), Flags("Hosts"));
}

struct HookCall {
  std::string table;
  int index;
  // How many statements the script had logged when the hook ran.
  size_t statementsBefore;
};
std::vector<HookCall> gv_hookCalls;

// context points at the test's call counter.
void RecordHook(const char* table, int index, void* context) {
  gv_hookCalls.push_back({table, index, gv_script.statements.size()});
  *static_cast<int*>(context) += 1;
}

TEST_F(TableSaveTest, TheRowHookRunsBeforeEachStatementWithTheRowsPosition) {
  gv_hookCalls.clear();
  int calls = 0;
  SetSaveTableRowHookForTesting(RecordHook, &calls);
  AddHost("Hosts", ROW_IN_DATABASE, 1, "unchanged");
  AddHost("Hosts", ROW_IN_DATABASE | ROW_DELETED, 2, "deleted");
  AddHost("Hosts", ROW_NEW, 3, "new");
  // Only rows that get a statement call the hook: the unchanged row at position 0 does not, the
  // deleted one at 1 and the new one at 2 do, each before its own statement, as the counts 0 and 1
  // show.
  EXPECT_TRUE(SaveTable("Hosts"));
  ASSERT_EQ(2, calls);
  EXPECT_EQ("Hosts", gv_hookCalls[0].table);
  EXPECT_EQ(1, gv_hookCalls[0].index);
  EXPECT_EQ(0u, gv_hookCalls[0].statementsBefore);
  EXPECT_EQ(2, gv_hookCalls[1].index);
  EXPECT_EQ(1u, gv_hookCalls[1].statementsBefore);
  // Once cleared, the hook is not called by the further save, so the count stays 2.
  SetSaveTableRowHookForTesting(nullptr, nullptr);
  AddHost("Hosts", ROW_NEW, 4, "new");
  EXPECT_TRUE(SaveTable("Hosts"));
  EXPECT_EQ(2, calls);
}

// Whether another thread got the table-store lock while a row of the save was being written.
struct LockProbe {
  // acquired is set by the probe thread; acquiredDuringSave keeps its value as it stood 100 ms
  // into the first row's save.
  std::atomic<bool> acquired{false};
  std::atomic<bool> acquiredDuringSave{false};
  std::thread thread;
};

void ProbeTheLock(const char*, int, void* context) {
  LockProbe* probe = static_cast<LockProbe*>(context);
  // Only the first hook call starts a thread; later rows find it joinable and return at once.
  if (probe->thread.joinable()) return;
  probe->thread = std::thread([probe] {
    AcquireLock(&gv_tableStoreLock);
    probe->acquired = true;
    ReleaseLock(&gv_tableStoreLock);
  });
  // A save that held no lock would let the other thread through in this time.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  probe->acquiredDuringSave = probe->acquired.load();
}

TEST_F(TableSaveTest, NoOtherThreadTakesTheTableStoreLockWhileATableIsSaved) {
  LockProbe probe;
  SetSaveTableRowHookForTesting(ProbeTheLock, &probe);
  AddHost("Hosts", ROW_NEW, 1, "new");
  // The probe thread must stay blocked through the whole sleep and take the lock only after the
  // save returns; the join waits for that.
  EXPECT_TRUE(SaveTable("Hosts"));
  ASSERT_TRUE(probe.thread.joinable());
  probe.thread.join();
  EXPECT_FALSE(probe.acquiredDuringSave);
  EXPECT_TRUE(probe.acquired);
}

// ---------------------------------------------------------------------------------------------
// Saving several tables

TEST_F(TableSaveTest, SaveAllTablesTriesEveryTableAndSkipsCustomViewData) {
  DefineHosts("Other");
  Map("Other");
  ASSERT_TRUE(CreateTable("Other"));
  Vector* columns = CreateVector();
  char** names = static_cast<char**>(calloc(1, sizeof(char*)));
  AllocateAndSetString(&names[0], "Hosts");
  CustomViewDefn* view = CreateCustomViewDefn(1, names, columns);
  // HostsView is custom view data over Hosts and is mapped as well; SaveAllTables must pass it
  // over, so only two SaveTable traces appear.
  ASSERT_TRUE(CreateCustomViewData("HostsView", view));
  Map("HostsView");
  AddHost("Hosts", ROW_NEW, 1, "FAIL");
  AddHost("Other", ROW_NEW, 2, "saved");
  // Hosts is refused yet Other is still saved, and the overall answer is false.
  Fail("FAIL", STATEMENT_FAILURE_REFUSED);
  EXPECT_FALSE(SaveAllTables());
  EXPECT_TRUE(log_.Has("[TRACE]", "@@@ Inside SaveAllTables @@@\n"));
  EXPECT_EQ((std::vector<std::string>{"insert into  Hosts values(1,'FAIL',NULL);",
                                      "insert into  Other values(2,'saved',NULL);"}),
            TakeStatements());
  EXPECT_EQ(2u, log_.Count("[TRACE]", "@@@ Inside SaveTable @@@\n"));
  // Saving the view by its own name fails.
  EXPECT_FALSE(SaveTable("HostsView"));
  gv_script.rules.clear();
  // With the rule gone the kept Hosts row saves and every table succeeds.
  EXPECT_TRUE(SaveAllTables());
}

class SaveListTest : public TableSaveTest {
 protected:
  void SetUp() override {
    // Adds a second table, Other, and one new row in each of Hosts and Other.
    TableSaveTest::SetUp();
    DefineHosts("Other");
    Map("Other");
    ASSERT_TRUE(CreateTable("Other"));
    AddHost("Hosts", ROW_NEW, 1, "h");
    AddHost("Other", ROW_NEW, 2, "o");
  }
  std::string Data(const std::string& name) const { return root_.path() + "/data/" + name; }
  void WriteData(const std::string& name, const std::string& text) const {
    kttest::WriteWholeFile(Data(name), text);
  }
  // Creates the data folder and makes the temp directory the root the list readers look in.
  void UseRoot() const {
    ASSERT_EQ(0, system(("mkdir -p " + root_.path() + "/data").c_str()));
    SetTesselRoot(root_.path().c_str());
  }
  kttest::TempDir root_;
};

TEST_F(SaveListTest, SaveTablesFromListSavesEachListedTableInOrder) {
  UseRoot();
  // Only the first word of a line names a table, a CR before the LF is accepted, and tables are
  // saved in list order; Nowhere is not in the store, fails, and does not stop Hosts.
  WriteData("savetableslist.txt", "Other ignored words\r\nNowhere\nHosts\n");
  EXPECT_FALSE(SaveTablesFromList());  // Nowhere is not loaded
  EXPECT_TRUE(log_.Has("[TRACE]", "\t@@@@@ Inside SaveTablesFromList @@@@@\n"));
  EXPECT_EQ((std::vector<std::string>{"insert into  Other values(2,'o',NULL);",
                                      "insert into  Hosts values(1,'h',NULL);"}),
            TakeStatements());
}

TEST_F(SaveListTest, WithoutRootOrListNoTableIsSaved) {
  // Before a root is set there is no list: an error is logged yet the answer is true, as it is for
  // a root without the list file and for an empty list.
  EXPECT_TRUE(SaveTablesFromList());
  EXPECT_TRUE(log_.Has("[ERROR]", "No tables to be saved.\n"));
  UseRoot();
  EXPECT_TRUE(SaveTablesFromList());
  EXPECT_EQ(2u, log_.Count("[ERROR]", "No tables to be saved.\n"));
  EXPECT_TRUE(TakeStatements().empty());
  WriteData("savetableslist.txt", "");
  EXPECT_TRUE(SaveTablesFromList());
  EXPECT_TRUE(TakeStatements().empty());
}

TEST_F(SaveListTest, DefaultDataSavesEveryListedFileInOrderFromTheListsFolder) {
  UseRoot();
  // File names are separated by any whitespace, with leading and trailing blanks ignored, and the
  // files are saved in list order.
  WriteData("defaultdata.txt", "second.xml\n first.xml\t\n");
  WriteData("second.xml", "<d><Other ID='20' NAME='two'/></d>");
  WriteData("first.xml", "<d><HostsList><Hosts ID='10' NAME='one'/></HostsList></d>");
  TakeStatements();
  // The rows from SetUp are marked saved so only rows imported from the files give statements; the
  // Hosts element nested in HostsList still counts as a row of Hosts.
  GetTableDataByName("Hosts")->firstRow->flags = ROW_IN_DATABASE;
  GetTableDataByName("Other")->firstRow->flags = ROW_IN_DATABASE;
  EXPECT_TRUE(SaveDefaultData());
  EXPECT_TRUE(log_.Has("[TRACE]", "\t@@@@@ Inside SaveDefaultData @@@@@\n"));
  EXPECT_EQ((std::vector<std::string>{"insert into  Other values(20,'two',NULL);",
                                      "insert into  Hosts values(10,'one',NULL);"}),
            TakeStatements());
}

TEST_F(SaveListTest, DefaultDataGoesOnAfterAFailingFileAndAnswersFalse) {
  UseRoot();
  // Names on one line; missing.xml does not exist and broken.xml stops mid-element, so both are
  // logged while good.xml is still saved and the answer is false.
  WriteData("defaultdata.txt", "missing.xml broken.xml good.xml");
  WriteData("broken.xml", "<d><Hosts ID='10'");
  WriteData("good.xml", "<d><Other ID='20' NAME='two'/></d>");
  TakeStatements();
  GetTableDataByName("Other")->firstRow->flags = ROW_IN_DATABASE;
  GetTableDataByName("Hosts")->firstRow->flags = ROW_IN_DATABASE;
  EXPECT_FALSE(SaveDefaultData());
  EXPECT_TRUE(log_.Has("[ERROR]", "Cannot create DO from " + Data("missing.xml") + ".\n"));
  EXPECT_TRUE(log_.Has("[ERROR]", "Cannot create DO from " + Data("broken.xml") + ".\n"));
  EXPECT_EQ((std::vector<std::string>{"insert into  Other values(20,'two',NULL);"}),
            TakeStatements());
}

TEST_F(SaveListTest, AnEmptyOrMissingDefaultDataListIsNoFailure) {
  EXPECT_TRUE(SaveDefaultData());
  EXPECT_TRUE(log_.Has("[ERROR]", "No default data to be prepopulated.\n"));
  UseRoot();
  // A list of only whitespace answers true without logging the message a second time.
  WriteData("defaultdata.txt", " \n");
  EXPECT_TRUE(SaveDefaultData());
  EXPECT_EQ(1u, log_.Count("[ERROR]", "No default data to be prepopulated.\n"));
}

// T00 ... T59, each a Hosts-shaped table of its own.
class XmlDataTest : public TableSaveTest {
 protected:
  static std::string Name(int n) {
    char name[8];
    // Zero-padded to two digits: 5 gives T05 and 59 gives T59.
    snprintf(name, sizeof(name), "T%02d", n);
    return name;
  }
  void DefineNumberedTables(int count) {
    for (int n = 0; n < count; ++n) {
      DefineHosts(Name(n).c_str());
      Map(Name(n).c_str());
      ASSERT_TRUE(CreateTable(Name(n).c_str()));
    }
  }
  // Writes the XML to one file in the temp dir, replacing any earlier content, and returns its
  // path.
  std::string Write(const std::string& xml) const {
    const std::string path = dir_.file("data.xml");
    kttest::WriteWholeFile(path, xml);
    return path;
  }
  kttest::TempDir dir_;
};

TEST_F(XmlDataTest, SixtyTablesAreSavedAsFiftyAndThenTen) {
  DefineNumberedTables(60);
  std::string xml = "<data>";
  for (int n = 0; n < 60; ++n) {
    xml += "<" + Name(n) + " ID='" + std::to_string(n) + "' NAME='r'/>";
    if (n == 10) xml += "<t05 ID='100' NAME='again'/>";  // seen before in its batch: once
    if (n == 49) xml += "<T00 ID='200' NAME='again'/>";  // after its batch: collected again
  }
  xml += "</data>";
  // The first batch is T00 to T49, and its save of T00 already writes both T00 rows, hence indexes
  // 0 and 1; t05 is the T05 table, its second row at 7. The T00 element after T49 arrives when the
  // batch is full, so T00 joins T50 to T59 in a second batch: eleven more saves.
  EXPECT_TRUE(SaveDataInXML(Write(xml).c_str()));
  EXPECT_TRUE(log_.Has("[TRACE]", "@@@@@ Inside SaveDataInXML @@@@@\n"));
  std::vector<std::string> statements = TakeStatements();
  ASSERT_EQ(62u, statements.size());
  EXPECT_EQ("insert into  T00 values(0,'r',NULL);", statements[0]);
  EXPECT_EQ("insert into  T00 values(200,'again',NULL);", statements[1]);
  EXPECT_EQ("insert into  T05 values(5,'r',NULL);", statements[6]);
  EXPECT_EQ("insert into  T05 values(100,'again',NULL);", statements[7]);
  EXPECT_EQ("insert into  T59 values(59,'r',NULL);", statements[61]);
  // 50 saves, then T00 again and the other 10.
  EXPECT_EQ(61u, log_.Count("[TRACE]", "@@@ Inside SaveTable @@@\n"));
}

TEST_F(XmlDataTest, TableElementsAtAnyDepthAreSavedInFirstSeenOrder) {
  DefineNumberedTables(3);
  const std::string xml =
      "<?xml version='1.0'?>\n<!-- rows -->\n<data>\n  <GroupList>\n"
      "    <T02 ID='1' NAME='outer'>\n      <T01 ID='2' NAME='inner'><T00 ID='3' NAME='deep'/>"
      "</T01>\n    </T02>\n  </GroupList>\n</data>\n";
  // The prolog and comment are passed over; T02, T01 and T00 are found at three depths inside a
  // wrapper that names no table, and saved in the order their elements open.
  EXPECT_TRUE(SaveDataInXML(Write(xml).c_str()));
  EXPECT_EQ((std::vector<std::string>{"insert into  T02 values(1,'outer',NULL);",
                                      "insert into  T01 values(2,'inner',NULL);",
                                      "insert into  T00 values(3,'deep',NULL);"}),
            TakeStatements());
  EXPECT_EQ(3u, log_.Count("[TRACE]", "@@@ Inside SaveTable @@@\n"));
}

TEST_F(XmlDataTest, AFileThatCannotBeImportedOrSavedAnswersFalse) {
  DefineNumberedTables(2);
  // A missing file is logged and answers false, and a null path answers false too.
  EXPECT_FALSE(SaveDataInXML(dir_.file("absent.xml").c_str()));
  EXPECT_TRUE(log_.Has("[ERROR]", "Cannot create DO from " + dir_.file("absent.xml") + ".\n"));
  EXPECT_FALSE(SaveDataInXML(nullptr));
  // The refused T00 row makes the answer false while T01's row is still saved.
  Fail("'bad'", STATEMENT_FAILURE_REFUSED);
  EXPECT_FALSE(SaveDataInXML(
      Write("<data><T00 ID='1' NAME='bad'/><T01 ID='2' NAME='good'/></data>").c_str()));
  EXPECT_EQ((std::vector<std::string>{"insert into  T00 values(1,'bad',NULL);",
                                      "insert into  T01 values(2,'good',NULL);"}),
            TakeStatements());
}

// ---------------------------------------------------------------------------------------------
// SQLite through ODBC

constexpr const char* kSqliteConnection = "lite";

// A row's values in a comparable form: each column's length and bytes, or N for NULL. Dates and
// times show only the part their column type stores in a database.
std::string Serialized(const RowObject* row, const char* tableName) {
  // Example: an INT 1 gives 4: then its four bytes then a bar, NAME new gives 3:new|; a DATETIME
  // 2024-03-01 10:20:30 keeps the whole text, a DATE only the first ten characters and a TIME the
  // eight after the space.
  std::string text;
  int32_t n = 0;
  for (const VectorNode* node = GetTableDefnByName(tableName)->columns->first; node != nullptr;
       node = node->next, ++n) {
    if (row->values[n] == nullptr) {
      text += "N|";
      continue;
    }
    const uint8_t type = static_cast<const ColumnDefn*>(node->element)->dataType;
    if (type == VEL_SQL_DATE || type == VEL_SQL_TIME || type == VEL_SQL_DATETIME) {
      VelDateTime value;
      memcpy(&value, row->values[n], sizeof(value));
      char part[40];
      snprintf(part, sizeof(part), "%04d-%02d-%02d %02d:%02d:%02d", value.date.year,
               value.date.month, value.date.day, value.time.hour, value.time.minute,
               value.time.second);
      text += type == VEL_SQL_DATE   ? std::string(part, 10)
              : type == VEL_SQL_TIME ? std::string(part + 11)
                                     : std::string(part);
      text += "|";
      continue;
    }
    text += std::to_string(row->lengths[n]) + ":" +
            std::string(static_cast<const char*>(row->values[n]), row->lengths[n]) + "|";
  }
  return text;
}

// Needed to free a row, whose arrays hold one entry per column.
int32_t ColumnCount(const char* table) { return GetTableDefnByName(table)->columns->count; }

class SqliteSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int serial = 0;
    // The pid and a serial make each test's DSN name unique per process and per test, each with
    // its own odbc.ini section.
    const std::string dsn = "Save" + std::to_string(getpid()) + "_" + std::to_string(++serial);
    kttest::WriteWholeFile(dir_.file("odbc.ini"), "[" + dsn + "]\nDriver=SQLite3\nDatabase=" +
                                                      dir_.file("save.db") + "\nTimeout=2000\n");
    sqlitetest::DriverDirectory();
    // Set before connecting, so the ODBC driver manager reads this file and opens save.db in the
    // temp directory.
    setenv("ODBCINI", dir_.file("odbc.ini").c_str(), 1);
    // The memory pool comes up first here and goes down last in TearDown.
    ASSERT_EQ(1, InitializeMemPool());
    InitTableDataVect();
    InitNotification();
    ResetSQLDialectsForTesting();
    InitSQLGenerators();
    ResetDBProvidersForTesting();
    ASSERT_TRUE(InitDBProvider());
    ASSERT_TRUE(AddDataSource(CreateConnParamsEntry("s", 1, dsn.c_str(), nullptr, nullptr, 0,
                                                    kSqliteConnection, 0, nullptr, "ODBC",
                                                    "SQLITE")));
    SetDSNMapValid(1, 0);
    ASSERT_TRUE(EstablishDBConnections()) << log_.Text();
  }
  void TearDown() override {
    ResetTableDataVectForTesting();
    DeInitNotification();
    // Frees the sequence table the default-data test sets up.
    FreeSeqGenTable();
    CloseAllDBConnections();
    ResetConnectionPoolForTesting();
    ResetConnParamsForTesting();
    FreeAllTableDefns();
    ResetSQLDialectsForTesting();
    ResetDBProvidersForTesting();
    ResetTesselRootForTesting();
    DeInitializeMemPool();
  }
  static void MapAndCreate(const char* table) {
    // Maps the table to lite, creates it in the SQLite database from its definition, then creates
    // its store entry.
    ASSERT_TRUE(AddDataSourceMapEntry(CreateDataSourceMapEntry(table, kSqliteConnection)));
    ASSERT_TRUE(CreateTableInDB(table, kSqliteConnection)) << table;
    ASSERT_TRUE(CreateTable(table));
  }
  static void Sql(const std::string& sql) {
    ConnectionHandle* handle = GetDBConnection(kSqliteConnection);
    ASSERT_NE(nullptr, handle);
    EXPECT_EQ(1, ExecuteUpdate(handle, sql.c_str())) << sql;
    ReleaseDBConnection(kSqliteConnection);
  }
  // The stored rows of a table, each read back through the dialect's conversion, sorted.
  static std::vector<std::string> StoredRows(const char* table) {
    std::vector<std::string> rows;
    ConnectionHandle* handle = GetDBConnection(kSqliteConnection);
    DBResultSet* result = ExecuteQuery(handle, (std::string("select * from ") + table).c_str());
    EXPECT_NE(nullptr, result) << table;
    while (result != nullptr && NextResultRow(result) != nullptr) {
      // Each stored row is turned back into a RowObject by the SQLITE dialect's conversion, so it
      // takes the same in-memory form as the rows it is compared with, and is freed once
      // serialised.
      RowObject* row = ConvertResultSetToRowObject(result, "SQLITE", table);
      EXPECT_NE(nullptr, row);
      if (row == nullptr) break;
      rows.push_back(Serialized(row, table));
      FreeRowObject(row, ColumnCount(table));
    }
    FreeResultSet(result);
    ReleaseDBConnection(kSqliteConnection);
    // Sorted on both sides so the database's row order does not matter.
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  // The in-memory rows of a table, sorted.
  static std::vector<std::string> MemoryRows(const char* table) {
    std::vector<std::string> rows;
    for (const RowObject* row : Rows(table)) rows.push_back(Serialized(row, table));
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  storetest::CapturedLog log_;
  kttest::TempDir dir_;
};

// Assets: one column of each kind a row round-trips through.
void DefineAssets() {
  DefineTable("Assets",
              {{"ID", VEL_SQL_INT},
               {"NAME", VEL_SQL_VARCHAR},
               {"SEEN", VEL_SQL_DATETIME},
               {"ACTIVE", VEL_SQL_BOOLEAN},
               {"RATIO", VEL_SQL_DOUBLE},
               {"BIG", VEL_SQL_BIGINT},
               {"NOTE", VEL_SQL_TEXT}},
              "ID");
}

// A new row of Assets from value texts (none: NULL), in the stored forms of the column types.
RowObject* AddAsset(const std::vector<std::optional<std::string>>& texts) {
  const TableDefn* table = GetTableDefnByName("Assets");
  const int32_t count = table->columns->count;
  // Zeroed so a nullopt text leaves a NULL of length 0; texts must hold one entry per column,
  // seven for Assets.
  void** values = static_cast<void**>(calloc(count, sizeof(void*)));
  int32_t* lengths = static_cast<int32_t*>(calloc(count, sizeof(int32_t)));
  int32_t n = 0;
  for (const VectorNode* node = table->columns->first; node != nullptr; node = node->next, ++n) {
    if (!texts[n]) continue;
    // Goes in as the text's size and comes back from the conversion as the stored value's size.
    int32_t length = static_cast<int32_t>(texts[n]->size());
    values[n] = ConvertToColumnValueFromString(
        texts[n]->c_str(), &length, static_cast<const ColumnDefn*>(node->element)->dataType);
    EXPECT_NE(nullptr, values[n]) << *texts[n];
    lengths[n] = length;
  }
  RowObject* row = CreateNewRowObject(values, lengths);
  EXPECT_TRUE(AddNewRow("Assets", row));
  return row;
}

TEST_F(SqliteSaveTest, NewChangedAndDeletedRowsReachTheDatabaseValueForValue) {
  DefineAssets();
  MapAndCreate("Assets");
  ListenForDeletesOn("Assets");
  // The NOTE holds a quote and a backslash; row 2 lacks SEEN, row 3 NOTE and row 4 ACTIVE and
  // RATIO, so NULLs of several types go through the INSERTs.
  AddAsset({"1", "laptop", "2024-03-01 10:20:30", "true", "0.125", "9000000000", "it's \\ok"});
  RowObject* changed = AddAsset({"2", "printer", std::nullopt, "false", "-2.5", "-1", "x"});
  RowObject* deleted = AddAsset({"3", "phone", "2023-12-31 23:59:59", "true", "1e-7", "0",
                                 std::nullopt});
  AddAsset({"4", "router", "2024-01-01 00:00:00", std::nullopt, std::nullopt, "7", "kept"});
  ASSERT_TRUE(SaveTable("Assets")) << log_.Text();
  EXPECT_EQ((std::vector<int>{1, 1, 1, 1}), Flags("Assets"));
  EXPECT_EQ(MemoryRows("Assets"), StoredRows("Assets"));

  const std::string renamed = "printer 'two'";
  // The second round renames row 2 with quotes, clears its NOTE, deletes row 3 and adds row 5; the
  // database then holds four rows equal to memory, and the listener heard one delete.
  ASSERT_TRUE(UpdateRowObject("Assets", changed, "NAME", renamed.c_str(),
                              static_cast<int32_t>(renamed.size())));
  ASSERT_TRUE(UpdateRowObject("Assets", changed, "NOTE", nullptr, 0));
  ASSERT_TRUE(DeleteRowObject("Assets", deleted));
  AddAsset({"5", "scanner", "2024-06-30 12:00:00", "true", "3.75", "12", std::nullopt});
  ASSERT_TRUE(SaveTable("Assets")) << log_.Text();
  EXPECT_EQ((std::vector<int>{1, 1, 1, 1}), Flags("Assets"));
  EXPECT_EQ(4u, StoredRows("Assets").size());
  EXPECT_EQ(MemoryRows("Assets"), StoredRows("Assets"));
  EXPECT_EQ(1u, gv_heard.size());
  EXPECT_FALSE(log_.HasErrors()) << log_.Text();
}

TEST_F(SqliteSaveTest, AnInsertOfUnknownOutcomeIsLookedUpInTheDatabase) {
  DefineAssets();
  MapAndCreate("Assets");
  RowObject* stored =
      AddAsset({"1", "laptop", "2024-03-01 10:20:30", "true", "0.125", "9000000000", "n"});
  RowObject* other = AddAsset({"2", "printer", std::nullopt, "false", "-2.5", "-1", "x"});
  ASSERT_TRUE(SaveTable("Assets"));
  // Both INSERTs were committed but their replies lost.
  for (RowObject* row : {stored, other}) {
    row->flags = ROW_NEW;
    row->insertOutcomeUnknown = 1;
  }
  // The second row changed in memory meanwhile, so the stored row under its key differs.
  free(other->values[1]);
  other->values[1] = strdup("renamed");
  other->lengths[1] = 7;
  // Row 1's look-up finds it equal, so it becomes saved; row 2's finds the old name and keeps its
  // state. No INSERT is retried, so no update error is logged and two rows remain.
  EXPECT_FALSE(SaveTable("Assets"));
  EXPECT_EQ(ROW_IN_DATABASE, stored->flags);
  EXPECT_EQ(0, stored->insertOutcomeUnknown);
  EXPECT_EQ(ROW_NEW, other->flags);
  EXPECT_EQ(1, other->insertOutcomeUnknown);
  EXPECT_TRUE(log_.Has("[ERROR]", "Table Assets holds a different row under the key of a row "
                                  "whose INSERT had no reply; the row keeps its state\n"));
  EXPECT_EQ(0u, log_.Count("[ERROR]", "Error in executing update query \n"));
  EXPECT_EQ(2u, StoredRows("Assets").size());
}

TEST_F(SqliteSaveTest, ATableLoadedByAQueryKeepsTheStoredValuesOfColumnsItNeverLoaded) {
  DefineHosts();
  MapAndCreate("Hosts");
  Sql("insert into Hosts values (1, 'old', 'stored note')");
  AddHost("Hosts", ROW_IN_DATABASE, 1, "old");  // loaded without NOTE
  TableData* table = GetTableDataByName("Hosts");
  table->loadedColumns = static_cast<uint8_t*>(calloc(3, 1));
  // Only ID and NAME count as loaded, so the UPDATE leaves the stored note in place and the row
  // reads back as id 1, new and stored note.
  table->loadedColumns[0] = table->loadedColumns[1] = 1;
  ASSERT_TRUE(UpdateRowObject("Hosts", table->firstRow, "NAME", "new", 3));
  ASSERT_TRUE(SaveTable("Hosts"));
  EXPECT_EQ((std::vector<std::string>{"4:" + IntBytes(1) + "|3:new|11:stored note|"}),
            StoredRows("Hosts"));
}

TEST_F(SqliteSaveTest, DefaultDataWithSymbolicKeysLandsWithGeneratedKeysAndResolvedReferences) {
  // Loads the sample dictionary, then maps and creates every table it defines in both SQLite and
  // the store.
  ASSERT_TRUE(LoadDataDictFiles(KT_SAMPLE_DATA_DIR));
  for (const VectorNode* node = gv_tableDefnVect.first; node != nullptr; node = node->next) {
    MapAndCreate(static_cast<const TableDefn*>(node->element)->name);
  }
  // The sequence table is set up and filled before default data is saved; the joins below check
  // that the saved rows refer to each other.
  ASSERT_TRUE(InitSeqGenTable());
  ASSERT_TRUE(SequenceGenerator()) << log_.Text();
  ASSERT_EQ(0, system(("mkdir -p " + dir_.path() + "/data").c_str()));
  kttest::WriteWholeFile(dir_.path() + "/data/defaultdata.txt", "estate-data.xml\n");
  kttest::WriteWholeFile(dir_.path() + "/data/estate-data.xml",
                         kttest::ReadWholeFile(std::string(KT_SAMPLE_DATA_DIR) +
                                               "/estate-data.xml"));
  SetTesselRoot(dir_.path().c_str());

  ASSERT_TRUE(SaveDefaultData()) << log_.Text();
  // Each of the five tables matches memory, and the counts pin the rows the sample file yields.
  for (const char* table : {"Sites", "Devices", "Packages", "Deployments", "DeploymentLogs"}) {
    EXPECT_EQ(MemoryRows(table), StoredRows(table)) << table;
  }
  EXPECT_EQ(2u, StoredRows("Sites").size());
  EXPECT_EQ(3u, StoredRows("Devices").size());
  EXPECT_EQ(2u, StoredRows("Deployments").size());
  EXPECT_EQ(2u, StoredRows("DeploymentLogs").size());

  // Every device refers to the generated key of the site it was nested in.
  ConnectionHandle* handle = GetDBConnection(kSqliteConnection);
  // Joining devices to sites on SITE_ID pairs each host with its site's name, which holds only if
  // the nested devices received their site's generated key.
  DBResultSet* result = ExecuteQuery(
      handle, "select d.HOST_NAME, s.NAME from Devices d join Sites s on d.SITE_ID = s.SITE_ID "
              "order by d.HOST_NAME");
  ASSERT_NE(nullptr, result);
  std::vector<std::string> pairs;
  while (NextResultRow(result) != nullptr) {
    pairs.push_back(std::string(static_cast<const char*>(GetResultValue("HOST_NAME", nullptr,
                                                                        result))) +
                    "@" + static_cast<const char*>(GetResultValue("NAME", nullptr, result)));
  }
  FreeResultSet(result);
  result = ExecuteQuery(handle,
                        "select count(*) as N from Deployments p join Devices d on p.DEVICE_ID = "
                        "d.DEVICE_ID join Packages k on p.PACKAGE_ID = k.PACKAGE_ID where "
                        "d.SITE_ID > 0 and p.DEVICE_ID > 0");
  ASSERT_NE(nullptr, result);
  ASSERT_NE(nullptr, NextResultRow(result));
  // count(*) may come back 4 or 8 bytes wide; both are read, and any other width leaves -1, which
  // fails the check.
  uint32_t width = 0;
  const void* joined = GetResultValue("N", &width, result);
  int64_t count = -1;
  if (joined != nullptr && width == sizeof(int32_t)) {
    int32_t narrow = 0;
    memcpy(&narrow, joined, sizeof(narrow));
    count = narrow;
  } else if (joined != nullptr && width == sizeof(int64_t)) {
    memcpy(&count, joined, sizeof(count));
  }
  FreeResultSet(result);
  ReleaseDBConnection(kSqliteConnection);
  EXPECT_EQ((std::vector<std::string>{"ber-ws-001@Berlin", "ber-ws-002@Berlin",
                                      "lyo-srv-001@Lyon"}),
            pairs);
  EXPECT_EQ(2, count);

  // Had every INSERT lost its reply, the look-ups would find each row as it is in memory (dates
  // and times from column defaults included) and send nothing twice.
  for (const char* table : {"Sites", "Devices", "Packages", "Deployments", "DeploymentLogs"}) {
    for (RowObject* row : Rows(table)) {
      row->flags = ROW_NEW;
      row->insertOutcomeUnknown = 1;
    }
    // Each save must leave every row at ROW_IN_DATABASE with its mark cleared, and Devices must
    // still hold three rows afterwards.
    EXPECT_TRUE(SaveTable(table)) << table;
    for (const RowObject* row : Rows(table)) {
      EXPECT_EQ(ROW_IN_DATABASE, row->flags) << table;
      EXPECT_EQ(0, row->insertOutcomeUnknown) << table;
    }
  }
  EXPECT_EQ(3u, StoredRows("Devices").size());
  EXPECT_FALSE(log_.HasErrors()) << log_.Text();
}

}  // namespace
