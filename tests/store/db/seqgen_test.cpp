// Sequence generators against a real SQLite database through the ODBC driver (each test with its
// own database file and ini files), and against a scripted provider where the races between
// processes have to happen at an exact moment.
#include "store/db/seqgen.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "store/db/connparams.h"
#include "store/db/dbprovider.h"
#include "store/db/dbresultset.h"
#include "store/db/rowcountexecute.h"
#include "store/dictionary/dictionarymodel.h"
#include "store/db/sqliteodbcdriver.h"
#include "store/storetestsupport.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Dictionary helpers

struct ColumnShape {
  const char* name;
  uint8_t type;
  const char* generator;
};

void AddTable(const char* name, const std::vector<ColumnShape>& columns) {
  Vector* vector = CreateVector();
  for (const ColumnShape& shape : columns) {
    ColumnDefn* column = CreateColumnDefn(shape.name, shape.type, nullptr, 0, 0, shape.generator,
                                          nullptr, 0, 1, nullptr);
    ASSERT_NE(nullptr, column);
    ASSERT_EQ(1, AddElementData(vector, column));
  }
  ConstraintDefn* constraints = static_cast<ConstraintDefn*>(calloc(1, sizeof(ConstraintDefn)));
  TableDefn* table = CreateTableDefn(name, nullptr, vector, constraints);
  ASSERT_NE(nullptr, table);
  ASSERT_TRUE(AddTableDefn(table));
}

const ColumnDefn* Column(const char* table, const char* column) {
  return GetColumnDefnEntry(table, column);
}

// ---------------------------------------------------------------------------------------------
// The SQLite ODBC set-up

using sqlitetest::DriverDirectory;

constexpr const char* kConnection = "main";

class SeqGenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int serial = 0;
    dsn_ = "Seq" + std::to_string(getpid()) + "_" + std::to_string(++serial);
    kttest::WriteWholeFile(dir_.file("odbc.ini"), "[" + dsn_ + "]\nDriver=SQLite3\nDatabase=" +
                                                      dir_.file("seq.db") + "\nTimeout=60000\n");
    DriverDirectory();
    setenv("ODBCINI", dir_.file("odbc.ini").c_str(), 1);
    ResetSQLDialectsForTesting();
    ResetDBProvidersForTesting();
    ASSERT_TRUE(InitDBProvider());
    ASSERT_TRUE(AddDataSource(CreateConnParamsEntry("s", 1, dsn_.c_str(), nullptr, nullptr, 0,
                                                    kConnection, 0, nullptr, "ODBC", "SQLITE")));
    for (const char* table : {"Sites", "Devices", "Other"}) {
      ASSERT_TRUE(AddDataSourceMapEntry(CreateDataSourceMapEntry(table, kConnection)));
    }
    ASSERT_TRUE(InitSeqGenTable());
  }
  void TearDown() override {
    FreeSeqGenTable();
    CloseAllDBConnections();
    FreeAllDataSourceMapEntries();
    FreeAllDataSources();
    FreeAllTableDefns();
    ResetSQLDialectsForTesting();
    ResetDBProvidersForTesting();
  }
  // Opens the pool (count connections per data source; 0 for the one of EstablishDBConnections)
  // and creates SeqGenState as the sample dictionary defines it.
  void OpenPool(int32_t count = 0) {
    ASSERT_TRUE(count == 0 ? EstablishDBConnections() : CreateConnectionPool(count));
    Sql("create table SeqGenState (SEQNAME varchar(64) not null primary key, "
        "CURRENTBATCHEND integer)");
  }
  static void Sql(const std::string& sql) {
    ConnectionHandle* handle = GetDBConnection(kConnection);
    ASSERT_NE(nullptr, handle);
    EXPECT_EQ(1, ExecuteUpdate(handle, sql.c_str())) << sql;
    ReleaseDBConnection(kConnection);
  }
  // Every row of SeqGenState: name to batch end.
  static std::map<std::string, int> StoredEnds() {
    std::map<std::string, int> ends;
    ConnectionHandle* handle = GetDBConnection(kConnection);
    DBResultSet* set = ExecuteQuery(handle, "select SEQNAME, CURRENTBATCHEND from SeqGenState");
    while (set != nullptr && NextResultRow(set) != nullptr) {
      const char* name = static_cast<const char*>(GetResultValue("SEQNAME", nullptr, set));
      const void* end = GetResultValue("CURRENTBATCHEND", nullptr, set);
      int value = -1;
      if (end != nullptr) memcpy(&value, end, sizeof(value));
      ends[name != nullptr ? name : "(null)"] = value;
    }
    FreeResultSet(set);
    if (handle != nullptr) ReleaseDBConnection(kConnection);
    return ends;
  }
  static SeqGenCounters Counters(const char* generator) {
    SeqGenCounters counters{-99, -99};
    GetSeqGenCountersForTesting(generator, &counters);
    return counters;
  }

  storetest::CapturedLog log_;
  kttest::TempDir dir_;
  std::string dsn_;
};

