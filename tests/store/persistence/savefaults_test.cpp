// SaveTable while the database goes away: a session killed, a server stopped and started again,
// a SQLite database locked by another connection, each at a chosen row of a table holding new,
// new-and-changed, changed, deleted and unchanged rows. The rows saved before the cut are in the
// database and persisted in memory, the others keep their state and are not in the database;
// the next save completes them on a fresh connection, and the database then equals memory with
// nothing saved twice. Rows whose INSERT may have been committed without a reply are looked up
// by their key before they are sent again.
//
// The servers are the fault tests' own (scripts/engines.sh: KT_FAULT_* in DIR/engines.env), never
// the ones other suites share. A missing variable or a server that cannot be reached fails the
// test: nothing here is skipped.
#include "store/persistence/tablesave.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/mempool.h"
#include "store/db/connectionhealth.h"
#include "store/db/connectionpool.h"
#include "store/db/connparams.h"
#include "store/db/dbresultset.h"
#include "store/db/dbstatements.h"
#include "store/db/dialectregistry.h"
#include "store/db/providerregistry.h"
#include "store/db/sqltestsupport.h"
#include "store/dictionary/dictionarymodel.h"
#include "store/storetestsupport.h"
#include "store/tables/notifications.h"
#include "store/tables/tabledata.h"
#include "store/values/typecodes.h"

namespace {

const char kTable[] = "savefault_rows";
const char kConnection[] = "faults";

enum class Engine { kPgsql, kMysql, kSqlite };
// How the connection goes away before the chosen row's statement.
enum class Cut { kKillSession, kStopServer, kLockDatabase };

struct EngineInfo {
  const char* dialect;
  const char* dsnVariable;
  const char* stopVariable;   // none for SQLite
  const char* startVariable;
};

EngineInfo Info(Engine engine) {
  switch (engine) {
    case Engine::kPgsql:
      return {"PGSQL", "KT_FAULT_PGSQL_DSN", "KT_FAULT_PGSQL_STOP", "KT_FAULT_PGSQL_START"};
    case Engine::kMysql:
      return {"MYSQL", "KT_FAULT_MYSQL_DSN", "KT_FAULT_MYSQL_STOP", "KT_FAULT_MYSQL_START"};
    case Engine::kSqlite:
      break;
  }
  return {"SQLITE", "KT_FAULT_SQLITE_DSN", nullptr, nullptr};
}

// The rows of the table in list order: each state twice, so that a cut leaves rows of every
// kind on both sides. Keys are the positions plus one.
const uint8_t kStates[] = {2, 6, 5, 9, 1, 2, 6, 5, 9, 1};
constexpr int kRowCount = sizeof(kStates) / sizeof(kStates[0]);

bool HasStatement(uint8_t state) { return state != ROW_IN_DATABASE; }

std::string OriginalName(int key) { return "row" + std::to_string(key); }
std::string ChangedName(int key) { return "row" + std::to_string(key) + "-changed"; }

// A row's values as comparable texts: the stored bytes of each column, "<null>" when absent.
using Values = std::vector<std::string>;

Values ValuesOf(const RowObject* row) {
  Values values;
  for (int column = 0; column < 3; ++column) {
    values.push_back(row->values[column] == nullptr
                         ? std::string("<null>")
                         : std::string(static_cast<const char*>(row->values[column]),
                                       static_cast<size_t>(row->lengths[column])));
  }
  return values;
}

int32_t KeyOf(const RowObject* row) {
  int32_t key = 0;
  memcpy(&key, row->values[0], sizeof(key));
  return key;
}

// A new row (ROW_NEW) of the table with the given values.
RowObject* MakeRow(int32_t key, const std::string& name, int32_t quantity) {
  void** values = static_cast<void**>(calloc(3, sizeof(void*)));
  int32_t* lengths = static_cast<int32_t*>(calloc(3, sizeof(int32_t)));
  values[0] = calloc(sizeof(int32_t) + 1, 1);
  memcpy(values[0], &key, sizeof(key));
  lengths[0] = sizeof(key);
  values[1] = calloc(name.size() + 1, 1);
  memcpy(values[1], name.data(), name.size());
  lengths[1] = static_cast<int32_t>(name.size());
  values[2] = calloc(sizeof(int32_t) + 1, 1);
  memcpy(values[2], &quantity, sizeof(quantity));
  lengths[2] = sizeof(quantity);
  return CreateNewRowObject(values, lengths);
}

// What the hook does at the chosen row, and what it saw.
struct CutPlan {
  int atRow = -1;
  void (*action)(void* fixture) = nullptr;
  void* fixture = nullptr;
  std::vector<int> rowsSeen;
  bool fired = false;
};

void OnRow(const char* tableName, int rowIndex, void* context) {
  CutPlan* plan = static_cast<CutPlan*>(context);
  if (strcmp(tableName, kTable) != 0) return;
  plan->rowsSeen.push_back(rowIndex);
  if (rowIndex == plan->atRow && !plan->fired) {
    plan->fired = true;
    plan->action(plan->fixture);
  }
}

class SaveFaultsFixture {
 public:
  explicit SaveFaultsFixture(Engine engine) : engine_(engine), info_(Info(engine)) {}

