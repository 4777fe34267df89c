// Data objects on SQLite through ODBC: GetDataObject of a two-table join beside ExecuteQuery of
// the same SELECT into a result set, and SaveDataObject of new units beside a bare loop of the
// same INSERT statements over the same connection.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/sqlitebenchstore.h"
#include "common/mempool.h"
#include "store/db/dbprovider.h"
#include "store/persistence/dataobject.h"
#include "store/persistence/dataobjectchange.h"
#include "store/persistence/dataobjectfetch.h"
#include "store/persistence/dataobjectsave.h"

namespace {

using benchstore::DefineTable;

// The store on a private SQLite database: Dept (1,000 rows) and Emp (100,000 rows, 100 per
// department), and an empty Item table for saving.
struct BenchStore {
  // As a member initialized before the constructor body runs, the BenchDsn data source on bench.db
  // exists before it is registered and connected to.
  benchstore::SqliteDataSource source{"BenchDsn", "bench.db"};

  // Runs once: memory pool and provider, the data source, SQL generators and DSN map, the three
  // table definitions, then the connection, the tables in the database and their rows.
  BenchStore() {
    InitializeMemPool();
    InitDBProvider();
    AddDataSource(CreateConnParamsEntry("b", 1, "BenchDsn", nullptr, nullptr, 0, "bench", 0,
                                        nullptr, "ODBC", "SQLITE"));
    InitSQLGenerators();
    SetDSNMapValid(1, 0);
    DefineTable("Dept", {{"deptId", VEL_SQL_INT}, {"name", VEL_SQL_VARCHAR}}, "deptId", "bench");
    DefineTable("Emp",
                {{"empId", VEL_SQL_INT}, {"deptId", VEL_SQL_INT}, {"name", VEL_SQL_VARCHAR},
                 {"salary", VEL_SQL_DOUBLE}},
                "empId", "bench", "Dept", "deptId");
    DefineTable("Item", {{"itemId", VEL_SQL_INT}, {"label", VEL_SQL_VARCHAR},
                         {"qty", VEL_SQL_INT}}, "itemId", "bench");
    // Without a connection no benchmark can run, so the process ends.
    if (!EstablishDBConnections()) {
      fprintf(stderr, "cannot connect to the benchmark database\n");
      exit(1);
    }
    handle = GetDBConnection("bench");
    Run("PRAGMA synchronous=OFF");
    Run("PRAGMA journal_mode=MEMORY");
    for (const char* table : {"Dept", "Emp", "Item"}) CreateTableInDB(table, "bench");
    // The recursive CTE yields x from 0 to 999: 1,000 departments named "Dept 0" to "Dept 999".
    Run("insert into Dept with recursive c(x) as (select 0 union all select x + 1 from c where "
        "x < 999) select x, 'Dept ' || x from c");
    // Integer division x / 100 puts employees 0 to 99 in department 0, 100 to 199 in department 1,
    // and so on, so each department has 100. The doubled quote puts a quote character into every
    // name, e.g. Emp '5; salary is x * 1.5.
    Run("insert into Emp with recursive c(x) as (select 0 union all select x + 1 from c where "
        "x < 99999) select x, x / 100, 'Emp ''' || x, x * 1.5 from c");
  }
  // Any statement whose ExecuteUpdate result is not 1 ends the process, so a failed setup never
  // produces timings.
  void Run(const char* sql) {
    if (ExecuteUpdate(handle, sql) != 1) {
      fprintf(stderr, "failed: %s\n", sql);
      exit(1);
    }
  }
  ConnectionHandle* handle = nullptr;
};

// Built on first call, before any timed loop starts, so the setup cost stays out of the figures.
BenchStore& Store() {
  static BenchStore store;
  return store;
}

// Dept join Emp, every column, for the first rows / 100 departments.
SelectQuery* JoinQuery(int64_t rows) {
  SelectQuery* query = CreateSelectQuery();
  Vector* base = CreateColumnList(query->pool);
  Vector* ref = CreateColumnList(query->pool);
  AddColumnToList(query->pool, CreateListColumn("Dept", nullptr, "deptId", nullptr, 0,
                                                VEL_SQL_INT, 0, query->pool), base);
  AddColumnToList(query->pool, CreateListColumn("Emp", nullptr, "deptId", nullptr, 0,
                                                VEL_SQL_INT, 0, query->pool), ref);
  AddQueryJoin(query, CreateQueryJoin("Dept", nullptr, "Emp", nullptr, QUERY_INNER_JOIN, base,
                                      ref, query->pool));
  // deptId < rows / 100 selects rows / 100 departments of 100 employees, so the join yields
  // exactly rows rows, e.g. 30000 gives departments 0 to 299 and 30,000 rows.
  const int32_t departments = static_cast<int32_t>(rows / 100);
  SetQueryCriteria(query, CreateQueryCriterion(
                              CreateQueryColumn("Dept", nullptr, "deptId", nullptr, 0,
                                                VEL_SQL_INT, 0, query->pool),
                              &departments, 4, QUERY_OPERATOR_LESS, query->pool));
  return query;
}

void BM_ExecuteQueryJoin(benchmark::State& state) {
  BenchStore& store = Store();
  SelectQuery* query = JoinQuery(state.range(0));
  // The SQL is generated once before the loop, so only execution and the result set are timed.
  char* sql = GenerateSelectQuery(query);
  for (auto _ : state) {
    DBResultSet* result = ExecuteQuery(store.handle, sql);
    // A wrong row count marks the run failed, but the loop goes on.
    if (result == nullptr || result->rowCount != state.range(0)) state.SkipWithError("rows");
    FreeResultSet(result);
  }
  free(sql);
  FreeSelectQuery(query);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ExecuteQueryJoin)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

void BM_GetDataObjectJoin(benchmark::State& state) {
  // Called only so the database exists; the store's handle is not used here.
  Store();
  SelectQuery* query = JoinQuery(state.range(0));
  for (auto _ : state) {
    DataObject* object = GetDataObject(query);
    if (object == nullptr) state.SkipWithError("no object");
    FreeDataObject(object);
  }
  FreeSelectQuery(query);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GetDataObjectJoin)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

constexpr int kSaveRows = 10000;

void BM_SaveDataObjectNewUnits(benchmark::State& state) {
  BenchStore& store = Store();
  for (auto _ : state) {
    // Clearing Item and building the 10,000 new rows are not timed; only SaveDataObject is.
    state.PauseTiming();
    store.Run("delete from Item");
    DataObject* object = CreateDataObject();
    AddNewRowCollectionToDO(object, "Item", nullptr);
    for (int i = 0; i < kSaveRows; ++i) {
      // qty cycles through 0 to 16.
      int32_t id = i, qty = i % 17;
      std::string label = "label " + std::to_string(i);
      void* values[] = {&id, label.data(), &qty};
      // Four bytes for each int32_t and the label's byte count without its terminator.
      int32_t lengths[] = {4, static_cast<int32_t>(label.size()), 4};
      InsertRowIntoDO(object, "Item", values, lengths);
    }
    state.ResumeTiming();
    if (!SaveDataObject(object)) state.SkipWithError("save failed");
    // Freeing the object is kept out of the timing as well.
    state.PauseTiming();
    FreeDataObject(object);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kSaveRows);
}
BENCHMARK(BM_SaveDataObjectNewUnits)->Unit(benchmark::kMillisecond);

void BM_BareInsertLoop(benchmark::State& state) {
  BenchStore& store = Store();
  for (auto _ : state) {
    state.PauseTiming();
    store.Run("delete from Item");
    // Only the 10,000 single INSERT statements are timed, the same work the save benchmark does.
    state.ResumeTiming();
    char sql[128];
    for (int i = 0; i < kSaveRows; ++i) {
      // For example, i = 20 gives insert into  Item values(20,'label 20',3);.
      snprintf(sql, sizeof(sql), "insert into  Item values(%d,'label %d',%d);", i, i, i % 17);
      if (ExecuteUpdate(store.handle, sql) != 1) state.SkipWithError("insert failed");
    }
  }
  state.SetItemsProcessed(state.iterations() * kSaveRows);
}
BENCHMARK(BM_BareInsertLoop)->Unit(benchmark::kMillisecond);

}  // namespace
