// Providers, generators and the connection pool, over a recording provider that needs no database.
#include "store/db/dbprovider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/stringutils.h"
#include "store/dictionary/dictionarymodel.h"
#include "store/storetestsupport.h"

namespace {

// What the recording provider saw and how it answers.
struct FakeState {
  // Guards the counters and lists. Provider callbacks run on several threads in the pool tests.
  std::mutex mutex;
  // Also numbers each new connection: the first opened gets serial 1. TearDown checks that
  // connects equals closes.
  int connects = 0;
  int closes = 0;
  bool refuseConnect = false;
  int commitResult = 1;
  std::vector<std::string> statements;
  // Filled only when a callback gets a handle. Queries, commits and rollbacks pass null, so only
  // updates and blob updates add names here.
  std::vector<std::string> connections;  // of the statements sent over a connection
};
// The provider table holds plain function pointers with no context argument, so the callbacks
// reach the test's state through this pointer. SetUp sets it and TearDown clears it.
FakeState* gv_fake = nullptr;

// users counts the threads inside a get/release window at once. Any value above 0 before an
// increment means two threads held the same connection.
struct FakeConnection {
  int serial;
  std::atomic<int> users{0};
};

// Returns null while refuseConnect is set. Otherwise it builds a zeroed handle with a copy of the
// entry's connection name and a FakeConnection whose serial is the new connect count.
ConnectionHandle* FakeConnect(ConnParamsEntry* entry) {
  std::lock_guard<std::mutex> lock(gv_fake->mutex);
  if (gv_fake->refuseConnect) return nullptr;
  ConnectionHandle* handle = static_cast<ConnectionHandle*>(calloc(1, sizeof(ConnectionHandle)));
  AllocateAndSetString(&handle->connectionName, entry->connectionName);
  handle->driverConnection = new FakeConnection{++gv_fake->connects};
  return handle;
}

// Deletes the fake connection and nulls the pointer, so tests can tell a closed handle by a null
// driverConnection.
bool FakeClose(ConnectionHandle* handle) {
  std::lock_guard<std::mutex> lock(gv_fake->mutex);
  ++gv_fake->closes;
  delete static_cast<FakeConnection*>(handle->driverConnection);
  handle->driverConnection = nullptr;
  return true;
}

// Any statement containing "FAIL" returns 0 and all others return 1. Tests use a table or database
// named FAIL to force a failing statement.
int FakeUpdate(ConnectionHandle* handle, const char* sql) {
  std::lock_guard<std::mutex> lock(gv_fake->mutex);
  gv_fake->statements.push_back(sql);
  if (handle != nullptr) gv_fake->connections.push_back(handle->connectionName);
  return strstr(sql, "FAIL") == nullptr ? 1 : 0;
}

// Recorded through FakeUpdate with a null handle, so the statement is logged but no connection
// name is. It returns an empty result set.
DBResultSet* FakeQuery(ConnectionHandle*, const char* sql) {
  FakeUpdate(nullptr, sql);
  return CreateResultSet(nullptr, nullptr, 0);
}

int FakeBegin(ConnectionHandle*) { return 1; }
// Returns whatever the test set in commitResult, so a failing commit can be simulated.
int FakeCommit(ConnectionHandle*) {
  FakeUpdate(nullptr, "COMMIT");
  return gv_fake->commitResult;
}
int FakeRollback(ConnectionHandle*) {
  FakeUpdate(nullptr, "ROLLBACK");
  return 1;
}
int FakeUpdateBlob(ConnectionHandle* handle, const char* sql, BlobProducer, void*) {
  return FakeUpdate(handle, sql);
}
DBResultSet* FakeQueryBlob(ConnectionHandle* handle, const char* sql, BlobConsumer, void*) {
  return FakeQuery(handle, sql);
}

// Aggregate initialization binds these pointers by position, so their order must match the field
// order of DBProvider.
const DBProvider kFakeProvider = {"FAKE",      FakeConnect,    FakeUpdate,     FakeQuery,
                                  FakeClose,   FakeBegin,      FakeCommit,     FakeRollback,
                                  FakeUpdateBlob, FakeQueryBlob};

// Generators that write "<dialect> <statement> <table>".
template <int Dialect>
const char* DialectName() {
  // The template argument indexes this array: 0 is MYSQL, 1 is PGSQL, 2 is SQLITE.
  static const char* const names[] = {"MYSQL", "PGSQL", "SQLITE"};
  return names[Dialect];
}
// Returns a heap copy built by AllocateAndSetString. A null table is written as empty, giving for
// example "PGSQL SELECT " with a trailing blank.
template <int Dialect>
char* WriteStatement(const char* kind, const char* table) {
  std::string text = std::string(DialectName<Dialect>()) + " " + kind + " " + (table ? table : "");
  char* copy = nullptr;
  AllocateAndSetString(&copy, text.c_str());
  return copy;
}
template <int Dialect>
char* FakeSelect(SelectQuery*) { return WriteStatement<Dialect>("SELECT", ""); }
template <int Dialect>
char* FakeUpdateText(const char* table, RowObject*) { return WriteStatement<Dialect>("UPDATE", table); }
template <int Dialect>
char* FakeCreate(const char* table) { return WriteStatement<Dialect>("CREATE", table); }

// The null slots are statements these dialects cannot write, so for example GenerateInsertQuery
// returns null. The order in which the tests add the generators decides the global index: kMysql
// added first is index 0. kPgsql is named in lowercase while its sources say PGSQL.
const SQLGenerator kMysql = {"MYSQL", FakeSelect<0>, FakeUpdateText<0>, nullptr, nullptr,
                             FakeCreate<0>, nullptr};
const SQLGenerator kPgsql = {"pgsql", FakeSelect<1>, FakeUpdateText<1>, nullptr, nullptr,
                             FakeCreate<1>, nullptr};

// Fed to the library through SetDBConnectionClock so tests set a connection's age by moving
// gv_now. SetUp resets it.
uint32_t gv_now = 1000000;
uint32_t TestClock() { return gv_now; }

class DBProviderTest : public ::testing::Test {
 protected:
  // gv_fake is set before anything can call the provider. After the registry reset, InitDBProvider
  // puts ODBC in slot 0 and FAKE takes slot 1. SetDSNMapValid(0, 0) selects the generator at
  // global index 0 without consulting the map.
  void SetUp() override {
    gv_fake = &fake_;
    gv_now = 1000000;
    SetDBConnectionClock(TestClock);
    ResetDBProviderRegistry();
    ASSERT_TRUE(InitDBProvider());
    ASSERT_TRUE(AddDBProvider(&kFakeProvider));
    ASSERT_EQ(1, LoadDBProvider("FAKE"));
    SetDSNMapValid(0, 0);
  }
  // Connections are closed first, while the provider is still loaded, so the connects/closes check
  // counts every close. The sources, map, tables and generators are freed after that.
  void TearDown() override {
    CloseAllDBConnections();
    EXPECT_EQ(fake_.connects, fake_.closes) << "every opened connection is closed";
    FreeAllDataSources();
    FreeAllDataSourceMapEntries();
    FreeAllTableDefns();
    DeInitSQLGenerators();
    ResetDBProviderRegistry();
    SetDBConnectionClock(nullptr);
    SetDSNMapValid(0, 0);
    gv_fake = nullptr;
  }
  // Every source uses the FAKE provider, with no connect string. Only the connection name and the
  // dialect vary.
  static void AddSource(const char* connectionName, const char* dialect = "MYSQL") {
    ASSERT_TRUE(AddDataSource(CreateConnParamsEntry("s", 1, "dsn", "user", "pw", 0,
                                                    connectionName, 0, nullptr, "FAKE",
                                                    dialect)));
  }
  // Pool entries follow the order of the data sources: index 1 is the second source added. Returns
  // null past the end.
  static ConnectionPoolEntry* PoolEntry(int index) {
    VectorNode* node = ElementAt(GetConnectionPool(), index);
    return node ? static_cast<ConnectionPoolEntry*>(node->element) : nullptr;
  }
  static int Serial(const ConnectionHandle* handle) {
    return static_cast<FakeConnection*>(handle->driverConnection)->serial;
  }