  // Everything a save needs: providers, dialects, the table's definition, data source and map
  // entry, the pool, and an empty database table. Fatal failures end the calling test.
  void SetUp() {
    ASSERT_EQ(1, InitializeMemPool());
    ResetDBProvidersForTesting();
    ASSERT_TRUE(InitDBProvider());
    InitSQLGenerators();
    InitTableDataVect();
    InitNotification();
    ASSERT_NE(nullptr, getenv("ODBCINI"))
        << "ODBCINI is not set: run scripts/engines.sh start DIR and source DIR/engines.env";
    const char* dsn = getenv(info_.dsnVariable);
    ASSERT_NE(nullptr, dsn) << info_.dsnVariable << " is not set: run scripts/engines.sh start "
                                                    "DIR and source DIR/engines.env";
    if (info_.stopVariable != nullptr) {
      ASSERT_NE(nullptr, getenv(info_.stopVariable)) << info_.stopVariable << " is not set";
      ASSERT_NE(nullptr, getenv(info_.startVariable)) << info_.startVariable << " is not set";
      // A case that failed while its server was down must not take the next one with it.
      ASSERT_EQ(0, RunCommand(info_.startVariable));
    }
    ASSERT_TRUE(sqltest::DefineTable(kTable,
                                     {{"id", VEL_SQL_INT, 0, nullptr, 0},
                                      {"name", VEL_SQL_VARCHAR, 40},
                                      {"qty", VEL_SQL_INT}},
                                     {"id"}));
    const std::string connect = std::string("DSN=") + dsn;
    ASSERT_TRUE(AddDataSource(CreateConnParamsEntry("s", 1, dsn, nullptr, nullptr, 0, kConnection,
                                                    1, connect.c_str(), "ODBC", info_.dialect)));
    ASSERT_TRUE(AddDataSourceMapEntry(CreateDataSourceMapEntry(kTable, kConnection)));
    SetDSNMapValid(1, 0);
    ASSERT_TRUE(EstablishDBConnections()) << log_.Text();
    ASSERT_TRUE(CreateTable(kTable));
    ResetDatabaseTable();
  }

  void TearDown() {
    SetSaveTableRowHookForTesting(nullptr, nullptr);
    CloseSide();
    if (info_.startVariable != nullptr) RunCommand(info_.startVariable);
    ResetConnectionPoolForTesting();
    ResetTableDataVectForTesting();
    DeInitNotification();
    ResetConnParamsForTesting();
    ResetSQLDialectsForTesting();
    ResetDBProvidersForTesting();
    FreeAllTableDefns();
    DeInitializeMemPool();
  }

  // ---- A connection of the test's own, outside the pool

