// Selecting rows by a criteria from an in-memory table of 1,000,000 rows, beside SQLite's
// in-memory "SELECT count(*) ... WHERE" of the same predicate over the same rows.
//
// Each criteria iteration does what a selection does: create the tree, bind it to the table's
// columns, evaluate it on every row in the table's order, free it. Each SQLite iteration prepares,
// steps and finalizes the statement. The predicate has a text, an integer and a date leaf; the
// rows hold a state out of four, a size from 0 to 999 and a day between 2010 and 2020, so the
// leaves select 1/4, about 1/2 and about 1/2 of the rows. The row walk alone (reading each row's
// value pointers, no comparison) shows what memory costs before any evaluation.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/locklist.h"
#include "store/dictionary/dictionarymodel.h"
#include "store/records/tablerecords.h"
#include "store/tables/criteria.h"
#include "store/values/valueconversion.h"

namespace {

constexpr int kRows = 1000000;
const char* const kStates[] = {"active", "idle", "retired", "new"};

struct Predicate {
  const char* criteria;
  const char* sql;
};

const Predicate kTextFirst = {
    "state = 'active' and size > 500 and seen >= '2015-06-01'",
    "SELECT count(*) FROM hosts WHERE state = 'active' AND size > 500 AND seen >= '2015-06-01'"};
const Predicate kTextLast = {
    "size > 500 and seen >= '2015-06-01' and state = 'active'",
    "SELECT count(*) FROM hosts WHERE size > 500 AND seen >= '2015-06-01' AND state = 'active'"};

struct RowTexts {
  std::string state;
  std::string size;
  std::string seen;
};

// The same million rows in the store's table and in an in-memory SQLite table, built once.
class Fixture {
 public:
  Fixture() {
    std::mt19937 random(20240801);
    std::vector<RowTexts> texts(kRows);
    for (RowTexts& row : texts) {
      row.state = kStates[random() % 4];
      row.size = std::to_string(random() % 1000);
      char day[16];
      std::snprintf(day, sizeof day, "%04d-%02d-%02d", 2010 + static_cast<int>(random() % 11),
                    1 + static_cast<int>(random() % 12), 1 + static_cast<int>(random() % 28));
      row.seen = day;
    }
    BuildStoreTable(texts);
    BuildSqliteTable(texts);
  }
  ~Fixture() {
    FreeTableData(&table_);
    FreeColumnDefns(columns_);
    free(columns_);
    sqlite3_close(database_);
  }
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;

  const TableData& table() const { return table_; }
  Vector* columns() const { return columns_; }
  sqlite3* database() const { return database_; }

 private:
  void BuildStoreTable(const std::vector<RowTexts>& texts) {
    const uint8_t types[] = {VEL_SQL_VARCHAR, VEL_SQL_INT, VEL_SQL_DATE};
    const char* const names[] = {"state", "size", "seen"};
    columns_ = CreateVector();
    for (int i = 0; i < 3; ++i) {
      AddElementData(columns_, CreateColumnDefn(names[i], types[i], nullptr, 0, 0, nullptr, nullptr,
                                                0, 1, nullptr));
    }
    table_.name = strdup("hosts");
    table_.kind = TABLE_DATA_TABLE;
    table_.columnCount = 3;
    for (const RowTexts& row : texts) {
      void** values = static_cast<void**>(calloc(3, sizeof(void*)));
      int32_t* lengths = static_cast<int32_t*>(calloc(3, sizeof(int32_t)));
      const std::string* fields[] = {&row.state, &row.size, &row.seen};
      for (int i = 0; i < 3; ++i) {
        lengths[i] = static_cast<int32_t>(fields[i]->size());
        values[i] = ConvertToColumnValueFromString(fields[i]->c_str(), &lengths[i], types[i]);
      }
      AppendRowObject(&table_, CreateNewRowObject(values, lengths));
      ++table_.rowCount;
    }
  }

  void BuildSqliteTable(const std::vector<RowTexts>& texts) {
    sqlite3_open(":memory:", &database_);
    sqlite3_exec(database_, "CREATE TABLE hosts(state TEXT, size INTEGER, seen TEXT)", nullptr,
                 nullptr, nullptr);
    sqlite3_exec(database_, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(database_, "INSERT INTO hosts VALUES (?, ?, ?)", -1, &insert, nullptr);
    for (const RowTexts& row : texts) {
      sqlite3_bind_text(insert, 1, row.state.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(insert, 2, std::atoi(row.size.c_str()));
      sqlite3_bind_text(insert, 3, row.seen.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(database_, "COMMIT", nullptr, nullptr, nullptr);
  }

  TableData table_ = {};
  Vector* columns_ = nullptr;
  sqlite3* database_ = nullptr;
};

const Fixture& TheFixture() {
  static const Fixture fixture;
  return fixture;
}

// One selection as the store runs it: create, bind, evaluate every row, free.
int64_t CountByCriteria(const Fixture& fixture, const char* criteria) {
  LockListGuard lock(&gv_tableStoreLock);
  CriteriaNode* tree = CreateCriteriaTree(criteria);
  if (tree == nullptr) return -1;
  BindCriteriaColumns(fixture.columns(), tree);
  int64_t count = 0;
  for (const RowObject* row = fixture.table().firstRow; row != nullptr; row = row->next) {
    count += EvaluateCriteria(row, tree) ? 1 : 0;
  }
  FreeCriteriaTree(tree);
  return count;
}

int64_t CountBySqlite(const Fixture& fixture, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(fixture.database(), sql, -1, &statement, nullptr) != SQLITE_OK) return -1;
  int64_t count = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
  sqlite3_finalize(statement);
  return count;
}

void RunCriteria(benchmark::State& state, const Predicate& predicate) {
  const Fixture& fixture = TheFixture();
  int64_t expected = CountBySqlite(fixture, predicate.sql);
  int64_t count = 0;
  for (auto _ : state) {
    count = CountByCriteria(fixture, predicate.criteria);
    benchmark::DoNotOptimize(count);
  }
  if (count != expected) state.SkipWithError("the criteria and SQLite select different rows");
  state.counters["selected"] = static_cast<double>(count);
  state.SetItemsProcessed(state.iterations() * kRows);
}

void RunSqlite(benchmark::State& state, const Predicate& predicate) {
  const Fixture& fixture = TheFixture();
  int64_t count = 0;
  for (auto _ : state) {
    count = CountBySqlite(fixture, predicate.sql);
    benchmark::DoNotOptimize(count);
  }
  state.counters["selected"] = static_cast<double>(count);
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_CriteriaTextFirst(benchmark::State& state) { RunCriteria(state, kTextFirst); }
void BM_SqliteTextFirst(benchmark::State& state) { RunSqlite(state, kTextFirst); }
void BM_CriteriaTextLast(benchmark::State& state) { RunCriteria(state, kTextLast); }
void BM_SqliteTextLast(benchmark::State& state) { RunSqlite(state, kTextLast); }

// Reads each row's three value pointers and the first byte behind each, no comparison: the cost
// of walking the row list alone.
void BM_RowWalkOnly(benchmark::State& state) {
  const Fixture& fixture = TheFixture();
  for (auto _ : state) {
    unsigned sum = 0;
    for (const RowObject* row = fixture.table().firstRow; row != nullptr; row = row->next) {
      for (int i = 0; i < 3; ++i)
        sum += *static_cast<const unsigned char*>(row->values[i]) + row->lengths[i];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

}  // namespace

BENCHMARK(BM_CriteriaTextFirst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteTextFirst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CriteriaTextLast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteTextLast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowWalkOnly)->Unit(benchmark::kMillisecond);
