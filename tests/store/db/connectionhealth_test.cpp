// The registry of connection health readers, read through the recording provider, whose
// statements fail by the words they contain.
#include "store/db/connectionhealth.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "fakeprovider.h"
#include "store/db/dbstatements.h"

namespace {

class ConnectionHealthTest : public dbtest::FakeProviderTest {
 protected:
  // Some tests clear or replace the fake's readers, so they are registered again here before the
  // base fixture tears down.
  void TearDown() override {
    // Leaves the fake provider's readers registered, as the fixture of the next test expects.
    RegisterConnectionHealth(dbtest::kFakeProvider.name, &dbtest::kFakeHealth);
    dbtest::FakeProviderTest::TearDown();
  }

  // A single source opened by EstablishDBConnections gives the single shared connection that
  // GetDBConnection returns.
  ConnectionHandle* OpenFake() {
    AddSource("main");
    EXPECT_TRUE(EstablishDBConnections());
    return GetDBConnection("main");
  }
};

TEST_F(ConnectionHealthTest, NullHandleHasNoFailureAndIsNotBroken) {
  EXPECT_EQ(STATEMENT_FAILURE_NONE, GetLastStatementFailure(nullptr));
  EXPECT_FALSE(IsConnectionBroken(nullptr));
}

TEST_F(ConnectionHealthTest, NullArgumentsAreRefused) {
  EXPECT_FALSE(RegisterConnectionHealth(nullptr, &dbtest::kFakeHealth));
  EXPECT_FALSE(RegisterConnectionHealth("FAKE", nullptr));
}

// The failure of LOSECONN stays on the handle, but without readers it reads as a refusal and the
// handle never reads as broken. The lookup is case-sensitive, so registering "fake" changes
// nothing; once "FAKE" is registered, the same handle reads as a lost connection.
TEST_F(ConnectionHealthTest, ProviderWithoutReadersAnswersRefusedAndNeverBroken) {
  ConnectionHandle* handle = OpenFake();
  ASSERT_NE(nullptr, handle);
  ResetConnectionHealthForTesting();
  EXPECT_EQ(0, ExecuteUpdate(handle, "UPDATE t SET a = 1 LOSECONN"));
  EXPECT_EQ(STATEMENT_FAILURE_REFUSED, GetLastStatementFailure(handle));
  EXPECT_FALSE(IsConnectionBroken(handle));
  // Registration is by the provider's exact name.
  ASSERT_TRUE(RegisterConnectionHealth("fake", &dbtest::kFakeHealth));
  EXPECT_FALSE(IsConnectionBroken(handle));
  ASSERT_TRUE(RegisterConnectionHealth("FAKE", &dbtest::kFakeHealth));
  EXPECT_TRUE(IsConnectionBroken(handle));
  EXPECT_EQ(STATEMENT_FAILURE_CONNECTION, GetLastStatementFailure(handle));
}

// These readers ignore the handle, so their answers can only come from the later registration.
StatementFailure AlwaysLocked(const ConnectionHandle*) { return STATEMENT_FAILURE_LOCKED; }
bool AlwaysBroken(const ConnectionHandle*) { return true; }

TEST_F(ConnectionHealthTest, LaterRegistrationReplacesTheEarlierAndTheNameIsCopied) {
  ConnectionHandle* handle = OpenFake();
  ASSERT_NE(nullptr, handle);
  std::string name = "FAKE";
  const ConnectionHealth other = {AlwaysLocked, AlwaysBroken};
  ASSERT_TRUE(RegisterConnectionHealth(name.c_str(), &other));
  // The lookup under "FAKE" still finds the readers after the caller's string is overwritten,
  // which shows the registry copied the name.
  name = "GONE";
  EXPECT_EQ(STATEMENT_FAILURE_LOCKED, GetLastStatementFailure(handle));
  EXPECT_TRUE(IsConnectionBroken(handle));
  ASSERT_TRUE(RegisterConnectionHealth("FAKE", &dbtest::kFakeHealth));
  EXPECT_EQ(STATEMENT_FAILURE_NONE, GetLastStatementFailure(handle));
  EXPECT_FALSE(IsConnectionBroken(handle));
}

TEST_F(ConnectionHealthTest, HandleOfAnUnloadedProviderIsNeverBroken) {
  ConnectionHandle* handle = OpenFake();
  ASSERT_NE(nullptr, handle);
  EXPECT_EQ(0, ExecuteUpdate(handle, "LOSECONN"));
  // Once the provider is unloaded, its readers no longer answer for its handles, even though the
  // earlier LOSECONN broke this one.
  ASSERT_TRUE(UnloadDBProvider("FAKE"));
  EXPECT_EQ(STATEMENT_FAILURE_REFUSED, GetLastStatementFailure(handle));
  EXPECT_FALSE(IsConnectionBroken(handle));
  // Loading the provider again leaves it in place for the tests that follow.
  ASSERT_EQ(1, LoadDBProvider("FAKE"));
}

// The words the recording provider answers to, which other test programs rely on.
struct WordCase {
  const char* sql;
  int updateResult;
  bool queryAnswers;
  StatementFailure failure;
  bool broken;
};

// For each word, one connection runs the statement as an update, and the pool's second connection
// runs it as a query on another thread. FAIL refuses only the update. LOCKED and LOSECONN fail
// both, and only LOSECONN breaks the connection.
TEST_F(ConnectionHealthTest, FakeProviderFailsByTheWordsOfItsStatements) {
  const WordCase cases[] = {
      {"UPDATE t SET a = 1", 1, true, STATEMENT_FAILURE_NONE, false},
      {"UPDATE t SET a = 'FAIL'", 0, true, STATEMENT_FAILURE_REFUSED, false},
      {"UPDATE t SET a = 'LOCKED'", 0, false, STATEMENT_FAILURE_LOCKED, false},
      {"UPDATE t SET a = 'LOSECONN'", 0, false, STATEMENT_FAILURE_CONNECTION, true},
  };
  AddSource("main");
  for (const WordCase& c : cases) {
    SCOPED_TRACE(c.sql);
    // A fresh pool of two for each case, closed at the end of the loop, keeps a broken connection
    // from one case out of the next.
    ASSERT_TRUE(CreateConnectionPool(2));
    ConnectionHandle* handle = GetDBConnection("main");
    ASSERT_NE(nullptr, handle);
    EXPECT_EQ(c.updateResult, ExecuteUpdate(handle, c.sql));
    EXPECT_EQ(c.failure, GetLastStatementFailure(handle));
    EXPECT_EQ(c.broken, IsConnectionBroken(handle));
    // A second thread is needed because the pool hands a thread the connection it already holds,
    // never the second one.
    std::thread([&] {
      ConnectionHandle* second = GetDBConnection("main");
      ASSERT_NE(nullptr, second);
      ASSERT_NE(handle, second);
      DBResultSet* result = ExecuteQuery(second, c.sql);
      EXPECT_EQ(c.queryAnswers, result != nullptr);
      if (result != nullptr) FreeResultSet(result);
      EXPECT_EQ(c.queryAnswers ? STATEMENT_FAILURE_NONE : c.failure,
                GetLastStatementFailure(second));
      // The give-back runs on the thread that took the connection, so the right hold is released.
      EXPECT_TRUE(ReleaseDBConnection("main"));
    }).join();
    // Only a broken connection keeps failing.
    EXPECT_EQ(c.broken ? 0 : 1, ExecuteUpdate(handle, "UPDATE t SET a = 2"));
    EXPECT_EQ(c.broken ? STATEMENT_FAILURE_CONNECTION : STATEMENT_FAILURE_NONE,
              GetLastStatementFailure(handle));
    EXPECT_TRUE(ReleaseDBConnection("main"));
    CloseAllDBConnections();
  }
}

// After LOSECONN inside a transaction, the commit, a new transaction and a query all fail. Each
// failure reads as a lost connection.
TEST_F(ConnectionHealthTest, BrokenFakeConnectionFailsEveryLaterCall) {
  ConnectionHandle* handle = OpenFake();
  ASSERT_NE(nullptr, handle);
  EXPECT_EQ(1, BeginTransaction(handle));
  EXPECT_EQ(0, ExecuteUpdate(handle, "INSERT LOSECONN"));
  EXPECT_EQ(0, CommitTransaction(handle));
  EXPECT_EQ(STATEMENT_FAILURE_CONNECTION, GetLastStatementFailure(handle));
  EXPECT_EQ(0, BeginTransaction(handle));
  EXPECT_EQ(nullptr, ExecuteQuery(handle, "SELECT 1"));
  EXPECT_EQ(STATEMENT_FAILURE_CONNECTION, GetLastStatementFailure(handle));
  EXPECT_TRUE(IsConnectionBroken(handle));
}

TEST_F(ConnectionHealthTest, RefusedCommitOfTheFakeIsARefusal) {
  ConnectionHandle* handle = OpenFake();
  ASSERT_NE(nullptr, handle);
  // A commit that returns 0 without a lost connection reads as a refusal, so the connection is not
  // broken.
  fake_.commitResult = 0;
  EXPECT_EQ(1, BeginTransaction(handle));
  EXPECT_EQ(0, CommitTransaction(handle));
  EXPECT_EQ(STATEMENT_FAILURE_REFUSED, GetLastStatementFailure(handle));
  EXPECT_FALSE(IsConnectionBroken(handle));
}

}  // namespace
