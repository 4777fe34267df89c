// A recording database provider that needs no database, and the fixture the database-access
// test programs share: the provider loaded into slot 1 beside ODBC, a test clock for the pool,
// and every module of the layer reset to its start state afterwards.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "store/db/dbprovider.h"
#include "store/storetestsupport.h"

namespace dbtest {

// What the recording provider saw and how it answers.
struct FakeState {
  std::mutex mutex;
  int connects = 0;
  int closes = 0;
  bool refuseConnect = false;
  int commitResult = 1;
  std::vector<std::string> statements;
  std::vector<std::string> connections;  // of the statements sent over a connection
};

// The driverConnection of a handle the provider opened: its serial number from 1 and how many
// callers use it right now.
struct FakeConnection {
  int serial;
  std::atomic<int> users{0};
};

// Named "FAKE". Statements containing "FAIL" fail; queries answer an empty result set; commit
// answers FakeState::commitResult.
extern const DBProvider kFakeProvider;

// The pool's clock while a FakeProviderTest runs, in seconds; starts at 1000000.
extern uint32_t gv_now;

class FakeProviderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Adds a data source of the fake provider under that connection name.
  static void AddSource(const char* connectionName, const char* dialect = "MYSQL");
  static ConnectionPoolEntry* PoolEntry(int index);
  static ConnectionHandle* FirstHandle(int entryIndex);
  static int Serial(const ConnectionHandle* handle);

  storetest::CapturedLog log_;
  FakeState fake_;
};

}  // namespace dbtest
