// Execute operations and transactions through a connection's provider.
#include "store/db/dbstatements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fakeprovider.h"
#include "store/db/connectionpool.h"
#include "store/db/providerregistry.h"

namespace {

// Fixture with one data source "main", its connections established and its handle taken. fake_
// records each statement the provider receives.
class DBStatementsTest : public dbtest::FakeProviderTest {
 protected:
  void SetUp() override {
    FakeProviderTest::SetUp();
    AddSource("main");
    ASSERT_TRUE(EstablishDBConnections());
    handle_ = GetDBConnection("main");
    ASSERT_NE(nullptr, handle_);
  }
  // True when the log lines written since the last call hold an [ERROR] line with message.
  bool NewLogHas(const std::string& message) {
    const std::string text = log_.Text();
    // std::min keeps substr from throwing when the log text is shorter than the mark.
    const std::string added = text.substr(std::min(seen_, text.size()));
    // Moving the mark means a message is matched only once, so each loop case sees only its own
    // lines.
    seen_ = text.size();
    return added.find("[ERROR] " + storetest::AsLogged(message)) != std::string::npos;
  }
  ConnectionHandle* handle_ = nullptr;
  size_t seen_ = 0;
};

// For each of the four execute operations, a null handle is reported naming the operation and the
// query. A null text is reported with that operation's own message.
TEST_F(DBStatementsTest, ExecuteOperationsCheckTheHandleThenTheText) {
  struct Case {
    const char* operation;
    const char* noTextMessage;
    bool (*runWithoutHandle)();
    bool (*runWithoutText)(ConnectionHandle*);
  } cases[] = {
      {"ExecuteUpdate", " No Query To be Updated \n",
       [] { return ExecuteUpdate(nullptr, "SQL") == 0; },
       [](ConnectionHandle* h) { return ExecuteUpdate(h, nullptr) == 0; }},
      {"ExecuteUpdateBlob", " No Query To be Updated \n",
       [] { return ExecuteUpdateBlob(nullptr, "SQL", nullptr, nullptr) == 0; },
       [](ConnectionHandle* h) { return ExecuteUpdateBlob(h, nullptr, nullptr, nullptr) == 0; }},
      {"ExecuteQuery", " No Query To be Executed \n",
       [] { return ExecuteQuery(nullptr, "SQL") == nullptr; },
       [](ConnectionHandle* h) { return ExecuteQuery(h, nullptr) == nullptr; }},
      {"ExecuteQueryBlob", " No Query To be Executed \n",
       [] { return ExecuteQueryBlob(nullptr, "SQL", nullptr, nullptr) == nullptr; },
       [](ConnectionHandle* h) {
         return ExecuteQueryBlob(h, nullptr, nullptr, nullptr) == nullptr;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    // With no handle the update forms return 0 and the query forms return null.
    EXPECT_TRUE(c.runWithoutHandle());
    EXPECT_TRUE(NewLogHas("ConnectionHandle NULL in " + std::string(c.operation) +
                          " for Query SQL \n"));
    EXPECT_TRUE(c.runWithoutText(handle_));
    EXPECT_TRUE(NewLogHas(c.noTextMessage));
  }
  // Neither kind of rejection reaches the provider.
  EXPECT_TRUE(fake_.statements.empty());
}

TEST_F(DBStatementsTest, EachOperationReachesItsOwnProviderSlot) {
  // The fake answers 1 for updates and a set for queries, and records each text in call order.
  EXPECT_EQ(1, ExecuteUpdate(handle_, "UPDATE t"));
  DBResultSet* set = ExecuteQuery(handle_, "SELECT 1");
  EXPECT_NE(nullptr, set);
  FreeResultSet(set);
  EXPECT_EQ(1, ExecuteUpdateBlob(handle_, "UPDATE blob", nullptr, nullptr));
  set = ExecuteQueryBlob(handle_, "SELECT blob", nullptr, nullptr);
  EXPECT_NE(nullptr, set);
  FreeResultSet(set);
  EXPECT_EQ(0, ExecuteUpdate(handle_, "FAIL"));  // the provider's answer is passed on
  EXPECT_EQ((std::vector<std::string>{"UPDATE t", "SELECT 1", "UPDATE blob", "SELECT blob",
                                      "FAIL"}),
            fake_.statements);
  // A handle whose provider slot was emptied reaches nothing, and says nothing.
  ASSERT_TRUE(UnloadDBProvider("FAKE"));
  // Called only to move the mark past everything logged so far; its result is ignored.
  NewLogHas("");
  EXPECT_EQ(0, ExecuteUpdate(handle_, "UPDATE t"));
  EXPECT_EQ(nullptr, ExecuteQuery(handle_, "SELECT 1"));
  EXPECT_EQ(0, BeginTransaction(handle_));
  // No error line follows the calls made over the emptied slot.
  EXPECT_FALSE(NewLogHas(""));
  // Still only the five statements sent before the unload.
  EXPECT_EQ(5u, fake_.statements.size());
  // Loads the provider back; LoadDBProvider answers 1 here.
  ASSERT_EQ(1, LoadDBProvider("FAKE"));
}

// Commit and rollback before any begin return 0 and send nothing, with or without a handle.
TEST_F(DBStatementsTest, TransactionsReachTheProviderOnlyWhenBegun) {
  EXPECT_EQ(0, CommitTransaction(handle_));
  EXPECT_EQ(0, RollbackTransaction(handle_));
  EXPECT_EQ(0, CommitTransaction(nullptr));
  EXPECT_TRUE(fake_.statements.empty());
  EXPECT_EQ(1, BeginTransaction(handle_));
  EXPECT_EQ(1, handle_->inTransaction);
  // The fake now refuses the commit: the call returns 0, yet inTransaction is still cleared.
  fake_.commitResult = 0;
  EXPECT_EQ(0, CommitTransaction(handle_));
  EXPECT_EQ(0, handle_->inTransaction);
  EXPECT_EQ(1, BeginTransaction(handle_));
  EXPECT_EQ(1, RollbackTransaction(handle_));
  EXPECT_EQ(0, handle_->inTransaction);
  // Only the commit and the rollback are recorded; BeginTransaction adds no entry.
  EXPECT_EQ((std::vector<std::string>{"COMMIT", "ROLLBACK"}), fake_.statements);
}

}  // namespace
