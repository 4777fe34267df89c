// Rows with generated keys: adding 100,000 and 1,000,000 rows to an in-memory table (the per-row
// time should not grow with the table), and GenerateID alone, from one thread and from two
// sharing one generator. The generator reserves its batches of 300 in a real SQLite database
// through the ODBC driver, so the figures include the reservations (one per 300 values).
// Counter nsPerRow / nsPerValue: wall time per row or value.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/sqlitebenchstore.h"
#include "store/db/connparams.h"
#include "store/db/dbprovider.h"
#include "store/db/seqgen.h"
#include "store/dictionary/dictionarymodel.h"
#include "store/tables/tabledata.h"

namespace {

constexpr int32_t kColumns = 3;

// A private ODBC configuration, a SeqGenState table and the dictionary table Items (ID BIGINT
// generated, NAME, QTY with a default), made once per process.
struct Store {
  benchstore::SqliteDataSource source{"RowsDsn", "rows.db", "SyncPragma=OFF\n"};

  Store() {
    InitDBProvider();
    AddDataSource(CreateConnParamsEntry("b", 1, "RowsDsn", nullptr, nullptr, 0, "rows", 0,
                                        nullptr, "ODBC", "SQLITE"));
    AddDataSourceMapEntry(CreateDataSourceMapEntry("Items", "rows"));
    if (!EstablishDBConnections()) {
      fprintf(stderr, "cannot connect to the benchmark database\n");
      exit(1);
    }
    ConnectionHandle* handle = GetDBConnection("rows");
    ExecuteUpdate(handle,
                  "create table SeqGenState (SEQNAME varchar(64) not null primary key, "
                  "CURRENTBATCHEND integer)");
    ReleaseDBConnection("rows");
    InitSeqGenTable();
    Vector* columns = CreateVector();
    AddElementData(columns, CreateColumnDefn("ID", VEL_SQL_BIGINT, nullptr, 0, 1, "ItemSeq",
                                             nullptr, 0, 0, nullptr));
    AddElementData(columns, CreateColumnDefn("NAME", VEL_SQL_VARCHAR, nullptr, 0, 0, nullptr,
                                             nullptr, 64, 1, nullptr));
    AddElementData(columns, CreateColumnDefn("QTY", VEL_SQL_INT, "1", 1, 0, nullptr, nullptr, 0,
                                             1, nullptr));
    AddTableDefn(CreateTableDefn("Items", nullptr, columns,
                                 static_cast<ConstraintDefn*>(calloc(1, sizeof(ConstraintDefn)))));
    InitTableDataVect();
    if (!SequenceGenerator()) {
      fprintf(stderr, "cannot reserve the first batch\n");
      exit(1);
    }
  }
};

Store& TheStore() {
  static Store store;
  return store;
}

RowObject* NewItem(int64_t number) {
  void** values = static_cast<void**>(calloc(kColumns, sizeof(void*)));
  int32_t* lengths = static_cast<int32_t*>(calloc(kColumns, sizeof(int32_t)));
  char name[32];
  const int length = snprintf(name, sizeof(name), "item %lld", static_cast<long long>(number));
  values[1] = strdup(name);
  lengths[1] = length;
  return CreateNewRowObject(values, lengths);
}

// Takes the table out of the registry and releases it.
void DropItems() {
  TableData* items = GetTableDataByName("Items");
  DeleteLCDVector(&gv_tableDataVect, items);
  FreeTableData(items);
  free(items);
}

void BM_AddNewRowsWithGeneratedKeys(benchmark::State& state) {
  TheStore();
  const int64_t rows = state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    CreateTable("Items");
    state.ResumeTiming();
    for (int64_t i = 0; i < rows; ++i) {
      if (!AddNewRow("Items", NewItem(i))) {
        state.SkipWithError("AddNewRow failed");
        break;
      }
    }
    state.PauseTiming();
    if (GetTableDataByName("Items")->rowCount != rows) state.SkipWithError("rows missing");
    DropItems();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * rows);
  state.counters["nsPerRow"] = benchmark::Counter(
      static_cast<double>(state.iterations() * rows) * 1e-9,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_GenerateID(benchmark::State& state) {
  TheStore();
  const ColumnDefn* column = GetColumnDefnEntry("Items", "ID");
  for (auto _ : state) {
    const int32_t value = GenerateID("Items", column);
    if (value < 0) {
      state.SkipWithError("GenerateID failed");
      break;
    }
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["nsPerValue"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * 1e-9,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert | benchmark::Counter::kAvgThreads);
}

BENCHMARK(BM_AddNewRowsWithGeneratedKeys)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Each value is one of 300 in a batch; the iteration counts cover millions of values, so the
// reservations (one per 300) are in the figures at their share.
BENCHMARK(BM_GenerateID)->Threads(1)->Threads(2)->UseRealTime();

}  // namespace
