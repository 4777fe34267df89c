// Result data over a registered in-memory table of 1,000,000 rows: sorting a result by an integer
// and by a text column at two sizes (to show the n log n growth), and SelectRows with a criteria
// beside SQLite's in-memory SELECT of the same rows.
//
// The table "hosts" has a state out of four (VARCHAR), a size (INT, random over the whole 32-bit
// range) and a name of twelve random letters (VARCHAR). A sort iteration builds a result of the
// first n rows outside the timing and times SortResultSet alone. A selection iteration times
// SelectRows (parse, bind, evaluate every row, build the result of references) and its release;
// the SQLite iteration prepares the same predicate, steps through every selected row reading its
// rowid, and finalizes. Both select the same rows; the benchmark checks the counts.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "store/dictionary/dictionarymodel.h"
#include "store/tables/notifications.h"
#include "store/tables/resultdata.h"
#include "store/tables/resultdatasort.h"
#include "store/tables/tabledata.h"
#include "store/values/valueconversion.h"

namespace {

constexpr int kRows = 1000000;
const char* const kStates[] = {"active", "idle", "retired", "new"};
const char kTable[] = "hosts";

const char kCriteria[] = "state = 'active' and size > 0";
const char kSql[] = "SELECT rowid FROM hosts WHERE state = 'active' AND size > 0";

struct RowTexts {
  std::string state;
  std::string size;
  std::string name;
};

// The same rows in the store's registry and in an in-memory SQLite table, built once.
class Fixture {
 public:
  Fixture() {
    std::mt19937 random(20240506);
    std::vector<RowTexts> texts(kRows);
    for (RowTexts& row : texts) {
      row.state = kStates[random() % 4];
      row.size = std::to_string(static_cast<int32_t>(random()));
      for (int i = 0; i < 12; ++i) row.name += static_cast<char>('a' + random() % 26);
    }
    BuildStoreTable(texts);
    BuildSqliteTable(texts);
  }
  ~Fixture() {
    ResetTableDataVectForTesting();
    DeInitNotification();
    FreeAllTableDefns();
    sqlite3_close(database_);
  }
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;

  sqlite3* database() const { return database_; }

 private:
  void BuildStoreTable(const std::vector<RowTexts>& texts) {
    InitTableDataVect();
    InitNotification();
    const uint8_t types[] = {VEL_SQL_VARCHAR, VEL_SQL_INT, VEL_SQL_VARCHAR};
    const char* const names[] = {"state", "size", "name"};
    Vector* columns = CreateVector();
    for (int i = 0; i < 3; ++i) {
      AddElementData(columns, CreateColumnDefn(names[i], types[i], nullptr, 0, 0, nullptr, nullptr,
                                               0, 1, nullptr));
    }
    ConstraintDefn* constraints = static_cast<ConstraintDefn*>(calloc(1, sizeof(ConstraintDefn)));
    AddTableDefn(CreateTableDefn(kTable, nullptr, columns, constraints));
    CreateTable(kTable);
    for (const RowTexts& row : texts) {
      void** values = static_cast<void**>(calloc(3, sizeof(void*)));
      int32_t* lengths = static_cast<int32_t*>(calloc(3, sizeof(int32_t)));
      const std::string* fields[] = {&row.state, &row.size, &row.name};
      for (int i = 0; i < 3; ++i) {
        lengths[i] = static_cast<int32_t>(fields[i]->size());
        values[i] = ConvertToColumnValueFromString(fields[i]->c_str(), &lengths[i], types[i]);
      }
      RowObject* object = CreateNewRowObject(values, lengths);
      object->flags = ROW_IN_DATABASE;
      AddNewRow(kTable, object);
    }
  }

  void BuildSqliteTable(const std::vector<RowTexts>& texts) {
    sqlite3_open(":memory:", &database_);
    sqlite3_exec(database_, "CREATE TABLE hosts(state TEXT, size INTEGER, name TEXT)", nullptr,
                 nullptr, nullptr);
    sqlite3_exec(database_, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(database_, "INSERT INTO hosts VALUES (?, ?, ?)", -1, &insert, nullptr);
    for (const RowTexts& row : texts) {
      sqlite3_bind_text(insert, 1, row.state.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(insert, 2, std::atoi(row.size.c_str()));
      sqlite3_bind_text(insert, 3, row.name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(database_, "COMMIT", nullptr, nullptr, nullptr);
  }

  sqlite3* database_ = nullptr;
};

const Fixture& TheFixture() {
  static const Fixture fixture;
  return fixture;
}

// A result of the table's first n rows in table order.
ResultData* FirstRows(int64_t n) {
  const TableData* table = GetTableDataByName(kTable);
  ResultData* result = CreateResultData(0, table->columnCount, table);
  RowObject* row = table->firstRow;
  for (int64_t i = 0; i < n && row != nullptr; ++i, row = row->next) {
    AddRowToResultData(row, result);
  }
  return result;
}

void SortBy(benchmark::State& state, const char* column) {
  TheFixture();
  const int64_t n = state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    ResultData* result = FirstRows(n);
    state.ResumeTiming();
    const bool sorted = SortResultSet(result, column, SORT_ASCENDING);
    state.PauseTiming();
    if (!sorted) state.SkipWithError("SortResultSet refused the result");
    FreeResultData(result);
    state.ResumeTiming();
  }
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_SortResultSetByInt(benchmark::State& state) { SortBy(state, "size"); }
void BM_SortResultSetByText(benchmark::State& state) { SortBy(state, "name"); }

int64_t CountBySqlite(const Fixture& fixture) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(fixture.database(), kSql, -1, &statement, nullptr) != SQLITE_OK) {
    return -1;
  }
  int64_t count = 0;
  int64_t sum = 0;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    sum += sqlite3_column_int64(statement, 0);
    ++count;
  }
  benchmark::DoNotOptimize(sum);
  sqlite3_finalize(statement);
  return count;
}

void BM_SelectRowsByCriteria(benchmark::State& state) {
  const Fixture& fixture = TheFixture();
  const int64_t expected = CountBySqlite(fixture);
  int64_t count = 0;
  for (auto _ : state) {
    ResultData* result = SelectRows(kTable, kCriteria);
    count = result != nullptr ? result->rowCount : -1;
    FreeResultData(result);
  }
  if (count != expected) state.SkipWithError("SelectRows and SQLite select different rows");
  state.counters["selected"] = static_cast<double>(count);
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_SqliteSelect(benchmark::State& state) {
  const Fixture& fixture = TheFixture();
  int64_t count = 0;
  for (auto _ : state) count = CountBySqlite(fixture);
  state.counters["selected"] = static_cast<double>(count);
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_SelectRowsAll(benchmark::State& state) {
  TheFixture();
  for (auto _ : state) {
    ResultData* result = SelectRows(kTable, nullptr);
    benchmark::DoNotOptimize(result->rowCount);
    FreeResultData(result);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

}  // namespace

BENCHMARK(BM_SortResultSetByInt)
    ->Arg(kRows / 8)
    ->Arg(kRows)
    ->Complexity(benchmark::oNLogN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortResultSetByText)
    ->Arg(kRows / 8)
    ->Arg(kRows)
    ->Complexity(benchmark::oNLogN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectRowsByCriteria)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteSelect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectRowsAll)->Unit(benchmark::kMillisecond);