  storetest::CapturedLog log_;
  FakeState fake_;
};

// ODBC from InitDBProvider plus FAKE fill both slots, so another load returns 0. Unloading frees a
// slot, but loading an unknown name leaves it empty. FindKnownProvider matches names with case,
// and the default provider cannot be loaded here.
TEST_F(DBProviderTest, RegistryLoadsOnlyKnownProvidersIntoFreeSlots) {
  EXPECT_FALSE(InitDBProvider());
  EXPECT_TRUE(log_.Has("[ERROR]", "InitDBProvider Failed as already initialized\n"));
  EXPECT_STREQ("ODBC", GetLoadedDBProvider(0)->name);
  EXPECT_STREQ("FAKE", GetLoadedDBProvider(1)->name);
  EXPECT_EQ(0, LoadDBProvider("FAKE"));  // both slots taken
  EXPECT_TRUE(UnloadDBProvider("FAKE"));
  EXPECT_EQ(0, LoadDBProvider("SQLITE"));  // no such provider: the slot stays empty
  EXPECT_EQ(nullptr, GetLoadedDBProvider(1));
  EXPECT_EQ(nullptr, FindKnownProvider("fake"));
  EXPECT_EQ(&kFakeProvider, FindKnownProvider("FAKE"));
  EXPECT_FALSE(LoadDefaultDBProvider());
  EXPECT_TRUE(log_.Has("[ERROR]", "Cannot Load DB provider.\n"));
}

// With one source, EstablishDBConnections opens a single shared handle. A nameless request finds
// it, and another thread gets the same one. A release sets it free, a second release returns
// false, and an unknown name returns null.
TEST_F(DBProviderTest, LoneConnectionIsSharedByEveryThread) {
  AddSource("main");
  ASSERT_TRUE(EstablishDBConnections());
  EXPECT_TRUE(log_.Has("[DEBUG]", " main : Connection Established\n"));
  ConnectionHandle* mine = GetDBConnection(nullptr);
  ASSERT_NE(nullptr, mine);
  EXPECT_EQ(CONNECTION_SHARED, mine->owner);
  ConnectionHandle* theirs = nullptr;
  std::thread([&] { theirs = GetDBConnection("main"); }).join();
  EXPECT_EQ(mine, theirs);
  EXPECT_TRUE(ReleaseDBConnection(nullptr));
  EXPECT_EQ(CONNECTION_FREE, mine->owner);
  EXPECT_FALSE(ReleaseDBConnection(nullptr));
  EXPECT_EQ(nullptr, GetDBConnection("other"));
}

// A nameless request resolves only when there is exactly one source. With two it returns null,
// although a nameless release still acts on the first.
TEST_F(DBProviderTest, WithTwoSourcesANamelessRequestFindsNothing) {
  AddSource("first");
  AddSource("second");
  ASSERT_TRUE(EstablishDBConnections());
  EXPECT_EQ(nullptr, GetDBConnection(nullptr));
  ConnectionHandle* first = GetDBConnection("first");
  ASSERT_NE(nullptr, first);
  EXPECT_TRUE(ReleaseDBConnection(nullptr));  // acts on the first entry
  EXPECT_EQ(CONNECTION_FREE, first->owner);
}

// A pool of 2 opens two handles per source, each owned by the thread that takes it. `third` starts
// at a non-null value so its null result proves the inner thread ran and found none left. The
// middle thread's release frees its handle. Releasing again from the main thread frees the main
// handle once only.
TEST_F(DBProviderTest, PooledConnectionsBelongToTheThreadThatTookThem) {
  AddSource("main");
  ASSERT_TRUE(CreateConnectionPool(2));
  ASSERT_EQ(2, PoolEntry(0)->handles.count);
  ConnectionHandle* mine = GetDBConnection("main");
  ASSERT_NE(nullptr, mine);
  EXPECT_EQ(mine, GetDBConnection("main"));  // the same thread gets its own again
  ConnectionHandle* theirs = nullptr;
  ConnectionHandle* third = reinterpret_cast<ConnectionHandle*>(1);
  std::thread([&] {
    theirs = GetDBConnection("main");
    std::thread([&] { third = GetDBConnection("main"); }).join();  // none left
    EXPECT_TRUE(ReleaseDBConnection("main"));
  }).join();
  ASSERT_NE(nullptr, theirs);
  EXPECT_NE(mine, theirs);
  EXPECT_EQ(nullptr, third);
  EXPECT_EQ(CONNECTION_FREE, theirs->owner);
  EXPECT_FALSE(ReleaseDBConnection("unknown"));
  EXPECT_TRUE(ReleaseDBConnection("main"));
  EXPECT_FALSE(ReleaseDBConnection("main"));
}

// Six threads each take and give back a handle from a pool of 3, 3000 times. A null result, when
// all three are held, is skipped. The check on `taken` keeps the test from passing with no handle
// ever taken.
TEST_F(DBProviderTest, NoTwoThreadsHoldTheSameConnectionAtOnce) {
  AddSource("main");
  ASSERT_TRUE(CreateConnectionPool(3));
  std::atomic<int> clashes{0};
  std::atomic<int> taken{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 3000; ++i) {
        ConnectionHandle* handle = GetDBConnection("main");
        if (handle == nullptr) continue;
        FakeConnection* connection = static_cast<FakeConnection*>(handle->driverConnection);
        if (connection->users.fetch_add(1) != 0) ++clashes;
        ++taken;
        connection->users.fetch_sub(1);
        ReleaseDBConnection("main");
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(0, clashes.load());
  EXPECT_GT(taken.load(), 0);
}

// A shared handle 27900 ticks old is still returned, while one more tick makes the next request
// open a replacement. Its serial is 2, its openedAt is now, and it is shared. It becomes the pool
// entry's only handle. Releasing it does not close it; only CloseAllDBConnections does.
TEST_F(DBProviderTest, OldSharedConnectionIsReplaced) {
  AddSource("main");
  ASSERT_TRUE(EstablishDBConnections());
  ConnectionHandle* original = GetDBConnection("main");
  ASSERT_NE(nullptr, original);
  gv_now += 27900;
  EXPECT_EQ(original, GetDBConnection("main"));
  gv_now += 1;
  ConnectionHandle* fresh = GetDBConnection("main");
  ASSERT_NE(nullptr, fresh);
  EXPECT_EQ(2, Serial(fresh));
  EXPECT_EQ(gv_now, fresh->openedAt);
  EXPECT_EQ(CONNECTION_SHARED, fresh->owner);
  EXPECT_EQ(1, PoolEntry(0)->handles.count);
  EXPECT_EQ(fresh, PoolEntry(0)->handles.first->element);
  // No other thread holds the old one: it is closed through its provider at once.
  EXPECT_EQ(1, fake_.closes);
  EXPECT_NE(nullptr, fresh->driverConnection);
  EXPECT_TRUE(ReleaseDBConnection("main"));
  EXPECT_EQ(1, fake_.closes);
  CloseAllDBConnections();
  EXPECT_EQ(2, fake_.closes);
}

// The signals order the steps: the holder takes the handle, the main thread replaces it, and then
// the holder uses and releases the old one. If a Wait fails, the holder returns early. The old
// handle closes only at the holder's release. Both updates are recorded under "main".
TEST_F(DBProviderTest, ReplacedSharedConnectionClosesWhenItsLastHolderGivesItBack) {
  AddSource("main");
  ASSERT_TRUE(EstablishDBConnections());
  kttest::Signal taken, replaced, released;
  ConnectionHandle* held = nullptr;
  std::thread holder([&] {
    held = GetDBConnection("main");
    taken.Raise();
    if (!replaced.Wait()) return;
    // Still usable while this thread holds it, though it has left the pool.
    EXPECT_NE(nullptr, held->driverConnection);
    EXPECT_EQ(1, ExecuteUpdate(held, "UPDATE by holder"));
    EXPECT_TRUE(ReleaseDBConnection("main"));
    released.Raise();
  });
  ASSERT_TRUE(taken.Wait());
  ASSERT_NE(nullptr, held);
  gv_now += 27901;
  ConnectionHandle* fresh = GetDBConnection("main");
  ASSERT_NE(nullptr, fresh);
  EXPECT_NE(held, fresh);
  EXPECT_EQ(0, fake_.closes);  // the other thread still holds the old one
  replaced.Raise();
  EXPECT_TRUE(released.Wait());
  holder.join();
  EXPECT_EQ(1, fake_.closes);  // closed at its holder's release
  EXPECT_NE(nullptr, fresh->driverConnection);
  EXPECT_EQ(1, ExecuteUpdate(fresh, "UPDATE by replacer"));
  EXPECT_TRUE(ReleaseDBConnection("main"));
  EXPECT_EQ(1, fake_.closes);
  EXPECT_EQ((std::vector<std::string>{"main", "main"}), fake_.connections);
}

// The pool opened serials 1 and 2, so the replacement gets serial 3. The owned original is closed
// at once and the pool keeps 2 handles.
TEST_F(DBProviderTest, OldOwnedConnectionIsClosedWhenReplaced) {
  AddSource("main");
  ASSERT_TRUE(CreateConnectionPool(2));
  ConnectionHandle* original = GetDBConnection("main");
  ASSERT_NE(nullptr, original);
  gv_now -= 5;  // a clock set back also ages the connection
  ConnectionHandle* fresh = GetDBConnection("main");
  ASSERT_NE(nullptr, fresh);
  EXPECT_EQ(3, Serial(fresh));
  EXPECT_EQ(1, fake_.closes);
  EXPECT_EQ(2, PoolEntry(0)->handles.count);
  EXPECT_NE(CONNECTION_FREE, fresh->owner);
  EXPECT_TRUE(ReleaseDBConnection("main"));
}

// After "main" is deleted and the clock passes the age limit, its stale handle cannot be reopened
// because its parameters are gone. For "spare", the refused connect removes the stale handle from
// the pool, so later requests also return null.
TEST_F(DBProviderTest, ReplacementFailuresAreReported) {
  AddSource("main");
  AddSource("spare");
  ASSERT_TRUE(EstablishDBConnections());
  ASSERT_TRUE(DeleteDataSource("main"));
  gv_now += 30000;
  EXPECT_EQ(nullptr, GetDBConnection("main"));
  EXPECT_TRUE(log_.Has("[ERROR]",
                       "Cannot return connection handle. Error in fetching connection parameters.\n"));
  fake_.refuseConnect = true;
  EXPECT_EQ(nullptr, GetDBConnection("spare"));
  EXPECT_TRUE(log_.Has("[ERROR]", "Cannot return connection handle. Error in opening connection "
                                  "while re-establishing connection hanlde.\n"));
  EXPECT_EQ(0, PoolEntry(1)->handles.count);  // the stale one has left the pool
  EXPECT_EQ(nullptr, GetDBConnection("spare"));
}

// With no sources, both startup calls fail. A refused connect makes EstablishDBConnections fail
// and leaves the pool empty. CreateConnectionPool(0) still succeeds with a pool entry that holds
// no handle.
TEST_F(DBProviderTest, StartupStopsAtTheFirstUnreachableSource) {
  EXPECT_FALSE(EstablishDBConnections());
  EXPECT_FALSE(CreateConnectionPool(1));
  EXPECT_TRUE(log_.Has("[ERROR]", "There is no entry in data source vector\n"));
  AddSource("main");
  fake_.refuseConnect = true;
  EXPECT_FALSE(EstablishDBConnections());
  EXPECT_TRUE(log_.Has("[ERROR]", "Cannot establish connection.\n"));
  EXPECT_EQ(0, GetConnectionPool()->count);
  EXPECT_TRUE(CreateConnectionPool(0));  // connections that fail are skipped
  EXPECT_EQ(0, PoolEntry(0)->handles.count);
  EXPECT_EQ(nullptr, GetDBConnection("main"));
}

// A negative count is rejected and logged. A count of 0 opens 5 connections. The pool is closed
// between cases, so each case sees its own single pool entry.
TEST_F(DBProviderTest, PoolSizeIsTheCountOrFiveAndNeverNegative) {
  AddSource("main");
  struct Case {
    int32_t count;
    bool result;
    int opened;
  } cases[] = {{-1, false, 0}, {INT32_MIN, false, 0}, {0, true, 5}, {3, true, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    const int before = fake_.connects;
    EXPECT_EQ(c.result, CreateConnectionPool(c.count));
    EXPECT_EQ(c.opened, fake_.connects - before);
    EXPECT_EQ(c.result ? 1 : 0, GetConnectionPool()->count);
    EXPECT_EQ(!c.result, log_.Has("[ERROR]", "Cannot create a connection pool of " +
                                                 std::to_string(c.count) + " connections\n"));
    CloseAllDBConnections();
  }
}

// A null handle or a null statement returns 0 or null with the logged message. Only the two valid
// calls reach the provider. Once the handle's provider slot is emptied, an update returns 0. The
// provider is loaded again before TearDown closes the connections.
TEST_F(DBProviderTest, ExecuteOperationsCheckTheirArguments) {
  AddSource("main");
  ASSERT_TRUE(EstablishDBConnections());
  ConnectionHandle* handle = GetDBConnection("main");
  EXPECT_EQ(0, ExecuteUpdate(nullptr, "UPDATE t"));
  EXPECT_TRUE(log_.Has("[ERROR]", "ConnectionHandle NULL in ExecuteUpdate for Query UPDATE t \n"));
  EXPECT_EQ(0, ExecuteUpdate(handle, nullptr));
  EXPECT_TRUE(log_.Has("[ERROR]", " No Query To be Updated \n"));
  EXPECT_EQ(nullptr, ExecuteQuery(nullptr, "SELECT 1"));
  EXPECT_TRUE(log_.Has("[ERROR]", "ConnectionHandle NULL in ExecuteQuery for Query SELECT 1 \n"));
  EXPECT_EQ(nullptr, ExecuteQuery(handle, nullptr));
  EXPECT_TRUE(log_.Has("[ERROR]", " No Query To be Executed \n"));
  EXPECT_EQ(0, ExecuteUpdateBlob(nullptr, "B", nullptr, nullptr));
  EXPECT_TRUE(log_.Has("[ERROR]", "ConnectionHandle NULL in ExecuteUpdateBlob for Query B \n"));
  EXPECT_EQ(nullptr, ExecuteQueryBlob(nullptr, "Q", nullptr, nullptr));
  EXPECT_TRUE(log_.Has("[ERROR]", "ConnectionHandle NULL in ExecuteQueryBlob for Query Q \n"));
  EXPECT_EQ(1, ExecuteUpdate(handle, "UPDATE t"));
  DBResultSet* set = ExecuteQuery(handle, "SELECT 1");
  EXPECT_NE(nullptr, set);
  FreeResultSet(set);
  EXPECT_EQ((std::vector<std::string>{"UPDATE t", "SELECT 1"}), fake_.statements);
  // A handle whose provider slot was emptied reaches nothing.
  ASSERT_TRUE(UnloadDBProvider("FAKE"));
  EXPECT_EQ(0, ExecuteUpdate(handle, "UPDATE t"));
  ASSERT_EQ(1, LoadDBProvider("FAKE"));
}

// A connection opened from a source outside the pool can be closed alone, and the pooled "other"
// handle still runs statements. A null entry opens nothing.
TEST_F(DBProviderTest, ClosingOneConnectionLeavesTheOthersWorking) {
  AddSource("main");
  AddSource("other");
  ASSERT_TRUE(EstablishDBConnections());
  ConnectionHandle* spare = OpenDBConnection(FindDataSource("main"));
  ASSERT_NE(nullptr, spare);
  EXPECT_TRUE(CloseDBConnection(spare));
  EXPECT_EQ(1, ExecuteUpdate(GetDBConnection("other"), "UPDATE x"));
  EXPECT_EQ(nullptr, OpenDBConnection(nullptr));
}

// Commit and rollback return 0 and send nothing unless a transaction was begun. A failing commit
// still clears inTransaction, so the following begin succeeds. Only COMMIT and ROLLBACK reach the
// provider.
TEST_F(DBProviderTest, TransactionsReachTheProviderOnlyWhenBegun) {
  AddSource("main");
  ASSERT_TRUE(EstablishDBConnections());
  ConnectionHandle* handle = GetDBConnection("main");
  EXPECT_EQ(0, CommitTransaction(handle));
  EXPECT_EQ(0, RollbackTransaction(handle));
  EXPECT_TRUE(fake_.statements.empty());
  EXPECT_EQ(1, BeginTransaction(handle));
  EXPECT_EQ(1, handle->inTransaction);
  fake_.commitResult = 0;
  EXPECT_EQ(0, CommitTransaction(handle));
  EXPECT_EQ(0, handle->inTransaction);
  EXPECT_EQ(1, BeginTransaction(handle));
  EXPECT_EQ(1, RollbackTransaction(handle));
  EXPECT_EQ((std::vector<std::string>{"COMMIT", "ROLLBACK"}), fake_.statements);
}

// SetDSNMapValid(0, n) picks the generator at global index n: 0 is MYSQL and 1 is PGSQL. With a
// first argument of 1, the table's map entry names a connection, and that source's dialect picks
// the generator. Table names match without case, and an unmapped table gives null and is logged.
TEST_F(DBProviderTest, DialectFollowsTheGlobalIndexOrTheMap) {
  AddSQLGenerator(&kMysql);
  AddSQLGenerator(&kPgsql);
  AddSource("main", "MYSQL");
  AddSource("pg", "PGSQL");
  AddDataSourceMapEntry(CreateDataSourceMapEntry("Orders", "pg"));

  char* text = GenerateUpdateQuery("Orders", nullptr);
  EXPECT_STREQ("MYSQL UPDATE Orders", text);  // global index 0
  free(text);
  EXPECT_TRUE(log_.Has("[DEBUG]", "Generated Update Query: MYSQL UPDATE Orders\n"));
  SetDSNMapValid(0, 1);
  text = GenerateCreateTableQuery("Orders");
  EXPECT_STREQ("PGSQL CREATE Orders", text);  // generator names compare without case
  free(text);

  SetDSNMapValid(1, 0);
  text = GenerateUpdateQuery("orders", nullptr);
  EXPECT_STREQ("PGSQL UPDATE orders", text);
  free(text);
  EXPECT_EQ(nullptr, GenerateUpdateQuery("Unmapped", nullptr));
  EXPECT_TRUE(log_.Has("[ERROR]", "No DataSourceMap Entry for Table name Unmapped \n"));
  EXPECT_TRUE(log_.Has("[DEBUG]", "Generated Update Query: (null)\n"));
  EXPECT_EQ(nullptr, GenerateInsertQuery("Orders", nullptr));  // the dialect writes no INSERT

  // A select needs at least one join. The first join's base table decides the mapping. The
  // one-node list is built by hand on the stack.
  SelectQuery query{};
  EXPECT_EQ(nullptr, GenerateSelectQuery(&query));
  EXPECT_TRUE(log_.Has("[ERROR]", "No Tables selected in select query.\n"));
  QueryJoin join{};
  join.baseTableName = const_cast<char*>("Orders");
  VectorNode node{&join, nullptr};
  query.joins.first = &node;
  query.joins.last = &node;
  query.joins.count = 1;
  text = GenerateSelectQuery(&query);
  EXPECT_STREQ("PGSQL SELECT ", text);
  free(text);
  EXPECT_STREQ("PGSQL", GetDialectNameForConnection("pg"));
  EXPECT_STREQ("FAKE", GetProviderNameForConnection("pg"));
  EXPECT_EQ(nullptr, GetDialectNameForConnection("nowhere"));
  EXPECT_TRUE(log_.Has("[ERROR]", "dbConnPtr is NULL for Connection Name nowhere \n"));
}

// The built-in dialects are found by name in any case, and an unknown dialect is not. After
// DeInitSQLGenerators none remain.
TEST_F(DBProviderTest, BuiltInDialectsAreRegisteredInOrder) {
  InitSQLGenerators();
  for (const char* name : {"PGSQL", "mysql", "SQLite", "FIREBIRD"}) {
    const SQLGenerator* generator = GetSQLGenerator(name);
    ASSERT_NE(nullptr, generator) << name;
    EXPECT_EQ(0, StringCompareNoCase(name, generator->name));
  }
  EXPECT_EQ(nullptr, GetSQLGenerator("ORACLE"));
  DeInitSQLGenerators();
  EXPECT_EQ(nullptr, GetSQLGenerator("PGSQL"));
}

// With one source, an unmapped table still goes to "main", though the missing map entry is logged.
// With FAIL third, Alpha, Beta and FAIL are sent and Gamma never is. The handle is freed even
// after the failure.
TEST_F(DBProviderTest, CreateAllTablesStopsAtTheFirstFailingStatement) {
  AddSQLGenerator(&kMysql);
  AddSource("main");
  ASSERT_TRUE(EstablishDBConnections());
  for (const char* name : {"Alpha", "Beta"}) {
    ASSERT_TRUE(AddTableDefn(CreateTableDefn(name, nullptr, CreateVector(), nullptr)));
  }
  EXPECT_TRUE(CreateAllTables());  // unmapped tables go to the only data source
  EXPECT_EQ((std::vector<std::string>{"MYSQL CREATE Alpha", "MYSQL CREATE Beta"}),
            fake_.statements);
  EXPECT_EQ((std::vector<std::string>{"main", "main"}), fake_.connections);
  EXPECT_TRUE(log_.Has("[ERROR]", "No DataSourceMap Entry for Table name Alpha \n"));
  ASSERT_TRUE(AddTableDefn(CreateTableDefn("FAIL", nullptr, CreateVector(), nullptr)));
  ASSERT_TRUE(AddTableDefn(CreateTableDefn("Gamma", nullptr, CreateVector(), nullptr)));
  fake_.statements.clear();
  EXPECT_FALSE(CreateAllTables());
  EXPECT_EQ(3u, fake_.statements.size());
  EXPECT_EQ(CONNECTION_FREE, static_cast<ConnectionHandle*>(PoolEntry(0)->handles.first->element)->owner);
  fake_.statements.clear();
  // Creates one table over the named connection, without going through the map.
  EXPECT_TRUE(CreateTableInDB("Delta", "main"));
  EXPECT_EQ((std::vector<std::string>{"MYSQL CREATE Delta"}), fake_.statements);
}

TEST_F(DBProviderTest, CreateAllTablesUsesTheConnectionTheMapNames) {
  AddSQLGenerator(&kMysql);
  AddSQLGenerator(&kPgsql);
  AddSource("main", "MYSQL");
  AddSource("pg", "PGSQL");
  ASSERT_TRUE(EstablishDBConnections());
  AddDataSourceMapEntry(CreateDataSourceMapEntry("Alpha", "pg"));
  AddDataSourceMapEntry(CreateDataSourceMapEntry("Beta", "main"));
  for (const char* name : {"Alpha", "Beta"}) {
    ASSERT_TRUE(AddTableDefn(CreateTableDefn(name, nullptr, CreateVector(), nullptr)));
  }
  // With mapValid 1, the dialect comes from each table's mapped connection. With 0, it comes from
  // global index 0 (MYSQL). The statement goes over the mapped connection in both cases.
  struct Case {
    uint8_t mapValid;
    std::vector<std::string> statements;
  } cases[] = {{1, {"PGSQL CREATE Alpha", "MYSQL CREATE Beta"}},
               {0, {"MYSQL CREATE Alpha", "MYSQL CREATE Beta"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mapValid));
    SetDSNMapValid(c.mapValid, 0);
    fake_.statements.clear();
    fake_.connections.clear();
    EXPECT_TRUE(CreateAllTables());
    EXPECT_EQ(c.statements, fake_.statements);
    // Either way each table goes over the connection its map entry names.
    EXPECT_EQ((std::vector<std::string>{"pg", "main"}), fake_.connections);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(CONNECTION_FREE,
                static_cast<ConnectionHandle*>(PoolEntry(i)->handles.first->element)->owner);
    }
  }
  // With two data sources an unmapped table has nowhere to go.
  ASSERT_TRUE(AddTableDefn(CreateTableDefn("Gamma", nullptr, CreateVector(), nullptr)));
  // The table list still holds Alpha and Beta, but the unmapped Gamma fails the whole call.
  EXPECT_FALSE(CreateAllTables());
  EXPECT_TRUE(log_.Has("[ERROR]", "No DataSourceMap Entry for Table name Gamma \n"));
}

// With no connection, CreateDB fails before checking the name. Accepted names are letters, digits
// and underscores not starting with a digit. Empty, null, blanks, hyphens, semicolons and a
// leading digit are refused before anything is sent. "FAIL" passes the check but the provider
// returns 0, so only two statements are recorded and the handle is freed afterwards.
TEST_F(DBProviderTest, CreateDBTakesOnlyPlainNames) {
  EXPECT_FALSE(CreateDB("shop"));
  EXPECT_TRUE(log_.Has("[ERROR]", "Cannot create DB.  Connection not established.\n"));
  AddSource("main");
  ASSERT_TRUE(EstablishDBConnections());
  EXPECT_TRUE(CreateDB("shop_2024_with_a_long_database_name"));
  for (const char* bad : {"", "x; drop table y", "1abc", "a-b", "a b"}) {
    EXPECT_FALSE(CreateDB(bad)) << bad;
  }
  EXPECT_FALSE(CreateDB(nullptr));
  EXPECT_FALSE(CreateDB("FAIL"));
  EXPECT_TRUE(log_.Has("[ERROR]", "Cannot create database FAIL.\n"));
  EXPECT_EQ((std::vector<std::string>{"create database shop_2024_with_a_long_database_name",
                                      "create database FAIL"}),
            fake_.statements);
  EXPECT_EQ(CONNECTION_FREE, static_cast<ConnectionHandle*>(PoolEntry(0)->handles.first->element)->owner);
}

}  // namespace