TEST_F(SeqGenTest, FirstReservationInsertsAndTheBatchIsHandedOutInOrder) {
  OpenPool();
  AddTable("Sites", {{"SITE_ID", VEL_SQL_BIGINT, "G"}});
  ASSERT_TRUE(UpdateSeqGen("Sites", "G"));
  EXPECT_EQ(300, StoredEnds()["G"]);
  EXPECT_TRUE(log_.Has("[TRACE]", "Query select * from SeqGenState where SEQNAME = 'G';\n"));
  EXPECT_TRUE(log_.Has("[TRACE]", "Insert Query insert into SeqGenState values ('G',300);\n"));
  for (int expected = 1; expected <= 300; ++expected) {
    ASSERT_EQ(expected, GenerateID("Sites", Column("Sites", "SITE_ID")));
  }
  EXPECT_EQ(300, StoredEnds()["G"]);
  EXPECT_EQ(301, GenerateID("Sites", Column("Sites", "SITE_ID")));
  EXPECT_EQ(600, StoredEnds()["G"]);
  EXPECT_TRUE(log_.Has("[TRACE]",
                       "Update Query update SeqGenState set CURRENTBATCHEND = 600 where SEQNAME = "
                       "'G' and CURRENTBATCHEND = 300;\n"));
  EXPECT_TRUE(log_.Has("[TRACE]", "AutoGenerated Value 301 \n"));
  EXPECT_TRUE(log_.Has("[TRACE]", "AutoId Key G\n"));
  EXPECT_FALSE(log_.HasErrors()) << log_.Text();
}

TEST_F(SeqGenTest, StartUpReservesAfterTheStoredBatchEnd) {
  OpenPool();
  Sql("insert into SeqGenState values ('G', 900)");
  AddTable("Sites", {{"NAME", VEL_SQL_VARCHAR, nullptr}, {"SITE_ID", VEL_SQL_BIGINT, "G"}});
  ASSERT_TRUE(SequenceGenerator());
  EXPECT_TRUE(log_.Has("[TRACE]", "Inside SequenceGenerator\n"));
  EXPECT_EQ(1200, StoredEnds()["G"]);
  EXPECT_EQ(901, GenerateID("Sites", Column("Sites", "SITE_ID")));
  EXPECT_EQ(902, GenerateID("Sites", Column("Sites", "SITE_ID")));
}

