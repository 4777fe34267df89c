// Query speed through the store: ExecuteQuery into a DBResultSet, beside a bare unixODBC loop that
// binds and fetches the same rows of five columns from the same SQLite database and discards them.
// Counters: rows per second, and the heap bytes a result set holds while it exists.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/sqlitebenchstore.h"
#include "store/db/dbprovider.h"
#include "store/db/odbcinternal.h"

namespace {

constexpr int kRowCount = 100000;

// A private ODBC configuration and a database of kRowCount rows, made once per process.
struct BenchDatabase {
  benchstore::SqliteDataSource source{"BenchDsn", "bench.db"};
  ConnectionHandle* handle = nullptr;

  BenchDatabase() {
    InitDBProvider();
    ConnParamsEntry* entry = CreateConnParamsEntry("b", 1, "BenchDsn", nullptr, nullptr, 0, "bench",
                                                   0, nullptr, "ODBC", "SQLITE");
    handle = OpenDBConnection(entry);
    FreeConnParamsEntry(entry);
    if (handle == nullptr) {
      fprintf(stderr, "cannot connect to the benchmark database\n");
      exit(1);
    }
    ExecuteUpdate(handle,
                  "create table items (id integer, name varchar(40), amount double, "
                  "qty integer, note varchar(60))");
    BeginTransaction(handle);
    for (int i = 0; i < kRowCount; ++i) {
      char sql[256];
      snprintf(sql, sizeof(sql),
               "insert into items values (%d, 'item number %d', %d.25, %d, 'a note of row %d')",
               i, i, i % 1000, i % 97, i);
      ExecuteUpdate(handle, sql);
    }
    CommitTransaction(handle);
  }
};

BenchDatabase& Database() {
  static BenchDatabase database;
  return database;
}

std::string QueryFor(int64_t rows) {
  return "select id, name, amount, qty, note from items limit " + std::to_string(rows);
}

void BM_ExecuteQueryIntoResultSet(benchmark::State& state) {
  BenchDatabase& database = Database();
  const std::string sql = QueryFor(state.range(0));
  size_t heldBytes = 0;
  for (auto _ : state) {
    const size_t before = mallinfo2().uordblks;
    DBResultSet* set = ExecuteQuery(database.handle, sql.c_str());
    if (set == nullptr || set->rowCount != state.range(0)) {
      state.SkipWithError("query failed");
      break;
    }
    heldBytes = mallinfo2().uordblks - before;
    benchmark::DoNotOptimize(set);
    FreeResultSet(set);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["resultSetBytes"] = static_cast<double>(heldBytes);
  state.counters["bytesPerRow"] = static_cast<double>(heldBytes) / state.range(0);
}

void BM_BareODBCBindAndFetch(benchmark::State& state) {
  BenchDatabase& database = Database();
  SQLHDBC connection = static_cast<ODBCConnection*>(database.handle->driverConnection)->connection;
  const std::string sql = QueryFor(state.range(0));
  // The same buffer sizes the provider binds: the reported column size, at least 64, plus one.
  char id[65], name[65], amount[65], qty[65], note[65];
  SQLLEN indicators[5];
  for (auto _ : state) {
    SQLHSTMT statement = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, connection, &statement);
    SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
    char* buffers[] = {id, name, amount, qty, note};
    for (SQLUSMALLINT column = 0; column < 5; ++column) {
      SQLBindCol(statement, column + 1, SQL_C_CHAR, buffers[column], 65, &indicators[column]);
    }
    int64_t rows = 0;
    while (SQL_SUCCEEDED(SQLFetch(statement))) ++rows;
    benchmark::DoNotOptimize(rows);
    SQLFreeStmt(statement, SQL_CLOSE);
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    if (rows != state.range(0)) {
      state.SkipWithError("fetch failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_BareODBCBindAndFetch)->Arg(10000)->Arg(kRowCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExecuteQueryIntoResultSet)->Arg(10000)->Arg(kRowCount)->Unit(benchmark::kMillisecond);

}  // namespace
