// The recording provider and the shared fixture; see fakeprovider.h.
#include "fakeprovider.h"

#include <cstdlib>
#include <cstring>

#include "common/stringutils.h"
#include "store/dictionary/dictionarymodel.h"

namespace dbtest {

namespace {

// The state of the running fixture. SetUp points it at the fixture's fake_ before any provider
// call, and TearDown clears it. Every provider function below dereferences it without a null
// check.
FakeState* gv_fake = nullptr;

// Opens nothing real. It returns a zeroed handle that carries the entry's connection name and a
// new FakeConnection, whose serial is the connect count after the increment, so a test's first
// connection has serial 1. With refuseConnect set it answers nullptr and counts nothing.
ConnectionHandle* FakeConnect(ConnParamsEntry* entry) {
  std::lock_guard<std::mutex> lock(gv_fake->mutex);
  if (gv_fake->refuseConnect) return nullptr;
  ConnectionHandle* handle = static_cast<ConnectionHandle*>(calloc(1, sizeof(ConnectionHandle)));
  AllocateAndSetString(&handle->connectionName, entry->connectionName);
  handle->driverConnection = new FakeConnection{++gv_fake->connects};
  return handle;
}

// Frees only the FakeConnection and counts the close; the handle and its name stay with the
// caller. A closed handle has a null driverConnection, so FakeOf later sees no connection.
bool FakeClose(ConnectionHandle* handle) {
  std::lock_guard<std::mutex> lock(gv_fake->mutex);
  ++gv_fake->closes;
  delete static_cast<FakeConnection*>(handle->driverConnection);
  handle->driverConnection = nullptr;
  return true;
}

FakeConnection* FakeOf(const ConnectionHandle* handle) {
  return handle != nullptr ? static_cast<FakeConnection*>(handle->driverConnection) : nullptr;
}

// Statements are kept in send order. A name goes into connections only when a handle is passed,
// and only FakeUpdate passes one, so connections holds one name per update (blob updates too).
// Queries, commit and rollback add none.
void Record(const ConnectionHandle* handle, const char* sql) {
  std::lock_guard<std::mutex> lock(gv_fake->mutex);
  gv_fake->statements.push_back(sql);
  if (handle != nullptr) gv_fake->connections.push_back(handle->connectionName);
}

// How a statement sent over connection ends: a broken connection fails everything; the words
// of the statement choose the rest. Queries keep answering when they contain "FAIL".
StatementFailure Outcome(FakeConnection* connection, const char* sql, bool failWordRefuses) {
  // The checks run in this order, so a broken connection outranks every word and "LOSECONN"
  // outranks "LOCKED". For example, an update "LOCKED FAIL" fails as locked, not refused.
  StatementFailure failure = STATEMENT_FAILURE_NONE;
  if (connection != nullptr && connection->broken) {
    failure = STATEMENT_FAILURE_CONNECTION;
  } else if (strstr(sql, "LOSECONN") != nullptr) {
    failure = STATEMENT_FAILURE_CONNECTION;
  } else if (strstr(sql, "LOCKED") != nullptr) {
    failure = STATEMENT_FAILURE_LOCKED;
  } else if (failWordRefuses && strstr(sql, "FAIL") != nullptr) {
    failure = STATEMENT_FAILURE_REFUSED;
  }
  // Every statement overwrites lastFailure, so a success after a failure reads NONE again. broken
  // is set here but never cleared, so one lost connection fails all its later statements.
  if (connection != nullptr) {
    connection->lastFailure = failure;
    if (failure == STATEMENT_FAILURE_CONNECTION) connection->broken = true;
  }
  return failure;
}

// Answers 1 on success and 0 on any failure, including a broken connection.
int FakeUpdate(ConnectionHandle* handle, const char* sql) {
  Record(handle, sql);
  return Outcome(FakeOf(handle), sql, true) == STATEMENT_FAILURE_NONE ? 1 : 0;
}

DBResultSet* FakeQuery(ConnectionHandle* handle, const char* sql) {
  // Queries are recorded without their connection name.
  Record(nullptr, sql);
  // Queries pass false, so a query containing "FAIL" still answers; only the connection words and
  // "LOCKED" fail it.
  if (Outcome(FakeOf(handle), sql, false) != STATEMENT_FAILURE_NONE) return nullptr;
  // The scripted function is copied out under the mutex and called after the lock is released, so
  // it runs without the state's mutex held.
  std::function<DBResultSet*()> scripted;
  {
    std::lock_guard<std::mutex> lock(gv_fake->mutex);
    auto found = gv_fake->results.find(sql);
    if (found != gv_fake->results.end()) scripted = found->second;
  }
  // An unscripted query answers an empty set with no columns, not a failure.
  if (!scripted) return CreateResultSet(nullptr, nullptr, 0);
  DBResultSet* result = scripted();
  // Outcome has just marked this query NONE; a scripted null answer replaces that with REFUSED, so
  // the health reader matches the failed query.
  if (result == nullptr && FakeOf(handle) != nullptr) {
    FakeOf(handle)->lastFailure = STATEMENT_FAILURE_REFUSED;
  }
  return result;
}

// A transaction call: fails on a broken connection, else answers result.
int TransactionCall(ConnectionHandle* handle, int result) {
  // A handle with no FakeConnection gets the plain answer and no mark.
  FakeConnection* connection = FakeOf(handle);
  if (connection == nullptr) return result;
  if (connection->broken) {
    connection->lastFailure = STATEMENT_FAILURE_CONNECTION;
    return 0;
  }
  // With commitResult 0, for example, commit answers 0 and marks REFUSED; begin and rollback
  // always pass 1 here.
  connection->lastFailure = result == 1 ? STATEMENT_FAILURE_NONE : STATEMENT_FAILURE_REFUSED;
  return result;
}

// Begin is not recorded. Commit and rollback appear in statements as the words "COMMIT" and
// "ROLLBACK".
int FakeBegin(ConnectionHandle* handle) { return TransactionCall(handle, 1); }
int FakeCommit(ConnectionHandle* handle) {
  Record(nullptr, "COMMIT");
  return TransactionCall(handle, gv_fake->commitResult);
}
int FakeRollback(ConnectionHandle* handle) {
  Record(nullptr, "ROLLBACK");
  return TransactionCall(handle, 1);
}
// The producer and its context are never called; only the statement text decides the outcome.
int FakeUpdateBlob(ConnectionHandle* handle, const char* sql, BlobProducer, void*) {
  return FakeUpdate(handle, sql);
}
DBResultSet* FakeQueryBlob(ConnectionHandle* handle, const char* sql, BlobConsumer, void*) {
  return FakeQuery(handle, sql);
}

// No connection reads as no failure.
StatementFailure FakeLastFailure(const ConnectionHandle* handle) {
  const FakeConnection* connection = FakeOf(handle);
  return connection != nullptr ? connection->lastFailure.load() : STATEMENT_FAILURE_NONE;
}

bool FakeIsBroken(const ConnectionHandle* handle) {
  const FakeConnection* connection = FakeOf(handle);
  return connection != nullptr && connection->broken;
}

// Handed to the pool in SetUp. Tests move gv_now forward to age connections.
uint32_t TestClock() { return gv_now; }

}  // namespace

// Filled by position, so the order must follow the field order of DBProvider.
const DBProvider kFakeProvider = {"FAKE",      FakeConnect,    FakeUpdate,     FakeQuery,
                                  FakeClose,   FakeBegin,      FakeCommit,     FakeRollback,
                                  FakeUpdateBlob, FakeQueryBlob};

const ConnectionHealth kFakeHealth = {FakeLastFailure, FakeIsBroken};

// SetUp sets it back to this value before every test.
uint32_t gv_now = 1000000;

void FakeProviderTest::SetUp() {
  // Must come first: the provider functions read gv_fake as soon as the layer calls them.
  gv_fake = &fake_;
  gv_now = 1000000;
  SetDBConnectionClockForTesting(TestClock);
  ASSERT_TRUE(InitDBProvider());
  ASSERT_TRUE(AddDBProvider(&kFakeProvider));
  // The fake is loaded into provider slot 1, which LoadDBProvider answers.
  ASSERT_EQ(1, LoadDBProvider("FAKE"));
  ASSERT_TRUE(RegisterConnectionHealth(kFakeProvider.name, &kFakeHealth));
}

void FakeProviderTest::TearDown() {
  // Closing before the count check sends every pooled connection through FakeClose, so connects
  // and closes can match.
  CloseAllDBConnections();
  EXPECT_EQ(fake_.connects, fake_.closes) << "every opened connection is closed";
  ResetConnectionPoolForTesting();
  ResetConnParamsForTesting();
  FreeAllTableDefns();
  ResetSQLDialectsForTesting();
  ResetDBProvidersForTesting();
  // Cleared only after the last call that could reach the provider.
  gv_fake = nullptr;
}

void FakeProviderTest::AddSource(const char* connectionName, const char* dialect) {
  // Only the connection name and dialect vary; the other fields are fixed for every fake source.
  ASSERT_TRUE(AddDataSource(CreateConnParamsEntry("s", 1, "dsn", "user", "pw", 0, connectionName,
                                                  0, nullptr, "FAKE", dialect)));
}

// nullptr for an index past the pool's end.
ConnectionPoolEntry* FakeProviderTest::PoolEntry(int index) {
  VectorNode* node = ElementAt(GetConnectionPool(), index);
  return node ? static_cast<ConnectionPoolEntry*>(node->element) : nullptr;
}

ConnectionHandle* FakeProviderTest::FirstHandle(int entryIndex) {
  ConnectionPoolEntry* entry = PoolEntry(entryIndex);
  if (entry == nullptr || entry->handles.first == nullptr) return nullptr;
  return static_cast<ConnectionHandle*>(entry->handles.first->element);
}

// The handle must have been opened by the fake and not yet closed, since FakeClose nulls
// driverConnection.
int FakeProviderTest::Serial(const ConnectionHandle* handle) {
  return static_cast<FakeConnection*>(handle->driverConnection)->serial;
}

}  // namespace dbtest