TEST_F(SeqGenTest, TwoColumnsNamingOneGeneratorShareItsCounterAndReserveTwice) {
  OpenPool();
  AddTable("Sites", {{"SITE_ID", VEL_SQL_BIGINT, "Shared"}});
  AddTable("Devices", {{"DEVICE_ID", VEL_SQL_INT, "Shared"}, {"OWN", VEL_SQL_BIGINT, "Own"}});
  ASSERT_TRUE(SequenceGenerator());
  EXPECT_EQ(600, StoredEnds()["Shared"]);
  EXPECT_EQ(300, StoredEnds()["Own"]);
  EXPECT_EQ(301, GenerateID("Sites", Column("Sites", "SITE_ID")));
  EXPECT_EQ(302, GenerateID("Devices", Column("Devices", "DEVICE_ID")));
  EXPECT_EQ(1, GenerateID("Devices", Column("Devices", "OWN")));
}

TEST_F(SeqGenTest, ATableWithoutColumnsEndsTheStartUpWalk) {
  OpenPool();
  AddTable("Sites", {{"SITE_ID", VEL_SQL_BIGINT, "First"}});
  AddTable("Devices", {});
  AddTable("Other", {{"ID", VEL_SQL_BIGINT, "Later"}});
  EXPECT_FALSE(SequenceGenerator());
  EXPECT_EQ(1u, StoredEnds().count("First"));
  EXPECT_EQ(0u, StoredEnds().count("Later"));
}

TEST_F(SeqGenTest, AGeneratorWithoutCountersGivesMinusOne) {
  OpenPool();
  AddTable("Sites", {{"SITE_ID", VEL_SQL_BIGINT, "Never"}});
  EXPECT_EQ(-1, GenerateID("Sites", Column("Sites", "SITE_ID")));
  EXPECT_TRUE(log_.Has("[TRACE]", "Cannot generate ID for key Never.\n"));
  EXPECT_EQ(-1, GenerateID("Sites", nullptr));
  EXPECT_FALSE(log_.HasErrors()) << log_.Text();
}

TEST_F(SeqGenTest, AFailedRenewalGivesMinusOneOnceAndKeepsTheOldCounters) {
  OpenPool();
  AddTable("Sites", {{"SITE_ID", VEL_SQL_BIGINT, "G"}});
  ASSERT_TRUE(SetSeqGenCountersForTesting("G", 301, 300));  // used up
  Sql("drop table SeqGenState");
  EXPECT_EQ(-1, GenerateID("Sites", Column("Sites", "SITE_ID")));
  EXPECT_EQ(1u, log_.Count("[ERROR]", "Table doesn't Exists for UpdateSeqGen\n"));
  EXPECT_EQ(301, Counters("G").nextValue);
  EXPECT_EQ(300, Counters("G").lastValue);
  EXPECT_FALSE(UpdateSeqGen("Sites", "G"));
}

TEST_F(SeqGenTest, GeneratorNamesReachTheDatabaseExactlyWhateverTheyHold) {
  OpenPool();
  const char* names[] = {"O'Brien", "back\\slash", "x'; drop table SeqGenState; --", "''"};
  for (const char* name : names) {
    ASSERT_TRUE(UpdateSeqGen("Sites", name)) << name;
    ASSERT_TRUE(UpdateSeqGen("Sites", name)) << name;
  }
  std::map<std::string, int> ends = StoredEnds();
  EXPECT_EQ(4u, ends.size());
  for (const char* name : names) EXPECT_EQ(600, ends[name]) << name;
  EXPECT_TRUE(log_.Has("[TRACE]", "Query select * from SeqGenState where SEQNAME = 'O''Brien';\n"));
}

TEST_F(SeqGenTest, BatchEndsThatWouldLeaveTheIdentifierRangeAreRefused) {
  OpenPool();
  struct Case {
    long long stored;
    bool reserved;
  } cases[] = {{2147483347LL, true}, {2147483348LL, false}, {-5, false}, {0, true}};
  for (const Case& c : cases) {
    Sql("delete from SeqGenState");
    Sql("insert into SeqGenState values ('G', " + std::to_string(c.stored) + ")");
    EXPECT_EQ(c.reserved, UpdateSeqGen("Sites", "G")) << c.stored;
    EXPECT_EQ(c.reserved ? c.stored + 300 : c.stored, StoredEnds()["G"]) << c.stored;
  }
  EXPECT_TRUE(log_.Has("[ERROR]", "Generator G cannot reserve past batch end 2147483348: its "
                                  "values would leave 1 to 2147483647\n"));
  EXPECT_TRUE(log_.Has("[ERROR]", "Generator G cannot reserve past batch end -5: its values "
                                  "would leave 1 to 2147483647\n"));
}

