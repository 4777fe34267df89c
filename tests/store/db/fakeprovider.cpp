// The recording provider and the shared fixture; see fakeprovider.h.
#include "fakeprovider.h"

#include <cstdlib>
#include <cstring>

#include "common/stringutils.h"
#include "store/dictionary/dictionarymodel.h"

namespace dbtest {

namespace {

FakeState* gv_fake = nullptr;

ConnectionHandle* FakeConnect(ConnParamsEntry* entry) {
  std::lock_guard<std::mutex> lock(gv_fake->mutex);
  if (gv_fake->refuseConnect) return nullptr;
  ConnectionHandle* handle = static_cast<ConnectionHandle*>(calloc(1, sizeof(ConnectionHandle)));
  AllocateAndSetString(&handle->connectionName, entry->connectionName);
  handle->driverConnection = new FakeConnection{++gv_fake->connects};
  return handle;
}

bool FakeClose(ConnectionHandle* handle) {
  std::lock_guard<std::mutex> lock(gv_fake->mutex);
  ++gv_fake->closes;
  delete static_cast<FakeConnection*>(handle->driverConnection);
  handle->driverConnection = nullptr;
  return true;
}

int FakeUpdate(ConnectionHandle* handle, const char* sql) {
  std::lock_guard<std::mutex> lock(gv_fake->mutex);
  gv_fake->statements.push_back(sql);
  if (handle != nullptr) gv_fake->connections.push_back(handle->connectionName);
  return strstr(sql, "FAIL") == nullptr ? 1 : 0;
}

DBResultSet* FakeQuery(ConnectionHandle*, const char* sql) {
  FakeUpdate(nullptr, sql);
  return CreateResultSet(nullptr, nullptr, 0);
}

int FakeBegin(ConnectionHandle*) { return 1; }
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

uint32_t TestClock() { return gv_now; }

}  // namespace

const DBProvider kFakeProvider = {"FAKE",      FakeConnect,    FakeUpdate,     FakeQuery,
                                  FakeClose,   FakeBegin,      FakeCommit,     FakeRollback,
                                  FakeUpdateBlob, FakeQueryBlob};

uint32_t gv_now = 1000000;

void FakeProviderTest::SetUp() {
  gv_fake = &fake_;
  gv_now = 1000000;
  SetDBConnectionClockForTesting(TestClock);
  ASSERT_TRUE(InitDBProvider());
  ASSERT_TRUE(AddDBProvider(&kFakeProvider));
  ASSERT_EQ(1, LoadDBProvider("FAKE"));
}

void FakeProviderTest::TearDown() {
  CloseAllDBConnections();
  EXPECT_EQ(fake_.connects, fake_.closes) << "every opened connection is closed";
  ResetConnectionPoolForTesting();
  ResetConnParamsForTesting();
  FreeAllTableDefns();
  ResetSQLDialectsForTesting();
  ResetDBProvidersForTesting();
  gv_fake = nullptr;
}

void FakeProviderTest::AddSource(const char* connectionName, const char* dialect) {
  ASSERT_TRUE(AddDataSource(CreateConnParamsEntry("s", 1, "dsn", "user", "pw", 0, connectionName,
                                                  0, nullptr, "FAKE", dialect)));
}

ConnectionPoolEntry* FakeProviderTest::PoolEntry(int index) {
  VectorNode* node = ElementAt(GetConnectionPool(), index);
  return node ? static_cast<ConnectionPoolEntry*>(node->element) : nullptr;
}

ConnectionHandle* FakeProviderTest::FirstHandle(int entryIndex) {
  ConnectionPoolEntry* entry = PoolEntry(entryIndex);
  if (entry == nullptr || entry->handles.first == nullptr) return nullptr;
  return static_cast<ConnectionHandle*>(entry->handles.first->element);
}

int FakeProviderTest::Serial(const ConnectionHandle* handle) {
  return static_cast<FakeConnection*>(handle->driverConnection)->serial;
}

}  // namespace dbtest
