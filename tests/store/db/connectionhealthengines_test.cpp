// Connection health on the real engines that scripts/engines.sh starts: a session that the
// server ends under a pooled connection (PostgreSQL's pg_terminate_backend, MariaDB's KILL) makes
// the next statement fail as a lost connection, marks the handle broken, and the pool then hands
// out a fresh, working connection. Each test also pins which SQLSTATE and native error the
// engine's driver gives, and that they read as a lost connection. (SQLite's locked database is
// tested in odbcdriver_test, which gives the driver a short busy timeout in its own data source.)
// Every test needs the engine environment (source DIR/engines.env) and fails without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "store/db/connectionhealth.h"
#include "store/db/dbprovider.h"
#include "store/db/odbcinternal.h"
#include "store/storetestsupport.h"

namespace {

// The first diagnostic record of a failure, as the provider logged it.
struct LoggedDiagnostic {
  std::string state;
  int32_t native = 0;
};

// The records the log holds from offset on, in order.
std::vector<LoggedDiagnostic> LoggedDiagnostics(const std::string& log, size_t offset = 0) {
  static const std::regex kPair("STATE: ([0-9A-Z]*)\r?\n.*NAT: (-?[0-9]+)");
  std::vector<LoggedDiagnostic> found;
  const std::string text = log.substr(offset < log.size() ? offset : log.size());
  for (auto at = std::sregex_iterator(text.begin(), text.end(), kPair);
       at != std::sregex_iterator(); ++at) {
    found.push_back({(*at)[1].str(), static_cast<int32_t>(std::stol((*at)[2].str()))});
  }
  return found;
}

class ConnectionHealthEnginesTest : public ::testing::Test {
 protected:
  // A pool of one connection to the data source the variable names, under that connection name,
  // and a second connection beside it, whose driver the provider must have recognised.
  void OpenPool(const char* dsnVariable, ODBCDriverKind kind) {
    const char* dsn = std::getenv(dsnVariable);
    ASSERT_TRUE(dsn != nullptr && dsn[0] != '\0')
        << dsnVariable
        << " is not set: start the engines with scripts/engines.sh start DIR and source "
           "DIR/engines.env";
    ASSERT_NE(nullptr, std::getenv("ODBCINI")) << "ODBCINI is not set";
    ASSERT_NE(nullptr, std::getenv("ODBCSYSINI")) << "ODBCSYSINI is not set";
    name_ = dsnVariable;
    ResetDBProvidersForTesting();
    ASSERT_TRUE(InitDBProvider());
    ASSERT_TRUE(AddDataSource(CreateConnParamsEntry("s", 1, dsn, nullptr, nullptr, 0,
                                                    name_.c_str(), 0, nullptr, "ODBC", "ANY")));
    ASSERT_TRUE(EstablishDBConnections()) << log_.Text();
    killer_ = OpenDBConnection(FindDataSource(name_.c_str()));
    ASSERT_NE(nullptr, killer_) << log_.Text();
    EXPECT_EQ(kind, static_cast<ODBCConnection*>(killer_->driverConnection)->driverKind);
  }
  void TearDown() override {
    if (killer_ != nullptr) CloseDBConnection(killer_);
    ResetConnectionPoolForTesting();
    ResetConnParamsForTesting();
    ResetDBProvidersForTesting();
  }

  // The first cell of a query's first row as text; "(no answer)" when the query fails.
  static std::string QueryText(ConnectionHandle* handle, const std::string& sql) {
    DBResultSet* set = ExecuteQuery(handle, sql.c_str());
    std::string text = "(no answer)";
    if (set != nullptr && NextResultRow(set) != nullptr) {
      uint32_t length = 0;
      const void* value = GetResultValue(GetResultColumnName(0, set), &length, set);
      text = value != nullptr ? std::string(static_cast<const char*>(value), length) : "(null)";
    }
    FreeResultSet(set);
    return text;
  }
  static int64_t QueryNumber(ConnectionHandle* handle, const std::string& sql) {
    DBResultSet* set = ExecuteQuery(handle, sql.c_str());
    int64_t number = -1;
    if (set != nullptr && NextResultRow(set) != nullptr) {
      uint32_t length = 0;
      const void* value = GetResultValue(GetResultColumnName(0, set), &length, set);
      if (value != nullptr && length <= sizeof(number)) {
        number = 0;
        memcpy(&number, value, length);  // little-endian stored integer of its width
      }
    }
    FreeResultSet(set);
    return number;
  }