  // Opened once and kept (opening one under valgrind costs seconds); a server stop ends it.
  ConnectionHandle* Side() {
    if (side_ == nullptr) side_ = OpenDBConnection(FindDataSource(kConnection));
    return side_;
  }
  void CloseSide() {
    if (side_ != nullptr) CloseDBConnection(side_);
    side_ = nullptr;
  }

  // Runs statements on the side connection; false when one fails.
  bool Side(const std::vector<std::string>& statements) {
    ConnectionHandle* handle = Side();
    if (handle == nullptr) return false;
    bool ok = true;
    for (const std::string& sql : statements) {
      ok = ok && ExecuteUpdate(handle, sql.c_str()) == 1;
    }
    return ok;
  }

  // The first value of the first row of a query, as text ("" when there is none).
  static std::string Scalar(ConnectionHandle* handle, const std::string& sql) {
    DBResultSet* result = ExecuteQuery(handle, sql.c_str());
    if (result == nullptr) return "";
    std::string text;
    ResultRow* row = NextResultRow(result);
    if (row != nullptr && row->values != nullptr && row->values->data != nullptr) {
      text.assign(static_cast<const char*>(row->values->data), row->values->length);
    }
    FreeResultSet(result);
    return text;
  }

  void ResetDatabaseTable() {
    char* create = GenerateCreateTableQuery(kTable);
    ASSERT_NE(nullptr, create);
    const std::string createText = create;
    free(create);
    ConnectionHandle* handle = Side();
    ASSERT_NE(nullptr, handle) << log_.Text();
    ExecuteUpdate(handle, (std::string("DROP TABLE ") + kTable).c_str());  // may not exist yet
    EXPECT_EQ(1, ExecuteUpdate(handle, createText.c_str())) << createText << "\n" << log_.Text();
  }

  // The database's rows by key, read back through the dialect's conversion; a key met twice is
  // counted in duplicates_.
  std::map<int32_t, Values> DatabaseRows() {
    std::map<int32_t, Values> rows;
    duplicates_ = 0;
    ConnectionHandle* handle = Side();
    EXPECT_NE(nullptr, handle) << log_.Text();
    if (handle == nullptr) return rows;
    DBResultSet* result =
        ExecuteQuery(handle, (std::string("SELECT * FROM ") + kTable + " ORDER BY id").c_str());
    EXPECT_NE(nullptr, result) << log_.Text();
    if (result == nullptr) return rows;
    while (NextResultRow(result) != nullptr) {
      RowObject* row = ConvertResultSetToRowObject(result, info_.dialect, kTable);
      EXPECT_NE(nullptr, row);
      if (row == nullptr) break;
      if (!rows.emplace(KeyOf(row), ValuesOf(row)).second) ++duplicates_;
      FreeRowObject(row, 3);
    }
    FreeResultSet(result);
    return rows;
  }

  // ---- The table of rows in every state

  struct Expected {
    int32_t key;
    uint8_t state;
    RowObject* row;      // while in memory
    Values persisted;    // the values in the database before the save; empty for new rows
    Values current;      // the values in memory
  };

  // Fills the database and the in-memory table with the rows of kStates.
  void BuildTable() {
    std::vector<std::string> inserts;
    for (int position = 0; position < kRowCount; ++position) {
      const int32_t key = position + 1;
      const uint8_t state = kStates[position];
      RowObject* row = MakeRow(key, OriginalName(key), key * 10);
      Expected expected{key, state, row, {}, {}};
      if (state & ROW_IN_DATABASE) {
        row->flags = ROW_IN_DATABASE;
        char* insert = GenerateInsertQuery(kTable, row);
        ASSERT_NE(nullptr, insert);
        inserts.push_back(insert);
        free(insert);
        expected.persisted = ValuesOf(row);
      }
      ASSERT_TRUE(AddNewRow(kTable, row));
      if (state & ROW_UPDATED) {
        const std::string changed = ChangedName(key);
        ASSERT_TRUE(UpdateRowObject(kTable, row, "name", changed.data(),
                                    static_cast<int32_t>(changed.size())));
      }
      if (state & ROW_DELETED) {
        ASSERT_TRUE(DeleteRowObject(kTable, row));
      }
      ASSERT_EQ(state, row->flags) << "row " << position;
      expected.current = ValuesOf(row);
      rows_.push_back(expected);
    }
    ASSERT_TRUE(Side(inserts)) << log_.Text();
  }