TEST_F(SeqGenTest, TheLastIdentifierIsHandedOutOnceAndThenNoMore) {
  OpenPool();
  AddTable("Sites", {{"SITE_ID", VEL_SQL_BIGINT, "G"}});
  Sql("insert into SeqGenState values ('G', 2147483347)");
  ASSERT_TRUE(UpdateSeqGen("Sites", "G"));
  ASSERT_TRUE(SetSeqGenCountersForTesting("G", INT_MAX - 1, INT_MAX));
  EXPECT_EQ(INT_MAX - 1, GenerateID("Sites", Column("Sites", "SITE_ID")));
  EXPECT_EQ(INT_MAX, GenerateID("Sites", Column("Sites", "SITE_ID")));
  EXPECT_EQ(-1, GenerateID("Sites", Column("Sites", "SITE_ID")));
  EXPECT_EQ(-1, GenerateID("Sites", Column("Sites", "SITE_ID")));
  EXPECT_EQ(INT_MAX, StoredEnds()["G"]);
}

TEST_F(SeqGenTest, InstanceIdentifiersComeOverTheNamelessConnection) {
  OpenPool();
  EXPECT_EQ(-1, GenerateInstanceID());
  EXPECT_TRUE(log_.Has("[TRACE]", "Inside GenerateInstanceID \n"));
  EXPECT_TRUE(log_.Has("[TRACE]", "Cannot generate ID for key INSTANCE_ID.\n"));
  ASSERT_TRUE(UpdateSeqGen(nullptr, kInstanceIdGenerator));
  ASSERT_TRUE(SetSeqGenCountersForTesting(kInstanceIdGenerator, 299, 300));
  EXPECT_EQ(299, GenerateInstanceID());
  EXPECT_EQ(300, GenerateInstanceID());
  EXPECT_EQ(301, GenerateInstanceID());
  EXPECT_EQ(600, StoredEnds()[kInstanceIdGenerator]);
}

