// Personalities on SQLite through ODBC: GetDOFromPersonality of one dominant row with 1,000
// constituent rows, beside GetDOFromPersonalityByRowUnit of the same row and a bare ExecuteQuery
// of the personality's SELECT into a result set.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/sqlitebenchstore.h"
#include "common/mempool.h"
#include "store/db/dbprovider.h"
#include "store/persistence/dataobject.h"
#include "store/persistence/dataobjectfetch.h"
#include "store/persistence/personalities.h"
#include "store/persistence/personalitydataobjects.h"
#include "store/persistence/personalityfile.h"

namespace {

using benchstore::DefineTable;

constexpr int kConstituentRows = 1000;

// The store on a private SQLite database: one Host and its 1,000 Tasks, and the personality
// HostTasks read from a file.
struct BenchStore {
  benchstore::SqliteDataSource source{"BenchDsn", "bench.db"};

  BenchStore() {
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before CreatePersonalityFromXMLFile reads it. It names Host as the dominant table
    // and Task as its one constituent table.
    std::ofstream(source.file("personality.xml"))
        << "<P><PersonalityConfiguration personalityname='HostTasks' dominanttableid='Host'>"
           "<ConstituentTable tableindex='1' tableid='Task'/></PersonalityConfiguration></P>";
    InitializeMemPool();
    InitDBProvider();
    // The connection entry is registered under the name "bench", the same name DefineTable,
    // CreateTableInDB and GetDBConnection use below.
    AddDataSource(CreateConnParamsEntry("b", 1, "BenchDsn", nullptr, nullptr, 0, "bench", 0,
                                        nullptr, "ODBC", "SQLITE"));
    InitSQLGenerators();
    SetDSNMapValid(1, 0);
    DefineTable("Host", {{"hostId", VEL_SQL_BIGINT}, {"name", VEL_SQL_VARCHAR}}, "hostId",
                "bench");
    // Task names Host and hostId after its key, matching the Host.hostId = Task.hostId join that
    // the last benchmark runs by hand.
    DefineTable("Task",
                {{"taskId", VEL_SQL_BIGINT}, {"hostId", VEL_SQL_BIGINT},
                 {"label", VEL_SQL_VARCHAR}, {"progress", VEL_SQL_DOUBLE}},
                "taskId", "bench", "Host", "hostId");
    // Any setup failure ends the process instead of producing timings over a store that is not
    // there.
    if (!EstablishDBConnections()) {
      fprintf(stderr, "cannot connect to the benchmark database\n");
      exit(1);
    }
    // handle is set here, so Run must not be called before this line.
    handle = GetDBConnection("bench");
    for (const char* table : {"Host", "Task"}) CreateTableInDB(table, "bench");
    Run("insert into Host values (1, 'host one')");
    // The recursive CTE counts x from 0 to 999, giving 1,000 Task rows all under host 1. The
    // doubled quote puts an apostrophe in each label; for x = 7 the row is (7, 1, task '7, 3.5).
    Run("insert into Task with recursive c(x) as (select 0 union all select x + 1 from c where "
        "x < 999) select x, 1, 'task ''' || x, x * 0.5 from c");
    InitPersonality();
    // The file reader reports success as 1; any other result stops the benchmark.
    if (CreatePersonalityFromXMLFile(source.file("personality.xml").c_str()) != 1) {
      fprintf(stderr, "cannot read the personality file\n");
      exit(1);
    }
  }
  // A statement whose ExecuteUpdate result is not 1 prints its SQL and exits.
  void Run(const char* sql) {
    if (ExecuteUpdate(handle, sql) != 1) {
      fprintf(stderr, "failed: %s\n", sql);
      exit(1);
    }
  }
  ConnectionHandle* handle = nullptr;
};

// The function-local static builds the database and personality once, on the first call, so each
// benchmark calls Store() before its timed loop.
BenchStore& Store() {
  static BenchStore store;
  return store;
}

// Walks the table's linked list of row units. A missing collection counts as 0, so an empty fetch
// shows up as a count mismatch.
int CountUnits(DataObject* object, const char* table) {
  RowCollection* collection = GetRowCollection(table, object);
  int count = 0;
  for (RowUnit* unit = collection != nullptr ? collection->firstRowUnit : nullptr;
       unit != nullptr; unit = unit->next) {
    ++count;
  }
  return count;
}

void BM_GetDOFromPersonality(benchmark::State& state) {
  Store();
  for (auto _ : state) {
    // Each iteration fetches the one host and all 1,000 of its tasks; items processed counts task
    // rows, so the rate reads as constituent rows per second.
    DataObject* object = GetDOFromPersonality("HostTasks");
    if (object == nullptr || CountUnits(object, "Task") != kConstituentRows) {
      state.SkipWithError("rows");
    }
    FreeDataObject(object);
  }
  state.SetItemsProcessed(state.iterations() * kConstituentRows);
}
BENCHMARK(BM_GetDOFromPersonality)->Unit(benchmark::kMillisecond);

void BM_GetDOFromPersonalityByRowUnit(benchmark::State& state) {
  Store();
  // The dominant row is taken once, outside the timing, from a full fetch. hosts is freed only
  // after the loop because host is taken from it.
  DataObject* hosts = GetDOFromPersonality("HostTasks");
  RowUnit* host = GetFirstRowUnit("Host", hosts);
  for (auto _ : state) {
    DataObject* object = GetDOFromPersonalityByRowUnit("HostTasks", host);
    if (object == nullptr || CountUnits(object, "Task") != kConstituentRows) {
      state.SkipWithError("rows");
    }
    FreeDataObject(object);
  }
  FreeDataObject(hosts);
  state.SetItemsProcessed(state.iterations() * kConstituentRows);
}
BENCHMARK(BM_GetDOFromPersonalityByRowUnit)->Unit(benchmark::kMillisecond);

// The same join as the personality's SELECT, into a bare result set.
void BM_ExecuteQueryOfThePersonalityJoin(benchmark::State& state) {
  BenchStore& store = Store();
  const char* sql = "select * from Host left join Task on Host.hostId = Task.hostId";
  for (auto _ : state) {
    DBResultSet* result = ExecuteQuery(store.handle, sql);
    // A left join of the one host with its 1,000 tasks yields 1,000 rows, the same count the
    // personality benchmarks check.
    if (result == nullptr || result->rowCount != kConstituentRows) state.SkipWithError("rows");
    FreeResultSet(result);
  }
  state.SetItemsProcessed(state.iterations() * kConstituentRows);
}
BENCHMARK(BM_ExecuteQueryOfThePersonalityJoin)->Unit(benchmark::kMillisecond);

}  // namespace