  // After a save stopped before row cutRow: the rows before it that had a statement are saved
  // (persisted, or gone after a delete), every other row keeps its state and the database does
  // not hold it.
  void ExpectSavedBefore(int cutRow) {
    std::vector<const RowObject*> inMemory;
    for (RowObject* row = GetTableDataByName(kTable)->firstRow; row != nullptr; row = row->next) {
      inMemory.push_back(row);
    }
    const std::map<int32_t, Values> database = DatabaseRows();
    EXPECT_EQ(0, duplicates_);
    size_t next = 0;
    for (int position = 0; position < kRowCount; ++position) {
      const Expected& row = rows_[position];
      const bool saved = position < cutRow && HasStatement(row.state);
      const auto stored = database.find(row.key);
      SCOPED_TRACE("row " + std::to_string(position) + " state " + std::to_string(row.state) +
                   (saved ? " saved" : " kept"));
      if (saved && (row.state & ROW_DELETED)) {
        EXPECT_TRUE(stored == database.end());
        continue;  // gone from memory too: the next row in memory is the next expected one
      }
      ASSERT_LT(next, inMemory.size());
      ASSERT_EQ(row.row, inMemory[next]);
      ++next;
      if (saved) {
        EXPECT_EQ(ROW_IN_DATABASE, row.row->flags);
        ASSERT_TRUE(stored != database.end());
        EXPECT_EQ(row.current, stored->second);
      } else {
        EXPECT_EQ(row.state, row.row->flags);
        if (row.persisted.empty()) {
          EXPECT_TRUE(stored == database.end());
        } else {
          ASSERT_TRUE(stored != database.end());
          EXPECT_EQ(row.persisted, stored->second);
        }
      }
    }
    EXPECT_EQ(next, inMemory.size());
  }

  // Every row persisted, deleted rows gone, and the database equal to memory value for value.
  void ExpectDatabaseEqualsMemory() {
    std::map<int32_t, Values> memory;
    for (RowObject* row = GetTableDataByName(kTable)->firstRow; row != nullptr; row = row->next) {
      EXPECT_EQ(ROW_IN_DATABASE, row->flags) << "key " << KeyOf(row);
      EXPECT_TRUE(memory.emplace(KeyOf(row), ValuesOf(row)).second);
    }
    int remaining = 0;
    for (const Expected& row : rows_) remaining += (row.state & ROW_DELETED) ? 0 : 1;
    EXPECT_EQ(static_cast<size_t>(remaining), memory.size());
    EXPECT_EQ(memory, DatabaseRows());
    EXPECT_EQ(0, duplicates_);
  }

  // ---- Cuts

  int RunCommand(const char* variable) {
    const char* command = getenv(variable);
    if (command == nullptr) return -1;
    const std::string quiet = std::string(command) + " >/dev/null 2>&1";
    return system(quiet.c_str());
  }

  // The server's number of the pooled connection's session.
  std::string SessionOf(ConnectionHandle* handle) {
    return Scalar(handle, engine_ == Engine::kPgsql ? "SELECT CAST(pg_backend_pid() AS VARCHAR(20))"
                                                    : "SELECT CAST(CONNECTION_ID() AS CHAR)");
  }