// Two threads draw from one generator over the pool's lone, shared connection.
TEST_F(SeqGenTest, TwoThreadsDrawDistinctValuesFromTheReservedBatches) {
  OpenPool();
  AddTable("Sites", {{"SITE_ID", VEL_SQL_BIGINT, "G"}});
  Sql("insert into SeqGenState values ('G', 3000)");
  ASSERT_TRUE(UpdateSeqGen("Sites", "G"));
  constexpr int kPerThread = 1000;
  std::vector<int32_t> drawn[2];
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([t, &drawn] {
      for (int i = 0; i < kPerThread; ++i) {
        drawn[t].push_back(GenerateID("Sites", Column("Sites", "SITE_ID")));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  const int storedEnd = StoredEnds()["G"];
  std::set<int32_t> distinct;
  for (const auto& values : drawn) {
    for (int32_t value : values) {
      EXPECT_GT(value, 3000);
      EXPECT_LE(value, storedEnd);
      distinct.insert(value);
    }
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
  }
  EXPECT_EQ(2u * kPerThread, distinct.size());
  // Every value was drawn from a batch this process reserved: none is lost in between but the
  // tail of the last batch.
  EXPECT_EQ(3000 + 2 * kPerThread, *distinct.rbegin());
  EXPECT_EQ(storedEnd, 3000 + 300 * ((2 * kPerThread + 299) / 300));
  EXPECT_FALSE(log_.HasErrors()) << log_.Text();
}

TEST_F(SeqGenTest, InstanceIdentifiersAreDistinctAcrossThreads) {
  OpenPool();
  ASSERT_TRUE(UpdateSeqGen(nullptr, kInstanceIdGenerator));
  std::vector<int32_t> drawn[2];
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([t, &drawn] {
      for (int i = 0; i < 700; ++i) drawn[t].push_back(GenerateInstanceID());
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<int32_t> distinct(drawn[0].begin(), drawn[0].end());
  distinct.insert(drawn[1].begin(), drawn[1].end());
  EXPECT_EQ(1400u, distinct.size());
  EXPECT_EQ(1, *distinct.begin());
  EXPECT_EQ(1400, *distinct.rbegin());
}

bool Overlap(const SeqGenCounters& a, const SeqGenCounters& b) {
  return a.nextValue <= b.lastValue && b.nextValue <= a.lastValue;
}

void ExpectDisjointBatchesCoveringTheEnd(std::vector<SeqGenCounters> batches, int storedEnd) {
  std::sort(batches.begin(), batches.end(),
            [](const SeqGenCounters& a, const SeqGenCounters& b) {
              return a.nextValue < b.nextValue;
            });
  for (size_t i = 0; i < batches.size(); ++i) {
    EXPECT_EQ(batches[i].lastValue - batches[i].nextValue + 1, SEQ_GEN_BATCH_SIZE);
    if (i > 0) {
      EXPECT_FALSE(Overlap(batches[i - 1], batches[i]))
          << batches[i - 1].nextValue << ".." << batches[i - 1].lastValue << " and "
          << batches[i].nextValue << ".." << batches[i].lastValue;
      // Reservations move the end on by exactly one batch: none is skipped either.
      EXPECT_EQ(batches[i - 1].lastValue + 1, batches[i].nextValue);
    }
  }
  ASSERT_FALSE(batches.empty());
  EXPECT_EQ(1, batches.front().nextValue);
  EXPECT_EQ(storedEnd, batches.back().lastValue);
}

// Two threads, each on its own pooled connection, reserve batches of one generator at once: the
// reservations meet in the database, where only the compare-and-set keeps them apart.
TEST_F(SeqGenTest, TwoPooledConnectionsNeverReserveOverlappingBatches) {
  OpenPool(2);
  ASSERT_EQ(2,
            static_cast<ConnectionPoolEntry*>(GetConnectionPool()->first->element)->handles.count);
  constexpr int kPerThread = 40;
  std::vector<SeqGenCounters> batches[2];
  std::vector<ConnectionHandle*> used(2, nullptr);
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([t, &batches, &used] {
      // Holding the connection for the whole run keeps each thread on its own.
      used[t] = GetDBConnection(kConnection);
      for (int i = 0; i < kPerThread; ++i) {
        SeqGenCounters batch{};
        if (ReserveSeqGenBatch("Sites", "Race", &batch)) batches[t].push_back(batch);
      }
      ReleaseDBConnection(kConnection);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_NE(used[0], used[1]);
  std::vector<SeqGenCounters> all(batches[0]);
  all.insert(all.end(), batches[1].begin(), batches[1].end());
  EXPECT_EQ(2u * kPerThread, all.size());
  ExpectDisjointBatchesCoveringTheEnd(all, StoredEnds()["Race"]);
}

// Two processes share the database file, each with its own pool, and reserve at once.
TEST_F(SeqGenTest, TwoProcessesNeverReserveOverlappingBatches) {
  OpenPool();
  CloseAllDBConnections();  // no connection crosses the fork
  constexpr int kPerProcess = 40;
  std::vector<pid_t> children;
  for (int p = 0; p < 2; ++p) {
    const std::string out = dir_.file("batches" + std::to_string(p) + ".txt");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int status = EstablishDBConnections() ? 0 : 2;
      std::ofstream file(out);
      for (int i = 0; i < kPerProcess && status == 0; ++i) {
        SeqGenCounters batch{};
        if (!ReserveSeqGenBatch("Sites", "Shared", &batch)) status = 3;
        file << batch.nextValue << " " << batch.lastValue << "\n";
      }
      file.close();
      CloseAllDBConnections();
      _exit(status);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
  }
  std::vector<SeqGenCounters> all;
  for (int p = 0; p < 2; ++p) {
    std::ifstream file(dir_.file("batches" + std::to_string(p) + ".txt"));
    SeqGenCounters batch{};
    while (file >> batch.nextValue >> batch.lastValue) all.push_back(batch);
  }
  EXPECT_EQ(2u * kPerProcess, all.size());
  ASSERT_TRUE(EstablishDBConnections());
  ExpectDisjointBatchesCoveringTheEnd(all, StoredEnds()["Shared"]);
}

// ---------------------------------------------------------------------------------------------
// A scripted provider: a SeqGenState of one row kept in memory, and another process that moves
// the batch end (or inserts the row) just before this one's statement arrives.

struct ScriptedDatabase {
  std::optional<int64_t> storedEnd;   // none: no row
  uint8_t endType = VEL_SQL_INT;      // the type the query reports the column with
  bool endIsNull = false;
  int interferingUpdates = 0;         // updates of another process just before ours
  bool interferingInsert = false;     // another process inserts just before our insert
  bool failUpdates = false;
  bool failInserts = false;           // an insert fails for a reason of its own
  bool tableMissing = false;
  std::vector<std::string> statements;
};
ScriptedDatabase gv_script;

ConnectionHandle* ScriptedConnect(ConnParamsEntry* entry) {
  ConnectionHandle* handle = static_cast<ConnectionHandle*>(calloc(1, sizeof(ConnectionHandle)));
  handle->connectionName = strdup(entry->connectionName);
  return handle;
}
bool ScriptedClose(ConnectionHandle*) { return true; }

std::string StoredBytes(uint8_t type, int64_t value) {
  switch (type) {
    case VEL_SQL_BIGINT: return std::string(reinterpret_cast<const char*>(&value), 8);
    case VEL_SQL_VARCHAR: return std::to_string(value);
    default: {
      const int32_t narrow = static_cast<int32_t>(value);
      return std::string(reinterpret_cast<const char*>(&narrow), 4);
    }
  }
}

DBResultSet* ScriptedQuery(ConnectionHandle*, const char* sql) {
  gv_script.statements.push_back(sql);
  if (gv_script.tableMissing) return nullptr;
  ResultColumn* columns = static_cast<ResultColumn*>(calloc(2, sizeof(ResultColumn)));
  columns[0].name = strdup("SEQNAME");
  columns[0].type = VEL_SQL_VARCHAR;
  columns[1].name = strdup("CURRENTBATCHEND");
  columns[1].type = gv_script.endType;
  ResultRow* rows = nullptr;
  if (gv_script.storedEnd.has_value()) {
    ResultValue* values = AppendResultValue(nullptr, 1, "G");
    if (gv_script.endIsNull) {
      values = AppendResultValue(values, 0, nullptr);
    } else {
      const std::string bytes = StoredBytes(gv_script.endType, *gv_script.storedEnd);
      values = AppendResultValue(values, static_cast<uint32_t>(bytes.size()), bytes.data());
    }
    rows = AppendResultRow(nullptr, values);
  }
  // Each handle is a zeroed block that holds only the connection name. Nothing is opened, so
  // closing has nothing to do.
  return CreateResultSet(rows, columns, 2);
}

int ScriptedUpdate(ConnectionHandle*, const char* sql) {
  gv_script.statements.push_back(sql);
  if (strncmp(sql, "insert", 6) != 0 || gv_script.failInserts) return 0;
  if (gv_script.interferingInsert || gv_script.storedEnd.has_value()) {
    gv_script.interferingInsert = false;
    gv_script.storedEnd = 300;  // the other process's row; ours violates the unique name
    return 0;
  }
  gv_script.storedEnd = 300;
  return 1;
}

int ScriptedCountingUpdate(ConnectionHandle*, const char* sql, int64_t* changedRows) {
  gv_script.statements.push_back(sql);
  if (gv_script.failUpdates) return 0;
  if (gv_script.interferingUpdates > 0) {
    --gv_script.interferingUpdates;
    *gv_script.storedEnd += 300;
  }
  long long newEnd = 0, expected = 0;
  if (sscanf(sql, "update SeqGenState set CURRENTBATCHEND = %lld where SEQNAME = 'G' and "
                  "CURRENTBATCHEND = %lld;",
             &newEnd, &expected) != 2) {
    return 0;
  }
  *changedRows = 0;
  if (gv_script.storedEnd.has_value() && *gv_script.storedEnd == expected) {
    gv_script.storedEnd = newEnd;
    *changedRows = 1;
  }
  return 1;
}

const DBProvider kScriptedProvider = {"SCRIPTED",     ScriptedConnect, ScriptedUpdate,
                                      ScriptedQuery,  ScriptedClose,   nullptr,
                                      nullptr,        nullptr,         nullptr,
                                      nullptr};

class ScriptedSeqGenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gv_script = ScriptedDatabase{};
    ResetSQLDialectsForTesting();
    ResetDBProvidersForTesting();
    ASSERT_TRUE(InitDBProvider());
    ASSERT_TRUE(AddDBProvider(&kScriptedProvider));
    ASSERT_EQ(1, LoadDBProvider("SCRIPTED"));
    ASSERT_TRUE(RegisterRowCountingExecute("SCRIPTED", ScriptedCountingUpdate));
    ASSERT_TRUE(AddDataSource(CreateConnParamsEntry("s", 1, "none", nullptr, nullptr, 0,
                                                    kConnection, 0, nullptr, "SCRIPTED",
                                                    "FIREBIRD")));
    ASSERT_TRUE(AddDataSourceMapEntry(CreateDataSourceMapEntry("Sites", kConnection)));
    ASSERT_TRUE(EstablishDBConnections());
    ASSERT_TRUE(InitSeqGenTable());
  }
  void TearDown() override {
    FreeSeqGenTable();
    CloseAllDBConnections();
    FreeAllDataSourceMapEntries();
    FreeAllDataSources();
    ResetSQLDialectsForTesting();
    ResetDBProvidersForTesting();
  }
  static std::optional<SeqGenCounters> Reserve() {
    SeqGenCounters batch{-7, -7};
    if (!ReserveSeqGenBatch("Sites", "G", &batch)) {
      EXPECT_EQ(-7, batch.nextValue) << "a refused reservation leaves the batch alone";
      return std::nullopt;
    }
    return batch;
  }
  storetest::CapturedLog log_;
};

TEST_F(ScriptedSeqGenTest, AFirstInsertThatLosesTheRaceGoesOnWithTheUpdate) {
  gv_script.interferingInsert = true;
  std::optional<SeqGenCounters> batch = Reserve();
  ASSERT_TRUE(batch.has_value());
  EXPECT_EQ(301, batch->nextValue);
  EXPECT_EQ(600, batch->lastValue);
  EXPECT_EQ(600, *gv_script.storedEnd);
  const std::vector<std::string> expected = {
      "select * from SeqGenState where SEQNAME = 'G';",
      "insert into SeqGenState values ('G',300);",
      "select * from SeqGenState where SEQNAME = 'G';",
      "update SeqGenState set CURRENTBATCHEND = 600 where SEQNAME = 'G' and CURRENTBATCHEND = "
      "300;"};
  EXPECT_EQ(expected, gv_script.statements);
  EXPECT_FALSE(log_.Has("[ERROR]", "ExecuteUpdate Failed for insert\n"));
}

TEST_F(ScriptedSeqGenTest, AnUpdateBeatenByAnotherProcessReadsAgainAndRetries) {
  struct Case {
    int interfering;
    int32_t first;
  } cases[] = {{0, 901}, {1, 1201}, {5, 2401}};
  for (const Case& c : cases) {
    gv_script.storedEnd = 900;
    gv_script.interferingUpdates = c.interfering;
    gv_script.statements.clear();
    std::optional<SeqGenCounters> batch = Reserve();
    ASSERT_TRUE(batch.has_value()) << c.interfering;
    EXPECT_EQ(c.first, batch->nextValue);
    EXPECT_EQ(c.first + 299, batch->lastValue);
    EXPECT_EQ(c.first + 299, *gv_script.storedEnd);
    EXPECT_EQ(static_cast<size_t>(2 * (c.interfering + 1)), gv_script.statements.size());
  }
}

TEST_F(ScriptedSeqGenTest, ReservationsThatCannotSucceedAreRefusedWithTheirLines) {
  struct Case {
    const char* what;
    void (*arrange)();
    const char* message;
  } cases[] = {
      {"insert fails, still no row", [] { gv_script.failInserts = true; },
       "ExecuteUpdate Failed for insert\n"},
      {"no table", [] { gv_script.tableMissing = true; },
       "Table doesn't Exists for UpdateSeqGen\n"},
      {"update fails",
       [] {
         gv_script.storedEnd = 300;
         gv_script.failUpdates = true;
       },
       "ExecuteUpdate Failed for update\n"},
      {"batch end NULL",
       [] {
         gv_script.storedEnd = 300;
         gv_script.endIsNull = true;
       },
       "SeqGenState holds no readable CURRENTBATCHEND for generator G\n"},
      {"always beaten",
       [] {
         gv_script.storedEnd = 300;
         gv_script.interferingUpdates = 1 << 20;
       },
       "Generator G gave way to other reservations 1000 times; no batch reserved\n"},
  };
  for (const Case& c : cases) {
    gv_script = ScriptedDatabase{};
    c.arrange();
    EXPECT_FALSE(Reserve().has_value()) << c.what;
    EXPECT_TRUE(log_.Has("[ERROR]", c.message)) << c.what;
  }
}

TEST_F(ScriptedSeqGenTest, BatchEndsAreReadInEveryIntegerForm) {
  for (uint8_t type : {uint8_t{VEL_SQL_INT}, uint8_t{VEL_SQL_BIGINT}, uint8_t{VEL_SQL_VARCHAR}}) {
    gv_script = ScriptedDatabase{};
    gv_script.storedEnd = 123456;
    gv_script.endType = type;
    std::optional<SeqGenCounters> batch = Reserve();
    ASSERT_TRUE(batch.has_value()) << int(type);
    EXPECT_EQ(123457, batch->nextValue) << int(type);
  }
}

TEST_F(ScriptedSeqGenTest, UpdateSeqGenReplacesTheCountersAndGenerateIdRenewsUnderItsLock) {
  gv_script.storedEnd = 0;
  ASSERT_TRUE(UpdateSeqGen("Sites", "G"));
  SeqGenCounters counters{};
  ASSERT_TRUE(GetSeqGenCountersForTesting("G", &counters));
  EXPECT_EQ(1, counters.nextValue);
  ASSERT_TRUE(UpdateSeqGen("Sites", "G"));
  ASSERT_TRUE(GetSeqGenCountersForTesting("G", &counters));
  EXPECT_EQ(301, counters.nextValue);
  EXPECT_EQ(600, counters.lastValue);
  // The statements use the data source's dialect (FIREBIRD here) for the name.
  EXPECT_EQ("select * from SeqGenState where SEQNAME = 'G';", gv_script.statements.front());
}

}  // namespace
