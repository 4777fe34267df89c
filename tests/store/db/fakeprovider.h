// A recording database provider that needs no database, and the fixture the database-access
// test programs share: the provider loaded into slot 1 beside ODBC, a test clock for the pool,
// and every module of the layer reset to its start state afterwards.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "store/db/connectionhealth.h"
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
  // Scripted answers: a query whose whole text is a key answers the result set its function
  // makes (none: the query fails, refused); every other query answers an empty result set.
  std::map<std::string, std::function<DBResultSet*()>> results;
};

// The driverConnection of a handle the provider opened: its serial number from 1, how many
// callers use it right now, its last statement's failure and whether it is broken.
struct FakeConnection {
  int serial;
  std::atomic<int> users{0};
  std::atomic<StatementFailure> lastFailure{STATEMENT_FAILURE_NONE};
  std::atomic<bool> broken{false};
};

// Named "FAKE". Statements (updates and queries, blob ones too) fail by the words they contain:
//   "LOSECONN"  fails with STATEMENT_FAILURE_CONNECTION and marks the connection broken;
//   "LOCKED"    fails with STATEMENT_FAILURE_LOCKED; the connection stays sound;
//   "FAIL"      fails an update with STATEMENT_FAILURE_REFUSED (a query still answers).
// On a broken connection every statement, begin, commit and rollback fails with
// STATEMENT_FAILURE_CONNECTION, as on a real connection that is gone. Otherwise queries answer
// their scripted result (FakeState::results) or an empty result set, commit answers FakeState::commitResult (REFUSED when that is not 1), and a
// success leaves STATEMENT_FAILURE_NONE. The fixture registers the provider's health readers
// (connectionhealth.h), so GetLastStatementFailure and IsConnectionBroken read these marks.
extern const DBProvider kFakeProvider;
extern const ConnectionHealth kFakeHealth;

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