  static void KillSession(void* context) {
    SaveFaultsFixture* self = static_cast<SaveFaultsFixture*>(context);
    ConnectionHandle* killer = self->Side();
    ASSERT_NE(nullptr, killer);
    const std::string& session = self->session_;
    if (self->engine_ == Engine::kPgsql) {
      // Waits until the session is gone, so that the next statement meets a closed connection.
      EXPECT_EQ("1", Scalar(killer, "SELECT CAST(CAST(pg_terminate_backend(" + session +
                                        ", 5000) AS INT) AS VARCHAR(5))"));
    } else {
      EXPECT_EQ(1, ExecuteUpdate(killer, ("KILL " + session).c_str()));
      for (int tries = 0; tries < 500; ++tries) {
        if (Scalar(killer, "SELECT CAST(COUNT(*) AS CHAR) FROM information_schema.PROCESSLIST "
                           "WHERE ID = " + session) == "0") {
          break;
        }
      }
    }
  }

  static void StopServer(void* context) {
    SaveFaultsFixture* self = static_cast<SaveFaultsFixture*>(context);
    EXPECT_EQ(0, self->RunCommand(self->info_.stopVariable));
  }

  static void LockDatabase(void* context) {
    SaveFaultsFixture* self = static_cast<SaveFaultsFixture*>(context);
    EXPECT_EQ(1, ExecuteUpdate(self->Side(), "BEGIN EXCLUSIVE TRANSACTION"));
  }

  // Saves with the cut before row cutRow, holding the pooled connection meanwhile so that the
  // failure it met can be read from it afterwards; then checks what was saved and what kept,
  // brings the database back and saves again.
  void SaveThroughCut(Cut cut, int cutRow) {
    BuildTable();
    ConnectionHandle* held = GetDBConnection(kConnection);
    ASSERT_NE(nullptr, held);
    // A SQLite connection compiles statements against its own copy of the schema, refreshed only
    // when it can read the database: the table made for this case must be known to it before
    // another connection locks the database, or the save meets "no such table" instead.
    DBResultSet* known =
        ExecuteQuery(held, (std::string("SELECT * FROM ") + kTable + " WHERE 1 = 0").c_str());
    ASSERT_NE(nullptr, known) << log_.Text();
    FreeResultSet(known);
    if (cut == Cut::kKillSession) {
      session_ = SessionOf(held);
      ASSERT_FALSE(session_.empty()) << log_.Text();
    }
    CutPlan plan;
    plan.atRow = cutRow;
    plan.fixture = this;
    plan.action = cut == Cut::kKillSession  ? KillSession
                  : cut == Cut::kStopServer ? StopServer
                                            : LockDatabase;
    SetSaveTableRowHookForTesting(OnRow, &plan);
    const size_t logBefore = log_.Text().size();
    EXPECT_FALSE(SaveTable(kTable));
    SetSaveTableRowHookForTesting(nullptr, nullptr);
    failureLog_ = log_.Text().substr(logBefore);
    EXPECT_TRUE(plan.fired);
    // The table stopped at the cut: no row after it was tried.
    ASSERT_FALSE(plan.rowsSeen.empty());
    EXPECT_EQ(cutRow, plan.rowsSeen.back()) << failureLog_;
    if (cut == Cut::kLockDatabase) {
      EXPECT_EQ(STATEMENT_FAILURE_LOCKED, GetLastStatementFailure(held)) << failureLog_;
      EXPECT_FALSE(IsConnectionBroken(held));
    } else {
      EXPECT_EQ(STATEMENT_FAILURE_CONNECTION, GetLastStatementFailure(held)) << failureLog_;
      EXPECT_TRUE(IsConnectionBroken(held));
    }
    ReleaseDBConnection(kConnection);
    if (cut == Cut::kLockDatabase) {
      EXPECT_EQ(1, ExecuteUpdate(Side(), "COMMIT"));
    }
    if (cut == Cut::kStopServer) {
      CloseSide();
      ASSERT_EQ(0, RunCommand(info_.startVariable));
    }
    ExpectSavedBefore(cutRow);

    // The next save runs on a fresh connection and completes the rest.
    ConnectionHandle* fresh = GetDBConnection(kConnection);
    ASSERT_NE(nullptr, fresh) << log_.Text();
    EXPECT_FALSE(IsConnectionBroken(fresh));
    if (cut == Cut::kKillSession) {
      EXPECT_NE(session_, SessionOf(fresh));
    }
    ReleaseDBConnection(kConnection);
    EXPECT_TRUE(SaveTable(kTable)) << log_.Text();
    ExpectDatabaseEqualsMemory();
  }

