// Personalities on SQLite through ODBC: GetDOFromPersonality of one dominant row with 1,000
// constituent rows, beside GetDOFromPersonalityByRowUnit of the same row and a bare ExecuteQuery
// of the personality's SELECT into a result set.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/mempool.h"
#include "store/db/dbprovider.h"
#include "store/persistence/dataobject.h"
#include "store/persistence/dataobjectfetch.h"
#include "store/persistence/personalities.h"
#include "store/persistence/personalitydataobjects.h"
#include "store/persistence/personalityfile.h"

namespace {

constexpr int kConstituentRows = 1000;

std::string FindSQLiteDriver() {
  if (const char* given = getenv("KT_SQLITE_ODBC_DRIVER")) return given;
  const std::string candidates[] = {
      std::string("/usr/lib/") + KT_LIBRARY_ARCH + "/odbc/libsqlite3odbc.so",
      "/usr/lib/odbc/libsqlite3odbc.so", "/usr/lib64/odbc/libsqlite3odbc.so"};
  for (const std::string& path : candidates) {
    if (access(path.c_str(), R_OK) == 0) return path;
  }
  return "libsqlite3odbc.so";
}

void DefineTable(const char* name, const std::vector<std::pair<const char*, uint8_t>>& columns,
                 const char* key, const char* parent) {
  Vector* vector = CreateVector();
  for (const auto& [column, type] : columns) {
    AddElementData(vector, CreateColumnDefn(column, type, nullptr, 0, 0, nullptr, nullptr, 60,
                                            1, nullptr));
  }
  ConstraintDefn* constraints = static_cast<ConstraintDefn*>(calloc(1, sizeof(ConstraintDefn)));
  constraints->primaryKeyColumns = static_cast<char**>(calloc(1, sizeof(char*)));
  constraints->primaryKeyColumns[0] = strdup(key);
  constraints->primaryKeyCount = 1;
  if (parent != nullptr) {
    AddForeignKeyDefn(constraints, CreateForeignKeyDefn("hostId", "hostId", parent, 0, 0));
  }
  AddTableDefn(CreateTableDefn(name, nullptr, vector, constraints));
  AddDataSourceMapEntry(CreateDataSourceMapEntry(name, "bench"));
}

// The store on a private SQLite database: one Host and its 1,000 Tasks, and the personality
// HostTasks read from a file.
struct BenchStore {
  BenchStore() {
    char templ[] = "/tmp/ktpersonabench-XXXXXX";
    const std::string directory = mkdtemp(templ);
    std::ofstream(directory + "/odbcinst.ini")
        << "[SQLite3]\nDriver=" << FindSQLiteDriver() << "\n";
    std::ofstream(directory + "/odbc.ini")
        << "[BenchDsn]\nDriver=SQLite3\nDatabase=" << directory << "/bench.db\n";
    std::ofstream(directory + "/personality.xml")
        << "<P><PersonalityConfiguration personalityname='HostTasks' dominanttableid='Host'>"
           "<ConstituentTable tableindex='1' tableid='Task'/></PersonalityConfiguration></P>";
    setenv("ODBCSYSINI", directory.c_str(), 1);
    setenv("ODBCINI", (directory + "/odbc.ini").c_str(), 1);
    InitializeMemPool();
    InitDBProvider();
    AddDataSource(CreateConnParamsEntry("b", 1, "BenchDsn", nullptr, nullptr, 0, "bench", 0,
                                        nullptr, "ODBC", "SQLITE"));
    InitSQLGenerators();
    SetDSNMapValid(1, 0);
    DefineTable("Host", {{"hostId", VEL_SQL_BIGINT}, {"name", VEL_SQL_VARCHAR}}, "hostId",
                nullptr);
    DefineTable("Task",
                {{"taskId", VEL_SQL_BIGINT}, {"hostId", VEL_SQL_BIGINT},
                 {"label", VEL_SQL_VARCHAR}, {"progress", VEL_SQL_DOUBLE}},
                "taskId", "Host");
    if (!EstablishDBConnections()) {
      fprintf(stderr, "cannot connect to the benchmark database\n");
      exit(1);
    }
    handle = GetDBConnection("bench");
    for (const char* table : {"Host", "Task"}) CreateTableInDB(table, "bench");
    Run("insert into Host values (1, 'host one')");
    Run("insert into Task with recursive c(x) as (select 0 union all select x + 1 from c where "
        "x < 999) select x, 1, 'task ''' || x, x * 0.5 from c");
    InitPersonality();
    if (CreatePersonalityFromXMLFile((directory + "/personality.xml").c_str()) != 1) {
      fprintf(stderr, "cannot read the personality file\n");
      exit(1);
    }
  }
  void Run(const char* sql) {
    if (ExecuteUpdate(handle, sql) != 1) {
      fprintf(stderr, "failed: %s\n", sql);
      exit(1);
    }
  }
  ConnectionHandle* handle = nullptr;
};

BenchStore& Store() {
  static BenchStore* store = new BenchStore();
  return *store;
}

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
    if (result == nullptr || result->rowCount != kConstituentRows) state.SkipWithError("rows");
    FreeResultSet(result);
  }
  state.SetItemsProcessed(state.iterations() * kConstituentRows);
}
BENCHMARK(BM_ExecuteQueryOfThePersonalityJoin)->Unit(benchmark::kMillisecond);

}  // namespace
