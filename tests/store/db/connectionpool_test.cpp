// Pooled connections over the recording provider: taking, nested holds, giving back, ageing.
#include "store/db/connectionpool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "fakeprovider.h"
#include "store/db/dbstatements.h"

namespace {

using dbtest::FakeConnection;
using dbtest::gv_now;

class ConnectionPoolTest : public dbtest::FakeProviderTest {};

TEST_F(ConnectionPoolTest, LoneConnectionIsSharedByEveryThread) {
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

TEST_F(ConnectionPoolTest, WithTwoSourcesANamelessRequestFindsNothing) {
  AddSource("first");
  AddSource("second");
  ASSERT_TRUE(EstablishDBConnections());
  EXPECT_EQ(nullptr, GetDBConnection(nullptr));
  ConnectionHandle* first = GetDBConnection("first");
  ASSERT_NE(nullptr, first);
  EXPECT_TRUE(ReleaseDBConnection(nullptr));  // acts on the first entry
  EXPECT_EQ(CONNECTION_FREE, first->owner);
}

TEST_F(ConnectionPoolTest, PooledConnectionsBelongToTheThreadThatTookThem) {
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
  // Two takes, two give-backs.
  EXPECT_TRUE(ReleaseDBConnection("main"));
  EXPECT_NE(CONNECTION_FREE, mine->owner);
  EXPECT_TRUE(ReleaseDBConnection("main"));
  EXPECT_EQ(CONNECTION_FREE, mine->owner);
  EXPECT_FALSE(ReleaseDBConnection("main"));
}

TEST_F(ConnectionPoolTest, NoTwoThreadsHoldTheSameConnectionAtOnce) {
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

TEST_F(ConnectionPoolTest, OldSharedConnectionIsReplaced) {
  AddSource("main");
  ASSERT_TRUE(EstablishDBConnections());
  ConnectionHandle* original = GetDBConnection("main");
  ASSERT_NE(nullptr, original);
  ASSERT_TRUE(ReleaseDBConnection("main"));
  gv_now += 27900;
  EXPECT_EQ(original, GetDBConnection("main"));
  ASSERT_TRUE(ReleaseDBConnection("main"));
  gv_now += 1;
  ConnectionHandle* fresh = GetDBConnection("main");
  ASSERT_NE(nullptr, fresh);
  EXPECT_EQ(2, Serial(fresh));
  EXPECT_EQ(gv_now, fresh->openedAt);
  EXPECT_EQ(CONNECTION_SHARED, fresh->owner);
  EXPECT_EQ(1, PoolEntry(0)->handles.count);
  EXPECT_EQ(fresh, PoolEntry(0)->handles.first->element);
  // No thread holds the old one: it is closed through its provider at once.
  EXPECT_EQ(1, fake_.closes);
  EXPECT_NE(nullptr, fresh->driverConnection);
  EXPECT_TRUE(ReleaseDBConnection("main"));
  EXPECT_EQ(1, fake_.closes);
  CloseAllDBConnections();
  EXPECT_EQ(2, fake_.closes);
}

TEST_F(ConnectionPoolTest, ReplacedSharedConnectionClosesWhenItsLastHolderGivesItBack) {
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

TEST_F(ConnectionPoolTest, OldOwnedConnectionIsClosedWhenReplaced) {
  AddSource("main");
  ASSERT_TRUE(CreateConnectionPool(2));
  ConnectionHandle* original = GetDBConnection("main");
  ASSERT_NE(nullptr, original);
  ASSERT_TRUE(ReleaseDBConnection("main"));
  gv_now -= 5;  // a clock set back also ages the connection
  ConnectionHandle* fresh = GetDBConnection("main");
  ASSERT_NE(nullptr, fresh);
  EXPECT_EQ(3, Serial(fresh));
  EXPECT_EQ(1, fake_.closes);
  EXPECT_EQ(2, PoolEntry(0)->handles.count);
  EXPECT_NE(CONNECTION_FREE, fresh->owner);
  EXPECT_TRUE(ReleaseDBConnection("main"));
}

// A thread that takes a connection name it already holds (saving a table asks for identifiers,
// which take the same connection again) keeps its handle, however old: replacing it would free
// the handle its outer work still runs on. Both kinds of entry behave alike.
TEST_F(ConnectionPoolTest, NestedTakeAfterTheAgeLimitKeepsTheHeldHandle) {
  for (int32_t count : {1, 2}) {
    SCOPED_TRACE(count);
    AddSource("main");
    ASSERT_TRUE(CreateConnectionPool(count));
    const int closesBefore = fake_.closes;
    ConnectionHandle* outer = GetDBConnection("main");
    ASSERT_NE(nullptr, outer);
    const int outerSerial = Serial(outer);
    ASSERT_EQ(1, BeginTransaction(outer));
    gv_now += DB_CONNECTION_MAX_AGE + 100;
    ConnectionHandle* inner = GetDBConnection("main");
    ASSERT_EQ(outer, inner);
    EXPECT_EQ(closesBefore, fake_.closes);
    ASSERT_TRUE(ReleaseDBConnection("main"));  // the inner give-back
    EXPECT_NE(CONNECTION_FREE, outer->owner);
    // The outer work goes on over the same connection and its transaction.
    EXPECT_NE(nullptr, outer->driverConnection);
    EXPECT_EQ(1, ExecuteUpdate(outer, "UPDATE outer"));
    EXPECT_EQ(1, CommitTransaction(outer));
    ASSERT_TRUE(ReleaseDBConnection("main"));
    EXPECT_EQ(CONNECTION_FREE, outer->owner);
    EXPECT_EQ(closesBefore, fake_.closes);
    // Not held any more: the next take replaces it and closes it.
    ConnectionHandle* fresh = GetDBConnection("main");
    ASSERT_NE(nullptr, fresh);
    EXPECT_NE(outerSerial, Serial(fresh));
    EXPECT_EQ(closesBefore + 1, fake_.closes);
    EXPECT_TRUE(ReleaseDBConnection("main"));
    CloseAllDBConnections();
    ResetConnParamsForTesting();
    gv_now = 1000000;
  }
}

// While one thread holds an old shared connection, another thread's take replaces it; the
// holder's nested take still gets the old one, which is closed at the holder's last give-back.
TEST_F(ConnectionPoolTest, ReplacedSharedConnectionStaysWithItsHolderThroughNestedTakes) {
  AddSource("main");
  ASSERT_TRUE(EstablishDBConnections());
  kttest::Signal taken, replaced, done;
  ConnectionHandle* outer = nullptr;
  ConnectionHandle* inner = nullptr;
  int closesAfterInnerRelease = -1;
  std::thread holder([&] {
    outer = GetDBConnection("main");
    taken.Raise();
    if (!replaced.Wait()) return;
    inner = GetDBConnection("main");
    ReleaseDBConnection("main");
    closesAfterInnerRelease = fake_.closes;
    EXPECT_EQ(1, ExecuteUpdate(outer, "UPDATE outer"));
    ReleaseDBConnection("main");
    done.Raise();
  });
  ASSERT_TRUE(taken.Wait());
  gv_now += DB_CONNECTION_MAX_AGE;
  ConnectionHandle* fresh = GetDBConnection("main");
  ASSERT_NE(nullptr, fresh);
  EXPECT_NE(outer, fresh);
  replaced.Raise();
  ASSERT_TRUE(done.Wait());
  holder.join();
  EXPECT_EQ(outer, inner);
  EXPECT_EQ(0, closesAfterInnerRelease);
  EXPECT_EQ(1, fake_.closes);  // at the holder's last give-back
  EXPECT_EQ(fresh, GetDBConnection("main"));
  EXPECT_TRUE(ReleaseDBConnection("main"));
  EXPECT_TRUE(ReleaseDBConnection("main"));
  EXPECT_EQ(1, fake_.closes);
}

TEST_F(ConnectionPoolTest, ReplacementFailuresAreReported) {
  AddSource("main");
  AddSource("spare");
  ASSERT_TRUE(EstablishDBConnections());
  ASSERT_TRUE(DeleteDataSource("main"));
  gv_now += 30000;
  EXPECT_EQ(nullptr, GetDBConnection("main"));
  EXPECT_TRUE(log_.Has(
      "[ERROR]", "Cannot return connection handle. Error in fetching connection parameters.\n"));
  fake_.refuseConnect = true;
  EXPECT_EQ(nullptr, GetDBConnection("spare"));
  EXPECT_TRUE(log_.Has("[ERROR]", "Cannot return connection handle. Error in opening connection "
                                  "while re-establishing connection hanlde.\n"));
  // The stale one keeps its place, free, so that a later take tries again: had it left, the
  // entry would have no connection left to replace once the database is back.
  EXPECT_EQ(1, PoolEntry(1)->handles.count);
  EXPECT_EQ(CONNECTION_FREE, FirstHandle(1)->owner);
  EXPECT_EQ(nullptr, GetDBConnection("spare"));
  EXPECT_EQ(0, fake_.closes);
  fake_.refuseConnect = false;
  ConnectionHandle* fresh = GetDBConnection("spare");
  ASSERT_NE(nullptr, fresh);
  EXPECT_EQ(3, Serial(fresh));
  EXPECT_EQ(1, PoolEntry(1)->handles.count);
  EXPECT_EQ(1, fake_.closes);
  EXPECT_TRUE(ReleaseDBConnection("spare"));
}

// A connection that a statement found gone is replaced at the next take of a thread that does
// not hold it, as an old one is; the thread that broke it keeps it while it holds it.
TEST_F(ConnectionPoolTest, BrokenOwnedConnectionIsReplacedOnceItsHolderGivesItBack) {
  AddSource("main");
  ASSERT_TRUE(CreateConnectionPool(2));
  ConnectionHandle* broken = GetDBConnection("main");
  ASSERT_NE(nullptr, broken);
  EXPECT_EQ(0, ExecuteUpdate(broken, "UPDATE t LOSECONN"));
  ASSERT_TRUE(IsConnectionBroken(broken));
  EXPECT_EQ(broken, GetDBConnection("main"));  // nested: the outer work still runs on it
  EXPECT_TRUE(ReleaseDBConnection("main"));
  EXPECT_EQ(0, fake_.closes);
  // Another thread takes the second, sound connection, untouched.
  std::thread([&] {
    ConnectionHandle* sound = GetDBConnection("main");
    ASSERT_NE(nullptr, sound);
    EXPECT_EQ(2, Serial(sound));
    EXPECT_TRUE(ReleaseDBConnection("main"));
  }).join();
  EXPECT_EQ(0, fake_.closes);
  EXPECT_TRUE(ReleaseDBConnection("main"));
  EXPECT_EQ(0, fake_.closes);  // given back, still in the pool until the next take
  ConnectionHandle* fresh = GetDBConnection("main");
  ASSERT_NE(nullptr, fresh);
  EXPECT_EQ(3, Serial(fresh));
  EXPECT_EQ(1, fake_.closes);
  EXPECT_FALSE(IsConnectionBroken(fresh));
  EXPECT_EQ(1, ExecuteUpdate(fresh, "UPDATE t"));
  EXPECT_EQ(2, PoolEntry(0)->handles.count);
  EXPECT_TRUE(ReleaseDBConnection("main"));
}

// The lone connection is shared: another thread's take replaces it while its holder goes on with
// it, and it is closed at the holder's last give-back.
TEST_F(ConnectionPoolTest, BrokenSharedConnectionIsReplacedForOthersAndClosedAtItsLastRelease) {
  AddSource("main");
  ASSERT_TRUE(EstablishDBConnections());
  kttest::Signal broke, replaced, done;
  ConnectionHandle* held = nullptr;
  ConnectionHandle* nested = nullptr;
  int closesAfterNestedRelease = -1;
  std::thread holder([&] {
    held = GetDBConnection("main");
    EXPECT_EQ(0, ExecuteUpdate(held, "INSERT LOSECONN"));
    broke.Raise();
    if (!replaced.Wait()) return;
    nested = GetDBConnection("main");
    EXPECT_EQ(0, ExecuteUpdate(nested, "UPDATE after"));
    EXPECT_EQ(STATEMENT_FAILURE_CONNECTION, GetLastStatementFailure(nested));
    EXPECT_TRUE(ReleaseDBConnection("main"));
    closesAfterNestedRelease = fake_.closes;
    EXPECT_TRUE(ReleaseDBConnection("main"));
    done.Raise();
  });
  ASSERT_TRUE(broke.Wait());
  ConnectionHandle* fresh = GetDBConnection("main");
  ASSERT_NE(nullptr, fresh);
  EXPECT_NE(held, fresh);
  EXPECT_EQ(2, Serial(fresh));
  EXPECT_EQ(0, fake_.closes);
  EXPECT_EQ(1, PoolEntry(0)->handles.count);
  EXPECT_EQ(fresh, FirstHandle(0));
  replaced.Raise();
  ASSERT_TRUE(done.Wait());
  holder.join();
  EXPECT_EQ(held, nested);
  EXPECT_EQ(0, closesAfterNestedRelease);
  EXPECT_EQ(1, fake_.closes);
  EXPECT_EQ(1, ExecuteUpdate(fresh, "UPDATE fresh"));
  EXPECT_EQ(CONNECTION_SHARED, fresh->owner);
  EXPECT_TRUE(ReleaseDBConnection("main"));
  // Nobody held it: the next take replaces a broken lone connection and closes it at once.
  ConnectionHandle* again = GetDBConnection("main");
  ASSERT_EQ(fresh, again);
  EXPECT_EQ(0, ExecuteUpdate(again, "LOSECONN"));
  EXPECT_TRUE(ReleaseDBConnection("main"));
  ConnectionHandle* third = GetDBConnection("main");
  ASSERT_NE(nullptr, third);
  EXPECT_EQ(3, Serial(third));
  EXPECT_EQ(2, fake_.closes);
  EXPECT_TRUE(ReleaseDBConnection("main"));
}

// A database locked by someone else, or a refused statement, leaves the connection in place.
TEST_F(ConnectionPoolTest, LockedOrRefusedStatementsKeepTheConnection) {
  AddSource("main");
  ASSERT_TRUE(EstablishDBConnections());
  ConnectionHandle* handle = GetDBConnection("main");
  ASSERT_NE(nullptr, handle);
  EXPECT_EQ(0, ExecuteUpdate(handle, "UPDATE LOCKED"));
  EXPECT_EQ(0, ExecuteUpdate(handle, "UPDATE FAIL"));
  EXPECT_TRUE(ReleaseDBConnection("main"));
  EXPECT_EQ(handle, GetDBConnection("main"));
  EXPECT_EQ(0, fake_.closes);
  EXPECT_TRUE(ReleaseDBConnection("main"));
}

// Broken and unreplaceable: the broken connection is never handed out, and the next take after
// the database is back replaces it.
TEST_F(ConnectionPoolTest, BrokenConnectionThatCannotBeReplacedYetStaysForTheNextTake) {
  AddSource("main");
  ASSERT_TRUE(EstablishDBConnections());
  ConnectionHandle* broken = GetDBConnection("main");
  ASSERT_NE(nullptr, broken);
  EXPECT_EQ(0, ExecuteUpdate(broken, "LOSECONN"));
  EXPECT_TRUE(ReleaseDBConnection("main"));
  fake_.refuseConnect = true;
  EXPECT_EQ(nullptr, GetDBConnection("main"));
  EXPECT_EQ(nullptr, GetDBConnection(nullptr));
  EXPECT_EQ(broken, FirstHandle(0));
  EXPECT_EQ(CONNECTION_FREE, broken->owner);
  EXPECT_FALSE(ReleaseDBConnection("main"));
  fake_.refuseConnect = false;
  ConnectionHandle* fresh = GetDBConnection(nullptr);
  ASSERT_NE(nullptr, fresh);
  EXPECT_NE(broken, fresh);
  EXPECT_EQ(1, fake_.closes);
  EXPECT_TRUE(ReleaseDBConnection(nullptr));
}

TEST_F(ConnectionPoolTest, StartupStopsAtTheFirstUnreachableSource) {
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

TEST_F(ConnectionPoolTest, PoolSizeIsTheCountOrFiveAndNeverNegative) {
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

TEST_F(ConnectionPoolTest, ClosingOneConnectionLeavesTheOthersWorking) {
  AddSource("main");
  AddSource("other");
  ASSERT_TRUE(EstablishDBConnections());
  ConnectionHandle* spare = OpenDBConnection(FindDataSource("main"));
  ASSERT_NE(nullptr, spare);
  EXPECT_TRUE(CloseDBConnection(spare));
  EXPECT_EQ(1, ExecuteUpdate(GetDBConnection("other"), "UPDATE x"));
  EXPECT_EQ(nullptr, OpenDBConnection(nullptr));
}

TEST_F(ConnectionPoolTest, TestResetClosesEverythingAndRestoresTheSystemClock) {
  AddSource("main");
  ASSERT_TRUE(EstablishDBConnections());
  ASSERT_NE(nullptr, GetDBConnection("main"));
  ResetConnectionPoolForTesting();
  EXPECT_EQ(0, GetConnectionPool()->count);
  EXPECT_EQ(fake_.connects, fake_.closes);
  ConnectionHandle* handle = OpenDBConnection(FindDataSource("main"));
  ASSERT_NE(nullptr, handle);
  EXPECT_GT(handle->openedAt, 1600000000u);  // stamped by the system clock, not the test's
  EXPECT_TRUE(CloseDBConnection(handle));
}

}  // namespace