  // The SQLSTATE and native error lines the driver logged for the cut.
  std::string DiagnosticOfCut() const {
    std::string lines;
    for (const char* tag : {"STATE: ", "NAT: "}) {
      const size_t at = failureLog_.find(tag);
      if (at == std::string::npos) continue;
      std::string line = failureLog_.substr(at, failureLog_.find('\n', at) - at);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines += line + ";";
    }
    return lines;
  }

  Engine engine_;
  EngineInfo info_;
  storetest::CapturedLog log_;
  std::vector<Expected> rows_;
  int duplicates_ = 0;
  std::string session_;
  std::string failureLog_;
  ConnectionHandle* side_ = nullptr;
};

// ---- Cuts on the servers

struct ServerCase {
  Engine engine;
  Cut cut;
  int row;
  // The driver's diagnostic for the failed statement: SQLSTATE and native error as logged, and a
  // part of its message. psqlODBC reports a terminated session and a stopped server under the
  // general S1000, so only the connection's state tells them from a refused statement.
  const char* diagnostic;
  const char* message;
};

const char kTerminated[] = "MSG: FATAL:  terminating connection due to administrator command";
const char kClosed[] = "MSG: server closed the connection unexpectedly";
const char kLost[] = "Lost connection to server during query";
const char kLocked[] = "MSG: [SQLite]database is locked";

void PrintTo(const ServerCase& c, std::ostream* out) {
  *out << Info(c.engine).dialect << "/"
       << (c.cut == Cut::kKillSession ? "kill" : c.cut == Cut::kStopServer ? "stop" : "lock")
       << "@" << c.row;
}

class SaveFaultsTest : public ::testing::TestWithParam<ServerCase> {
 protected:
  SaveFaultsTest() : fixture_(GetParam().engine) {}
  void SetUp() override { fixture_.SetUp(); }
  void TearDown() override { fixture_.TearDown(); }
  SaveFaultsFixture fixture_;
};

TEST_P(SaveFaultsTest, SavesWhatSucceededKeepsTheRestAndCompletesOnAFreshConnection) {
  fixture_.SaveThroughCut(GetParam().cut, GetParam().row);
  EXPECT_EQ(GetParam().diagnostic, fixture_.DiagnosticOfCut()) << fixture_.failureLog_;
  EXPECT_NE(std::string::npos, fixture_.failureLog_.find(GetParam().message))
      << fixture_.failureLog_;
}

// Rows 0 to 3 are the first new, new-and-changed, changed and deleted rows: each kind of
// statement is the one cut; row 5 leaves one of each saved and one of each kept.
const ServerCase kServerCases[] = {
    {Engine::kPgsql, Cut::kKillSession, 0, "STATE: S1000;NAT: 1;", kTerminated},
    {Engine::kPgsql, Cut::kKillSession, 1, "STATE: S1000;NAT: 1;", kTerminated},
    {Engine::kPgsql, Cut::kKillSession, 2, "STATE: S1000;NAT: 1;", kTerminated},
    {Engine::kPgsql, Cut::kKillSession, 3, "STATE: S1000;NAT: 1;", kTerminated},
    {Engine::kPgsql, Cut::kKillSession, 5, "STATE: S1000;NAT: 1;", kTerminated},
    {Engine::kPgsql, Cut::kStopServer, 5, "STATE: S1000;NAT: 1;", kClosed},
    {Engine::kMysql, Cut::kKillSession, 0, "STATE: 08S01;NAT: 2013;", kLost},
    {Engine::kMysql, Cut::kKillSession, 1, "STATE: 08S01;NAT: 2013;", kLost},
    {Engine::kMysql, Cut::kKillSession, 2, "STATE: 08S01;NAT: 2013;", kLost},
    {Engine::kMysql, Cut::kKillSession, 3, "STATE: 08S01;NAT: 2013;", kLost},
    {Engine::kMysql, Cut::kKillSession, 5, "STATE: 08S01;NAT: 2013;", kLost},
    {Engine::kMysql, Cut::kStopServer, 5, "STATE: 08S01;NAT: 2013;", kLost},
    {Engine::kSqlite, Cut::kLockDatabase, 0, "STATE: S1000;NAT: 5;", kLocked},
    {Engine::kSqlite, Cut::kLockDatabase, 1, "STATE: S1000;NAT: 5;", kLocked},
    {Engine::kSqlite, Cut::kLockDatabase, 2, "STATE: S1000;NAT: 5;", kLocked},
    {Engine::kSqlite, Cut::kLockDatabase, 3, "STATE: S1000;NAT: 5;", kLocked},
    {Engine::kSqlite, Cut::kLockDatabase, 5, "STATE: S1000;NAT: 5;", kLocked},
};

INSTANTIATE_TEST_SUITE_P(Cuts, SaveFaultsTest, ::testing::ValuesIn(kServerCases));

// ---- INSERTs of unknown outcome

class UnknownOutcomeTest : public ::testing::TestWithParam<Engine> {
 protected:
  UnknownOutcomeTest() : fixture_(GetParam()) {}
  void SetUp() override { fixture_.SetUp(); }
  void TearDown() override { fixture_.TearDown(); }
  SaveFaultsFixture fixture_;
};

void PrintTo(Engine engine, std::ostream* out) { *out << Info(engine).dialect; }

// A row whose INSERT may have been committed: committed with the same values, it is only marked
// persisted; under its key with other values, it is an error and keeps its state; absent, it is
// inserted. Each once: the database holds no row twice.
TEST_P(UnknownOutcomeTest, LooksTheRowUpByItsKeyBeforeInsertingAgain) {
  struct Case {
    int32_t key;
    const char* inDatabase;  // the name under the key in the database; none: absent
    bool saved;
  };
  const Case cases[] = {{50, "u50", true}, {51, "someone else", false}, {52, nullptr, true}};
  std::vector<std::string> inserts;
  std::vector<RowObject*> rows;
  for (const Case& c : cases) {
    if (c.inDatabase != nullptr) {
      RowObject* stored = MakeRow(c.key, c.inDatabase, c.key * 10);
      char* insert = GenerateInsertQuery(kTable, stored);
      ASSERT_NE(nullptr, insert);
      inserts.push_back(insert);
      free(insert);
      FreeRowObject(stored, 3);
    }
    RowObject* row = MakeRow(c.key, "u" + std::to_string(c.key), c.key * 10);
    ASSERT_TRUE(AddNewRow(kTable, row));
    row->insertOutcomeUnknown = 1;
    rows.push_back(row);
  }
  ASSERT_TRUE(fixture_.Side(inserts)) << fixture_.log_.Text();

  EXPECT_FALSE(SaveTable(kTable));  // the differing row

  const std::map<int32_t, Values> database = fixture_.DatabaseRows();
  EXPECT_EQ(0, fixture_.duplicates_);
  ASSERT_EQ(3u, database.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("key " + std::to_string(cases[i].key));
    if (cases[i].saved) {
      EXPECT_EQ(ROW_IN_DATABASE, rows[i]->flags);
      EXPECT_EQ(0, rows[i]->insertOutcomeUnknown);
      EXPECT_EQ(ValuesOf(rows[i]), database.at(cases[i].key));
    } else {
      EXPECT_EQ(ROW_NEW, rows[i]->flags);
      EXPECT_EQ(std::string(cases[i].inDatabase), database.at(cases[i].key)[1]);
    }
  }
  EXPECT_TRUE(fixture_.log_.HasErrors());
}

INSTANTIATE_TEST_SUITE_P(Engines, UnknownOutcomeTest,
                         ::testing::Values(Engine::kPgsql, Engine::kMysql, Engine::kSqlite));

}  // namespace