  // Polls until the killer connection's query answers "want" (about ten seconds at most).
  bool WaitUntil(const std::string& sql, int64_t want) {
    for (int tries = 0; tries < 200; ++tries) {
      if (QueryNumber(killer_, sql) == want) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // After the victim's failure: the failure reads as a lost connection, the handle is broken,
  // the thread that holds it keeps it, and once given back the pool replaces it with a working
  // connection to another session.
  void ExpectBrokenAndReplaced(ConnectionHandle* victim, const std::string& sessionQuery,
                               int64_t victimSession) {
    EXPECT_EQ(STATEMENT_FAILURE_CONNECTION, GetLastStatementFailure(victim)) << log_.Text();
    EXPECT_TRUE(IsConnectionBroken(victim));
    EXPECT_EQ(victim, GetDBConnection(name_.c_str()));  // still held: never replaced under it
    EXPECT_TRUE(ReleaseDBConnection(name_.c_str()));
    EXPECT_TRUE(ReleaseDBConnection(name_.c_str()));
    ConnectionHandle* fresh = GetDBConnection(name_.c_str());
    ASSERT_NE(nullptr, fresh) << log_.Text();
    EXPECT_NE(victim, fresh);
    EXPECT_FALSE(IsConnectionBroken(fresh));
    const int64_t freshSession = QueryNumber(fresh, sessionQuery);
    EXPECT_GT(freshSession, 0);
    EXPECT_NE(victimSession, freshSession);
    EXPECT_EQ(STATEMENT_FAILURE_NONE, GetLastStatementFailure(fresh));
    EXPECT_EQ(1u, static_cast<ConnectionPoolEntry*>(GetConnectionPool()->first->element)
                      ->handles.count);
    EXPECT_TRUE(ReleaseDBConnection(name_.c_str()));
  }

  // Pins the first diagnostic record logged since offset: its SQLSTATE or native error is one of
  // those given, and it reads as a lost connection for this driver.
  void ExpectLoggedLostConnection(size_t offset, ODBCDriverKind kind,
                                  const std::vector<std::string>& states,
                                  const std::vector<int32_t>& natives) {
    const std::vector<LoggedDiagnostic> logged = LoggedDiagnostics(log_.Text(), offset);
    ASSERT_FALSE(logged.empty()) << log_.Text();
    const LoggedDiagnostic& first = logged.front();
    std::printf("[ diagnostic ] %s: STATE %s NAT %d\n",
                ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                first.state.c_str(), static_cast<int>(first.native));
    RecordProperty("state", first.state);
    RecordProperty("native", std::to_string(first.native));
    const bool knownState =
        std::find(states.begin(), states.end(), first.state) != states.end();
    const bool knownNative =
        std::find(natives.begin(), natives.end(), first.native) != natives.end();
    EXPECT_TRUE(knownState || knownNative) << first.state << " " << first.native;
    EXPECT_EQ(STATEMENT_FAILURE_CONNECTION,
              ClassifyODBCFailure(first.state.c_str(), first.native, kind));
  }

  storetest::CapturedLog log_;
  std::string name_;
  ConnectionHandle* killer_ = nullptr;
};

TEST_F(ConnectionHealthEnginesTest, PostgreSQLSessionTerminatedByTheServer) {
  OpenPool("KT_PGSQL_DSN", ODBCDriverKind::kPostgreSQL);
  ConnectionHandle* victim = GetDBConnection(name_.c_str());
  ASSERT_NE(nullptr, victim);
  const std::string sessionQuery = "SELECT CAST(pg_backend_pid() AS BIGINT)";
  const int64_t pid = QueryNumber(victim, sessionQuery);
  ASSERT_GT(pid, 0) << log_.Text();
  ASSERT_EQ(STATEMENT_FAILURE_NONE, GetLastStatementFailure(victim));
  const std::string pidText = std::to_string(pid);
  ASSERT_EQ(1, QueryNumber(killer_, "SELECT CAST(pg_terminate_backend(" + pidText +
                                        ") AS INTEGER)"))
      << log_.Text();
  ASSERT_TRUE(WaitUntil("SELECT CAST(count(*) AS BIGINT) FROM pg_stat_activity WHERE pid = " +
                            pidText,
                        0));
  const size_t offset = log_.Text().size();
  EXPECT_EQ("(no answer)", QueryText(victim, "SELECT 1"));
  ExpectLoggedLostConnection(offset, ODBCDriverKind::kPostgreSQL, {"57P01", "08S01"}, {});
  ExpectBrokenAndReplaced(victim, sessionQuery, pid);
  // A prepared statement on a terminated session: psqlODBC gives only its general error (the
  // server's farewell is in the message), but reports the connection dead, which is what tells.
  ConnectionHandle* second = GetDBConnection(name_.c_str());
  ASSERT_NE(nullptr, second);
  const int64_t secondPid = QueryNumber(second, sessionQuery);
  ASSERT_EQ(1, QueryNumber(killer_, "SELECT CAST(pg_terminate_backend(" +
                                        std::to_string(secondPid) + ") AS INTEGER)"));
  ASSERT_TRUE(WaitUntil("SELECT CAST(count(*) AS BIGINT) FROM pg_stat_activity WHERE pid = " +
                            std::to_string(secondPid),
                        0));
  const size_t updateOffset = log_.Text().size();
  EXPECT_EQ(0, ExecuteUpdate(second, "CREATE TEMPORARY TABLE kt_health_gone (a INTEGER)"));
  const std::vector<LoggedDiagnostic> logged = LoggedDiagnostics(log_.Text(), updateOffset);
  ASSERT_FALSE(logged.empty());
  std::printf("[ diagnostic ] prepared statement: STATE %s NAT %d\n", logged[0].state.c_str(),
              static_cast<int>(logged[0].native));
  EXPECT_EQ(STATEMENT_FAILURE_CONNECTION, GetLastStatementFailure(second));
  EXPECT_TRUE(IsConnectionBroken(second));
  EXPECT_TRUE(ReleaseDBConnection(name_.c_str()));
  ConnectionHandle* third = GetDBConnection(name_.c_str());
  ASSERT_NE(nullptr, third);
  EXPECT_NE(second, third);
  EXPECT_EQ(1, ExecuteUpdate(third, "CREATE TEMPORARY TABLE kt_health_back (a INTEGER)"));
  EXPECT_TRUE(ReleaseDBConnection(name_.c_str()));
}

// With the connector's automatic reconnection off, a killed session stays gone.
TEST_F(ConnectionHealthEnginesTest, MariaDBSessionKilledWhileIdle) {
  OpenPool("KT_MYSQL_DSN", ODBCDriverKind::kMariaDB);
  ConnectionHandle* victim = GetDBConnection(name_.c_str());
  ASSERT_NE(nullptr, victim);
  const std::string sessionQuery = "SELECT CAST(CONNECTION_ID() AS SIGNED)";
  const int64_t id = QueryNumber(victim, sessionQuery);
  ASSERT_GT(id, 0) << log_.Text();
  const std::string idText = std::to_string(id);
  ASSERT_EQ(1, ExecuteUpdate(killer_, ("KILL CONNECTION " + idText).c_str())) << log_.Text();
  ASSERT_TRUE(WaitUntil("SELECT CAST(COUNT(*) AS SIGNED) FROM information_schema.processlist "
                        "WHERE id = " + idText,
                        0));
  const size_t offset = log_.Text().size();
  EXPECT_EQ("(no answer)", QueryText(victim, "SELECT 1"));
  ExpectLoggedLostConnection(offset, ODBCDriverKind::kMariaDB, {}, {2006, 2013});
  ExpectBrokenAndReplaced(victim, sessionQuery, id);
}

// KILL while the victim waits for its statement's answer: the server ends the statement with
// "Connection was killed" (1927) or the connector finds the link lost (2013).
TEST_F(ConnectionHealthEnginesTest, MariaDBSessionKilledDuringAStatement) {
  OpenPool("KT_MYSQL_DSN", ODBCDriverKind::kMariaDB);
  ConnectionHandle* victim = GetDBConnection(name_.c_str());
  ASSERT_NE(nullptr, victim);
  const std::string sessionQuery = "SELECT CAST(CONNECTION_ID() AS SIGNED)";
  const int64_t id = QueryNumber(victim, sessionQuery);
  ASSERT_GT(id, 0) << log_.Text();
  const std::string idText = std::to_string(id);
  const size_t offset = log_.Text().size();
  std::string answer;
  std::thread sleeper([&] { answer = QueryText(victim, "SELECT SLEEP(5)"); });
  const bool running = WaitUntil(
      "SELECT CAST(COUNT(*) AS SIGNED) FROM information_schema.processlist WHERE id = " + idText +
          " AND info LIKE 'SELECT SLEEP%'",
      1);
  EXPECT_TRUE(running);
  EXPECT_EQ(1, ExecuteUpdate(killer_, ("KILL CONNECTION " + idText).c_str())) << log_.Text();
  sleeper.join();
  ASSERT_TRUE(running);
  EXPECT_EQ("(no answer)", answer);
  ExpectLoggedLostConnection(offset, ODBCDriverKind::kMariaDB, {}, {1927, 2013});
  ExpectBrokenAndReplaced(victim, sessionQuery, id);
}

// KILL QUERY ends only the statement: the session lives on, and the connection is not broken.
TEST_F(ConnectionHealthEnginesTest, MariaDBStatementKilledLeavesTheSession) {
  OpenPool("KT_MYSQL_DSN", ODBCDriverKind::kMariaDB);
  ConnectionHandle* victim = GetDBConnection(name_.c_str());
  ASSERT_NE(nullptr, victim);
  const int64_t id = QueryNumber(victim, "SELECT CAST(CONNECTION_ID() AS SIGNED)");
  ASSERT_GT(id, 0) << log_.Text();
  const std::string idText = std::to_string(id);
  std::string answer;
  std::thread sleeper([&] { answer = QueryText(victim, "SELECT SLEEP(5) FROM DUAL"); });
  const bool running = WaitUntil(
      "SELECT CAST(COUNT(*) AS SIGNED) FROM information_schema.processlist WHERE id = " + idText +
          " AND info LIKE 'SELECT SLEEP%'",
      1);
  EXPECT_TRUE(running);
  EXPECT_EQ(1, ExecuteUpdate(killer_, ("KILL QUERY " + idText).c_str())) << log_.Text();
  sleeper.join();
  ASSERT_TRUE(running);
  // SLEEP answers 1 when interrupted; either way the session is sound.
  EXPECT_NE(STATEMENT_FAILURE_CONNECTION, GetLastStatementFailure(victim)) << answer;
  EXPECT_FALSE(IsConnectionBroken(victim));
  EXPECT_EQ(id, QueryNumber(victim, "SELECT CAST(CONNECTION_ID() AS SIGNED)"));
  EXPECT_TRUE(ReleaseDBConnection(name_.c_str()));
  EXPECT_EQ(victim, GetDBConnection(name_.c_str()));
  EXPECT_TRUE(ReleaseDBConnection(name_.c_str()));
}

}  // namespace
