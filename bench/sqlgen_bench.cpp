// SQL generation per dialect: the INSERT and the UPDATE of a 20-column row, and a SELECT with five
// columns, two joins and a four-leaf criteria tree. Besides the time, each benchmark counts the
// heap blocks one statement allocates (malloc, calloc, realloc and operator new all end in the
// counting allocator functions below), including the returned text.
// Counter blocks: heap blocks allocated per statement.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/mempool.h"
#include "store/db/sqlgenerators.h"
#include "store/dictionary/dictionarymodel.h"
#include "store/values/datetimevalues.h"
#include "store/values/typecodes.h"
#include "store/values/valueconversion.h"

// Every block the process allocates is counted here; free is the C library's own.
extern "C" {
// These are glibc's own allocation entry points. The replacements below forward to them, so they
// never call themselves.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
}

namespace {
// A running total that is never reset; benchmarks read the difference across a single generator
// call.
uint64_t gv_blocks = 0;
}  // namespace

extern "C" {
// Defining malloc replaces the symbol for the whole program, so allocations by the store and by
// the benchmark library both pass through here. Each call adds one block, whatever its size.
void* malloc(size_t size) {
  ++gv_blocks;
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  ++gv_blocks;
  return __libc_calloc(count, size);
}
// Every call counts as one block, whether it grows, shrinks or moves the buffer. A buffer grown
// three times therefore adds three blocks.
void* realloc(void* block, size_t size) {
  ++gv_blocks;
  return __libc_realloc(block, size);
}
}

namespace {

constexpr int32_t kColumns = 20;
// kTypes and kTexts are parallel arrays: column Ci has type kTypes[i] and text kTexts[i]. The
// empty texts sit at the double, real, datetime, date, time and blob columns (5 to 9 and 16),
// whose values the constructor builds in binary.
const uint8_t kTypes[kColumns] = {
    VEL_SQL_BIGINT,  VEL_SQL_INT,      VEL_SQL_VARCHAR,  VEL_SQL_VARCHAR, VEL_SQL_SMALLINT,
    VEL_SQL_DOUBLE,  VEL_SQL_REAL,     VEL_SQL_DATETIME, VEL_SQL_DATE,    VEL_SQL_TIME,
    VEL_SQL_BOOLEAN, VEL_SQL_VARCHAR,  VEL_SQL_BIGINT,   VEL_SQL_TEXT,    VEL_SQL_UNSIGNED_INT,
    VEL_SQL_DECIMAL, VEL_SQL_BLOB,     VEL_SQL_VARCHAR,  VEL_SQL_TINYINT, VEL_SQL_VARCHAR};
// Several texts carry apostrophes or a backslash, which each generator must carry into its SQL
// text.
const char* const kTexts[kColumns] = {"42",
                                      "-7",
                                      "host-name-0001",
                                      "O'Brien",
                                      "3",
                                      "",
                                      "",
                                      "",
                                      "",
                                      "",
                                      "TRUE",
                                      "WINDOWS",
                                      "9000000000",
                                      "free notes; with \\ and 'quotes'",
                                      "4096",
                                      "-12.5000",
                                      "",
                                      "x",
                                      "5",
                                      "last column"};

// The dictionary table Wide (20 columns, key C0) and the tables of the joins, and one row.
struct Fixture {
  Fixture() {
    InitializeMemPool();
    Vector* columns = CreateVector();
    for (int32_t i = 0; i < kColumns; ++i) {
      const std::string name = "C" + std::to_string(i);
      AddElementData(columns, CreateColumnDefn(name.c_str(), kTypes[i], nullptr, 0, 0, nullptr,
                                               nullptr, 64, 1, nullptr));
    }
    // The constraint block starts zeroed; only the single primary-key column C0 is filled in.
    ConstraintDefn* constraints = static_cast<ConstraintDefn*>(calloc(1, sizeof(ConstraintDefn)));
    constraints->primaryKeyColumns = static_cast<char**>(calloc(1, sizeof(char*)));
    constraints->primaryKeyColumns[0] = strdup("C0");
    constraints->primaryKeyCount = 1;
    AddTableDefn(CreateTableDefn("Wide", nullptr, columns, constraints));

    // Each column gets its own heap buffer; lengths[i] holds the byte count of values[i].
    values = static_cast<void**>(calloc(kColumns, sizeof(void*)));
    lengths = static_cast<int32_t*>(calloc(kColumns, sizeof(int32_t)));
    for (int32_t i = 0; i < kColumns; ++i) {
      const uint8_t type = kTypes[i];
      // Floating columns hold the raw native bytes rather than parsed text. C5 gets the 8 bytes of
      // 0.12345678901 and C6 the 4 bytes of 1e-7f.
      if (type == VEL_SQL_DOUBLE || type == VEL_SQL_REAL) {
        const double number = 0.12345678901;
        const float single = 1e-7f;
        Store(i, type == VEL_SQL_DOUBLE ? static_cast<const void*>(&number) : &single,
              type == VEL_SQL_DOUBLE ? 8 : 4);
      } else if (type == VEL_SQL_DATE || type == VEL_SQL_TIME || type == VEL_SQL_DATETIME) {
        // The date, time and datetime columns all get the same record with both parts flagged
        // present; its first 11 bytes are copied.
        VelDateTime record{};
        record.date = {2024, 2, 29};
        record.time = {23, 5, 9};
        record.hasDate = record.hasTime = 1;
        Store(i, &record, 11);
      } else if (type == VEL_SQL_BLOB) {
        // The seven blob bytes begin with a zero byte, so the length is passed explicitly; strlen
        // would give 0.
        Store(i, "\0\x01\xff\0'\\;", 7);
      } else {
        int32_t length = static_cast<int32_t>(strlen(kTexts[i]));
        // The conversion may rewrite length through the pointer, so the value stored is the one
        // after the call.
        values[i] = ConvertToColumnValueFromString(kTexts[i], &length, type);
        lengths[i] = length;
      }
    }
    row = CreateNewRowObject(values, lengths);
    query = BuildSelect();
  }
  ~Fixture() {
    FreeSelectQuery(query);
    FreeRowObject(row, kColumns);
    FreeAllTableDefns();
    DeInitializeMemPool();
  }
  // Copies length bytes into a zeroed buffer one byte longer, so every stored value is followed by
  // a zero byte.
  void Store(int32_t i, const void* bytes, int32_t length) {
    values[i] = calloc(static_cast<size_t>(length) + 1, 1);
    memcpy(values[i], bytes, static_cast<size_t>(length));
    lengths[i] = length;
  }

  // Five columns of three tables joined twice; (a or b) and (c or d) as criteria.
  static SelectQuery* BuildSelect() {
    // Every column, list, join and criterion below is created from the query's own pool q->pool.
    SelectQuery* q = CreateSelectQuery();
    MemPool* pool = q->pool;
    const char* const names[] = {"DEVICE_ID", "HOST_NAME", "NAME", "STATE", "PROGRESS"};
    const char* const aliases[] = {"d", "d", "s", "p", "p"};
    for (int i = 0; i < 5; ++i) {
      AddSelectColumn(q, CreateQueryColumn(nullptr, aliases[i], names[i], i == 1 ? "H" : nullptr,
                                           0, VEL_SQL_VARCHAR, 0, pool));
    }
    // Each join has a one-column list, SITE_ID for Sites and DEVICE_ID for Deployments. The same
    // list is passed for both sides of its join.
    Vector* site = CreateColumnList(pool);
    AddColumnToList(pool, CreateListColumn(nullptr, nullptr, "SITE_ID", nullptr, 0, 7, 0, pool),
                    site);
    Vector* device = CreateColumnList(pool);
    AddColumnToList(pool, CreateListColumn(nullptr, nullptr, "DEVICE_ID", nullptr, 0, 7, 0, pool),
                    device);
    AddQueryJoin(q, CreateQueryJoin("Devices", "d", "Sites", "s", QUERY_INNER_JOIN, site, site,
                                    pool));
    AddQueryJoin(q, CreateQueryJoin("Devices", "d", "Deployments", "p", QUERY_LEFT_JOIN, device,
                                    device, pool));
    const int32_t ram = 4096;
    const uint8_t yes = 1;
    const std::string linux = "LINUX", name = "O'Brien";
    QueryCriterion* leaves[4] = {
        CreateQueryCriterion(CreateListColumn("Devices", "d", "OS_FAMILY", nullptr, 0,
                                              VEL_SQL_VARCHAR, 0, pool),
                             linux.data(), static_cast<uint32_t>(linux.size()),
                             QUERY_OPERATOR_EQUAL, pool),
        CreateQueryCriterion(CreateListColumn("Devices", "d", "RAM_MB", nullptr, 0, VEL_SQL_INT,
                                              0, pool),
                             &ram, sizeof(ram), QUERY_OPERATOR_GREATER_EQUAL, pool),
        CreateQueryCriterion(CreateListColumn("Sites", "s", "NAME", nullptr, 0, VEL_SQL_VARCHAR,
                                              0, pool),
                             name.data(), static_cast<uint32_t>(name.size()),
                             QUERY_OPERATOR_NOT_EQUAL, pool),
        CreateQueryCriterion(CreateListColumn("Devices", "d", "IS_ACTIVE", nullptr, 0,
                                              VEL_SQL_BOOLEAN, 0, pool),
                             &yes, 1, QUERY_OPERATOR_EQUAL, pool)};
    // The tree is (OS_FAMILY = 'LINUX' or RAM_MB >= 4096) and (NAME <> 'O''Brien' or IS_ACTIVE =
    // 1). That makes four leaves, two ORs and one AND.
    SetQueryCriteria(q, CreateAndCriterion(CreateOrCriterion(leaves[0], leaves[1], pool),
                                           CreateOrCriterion(leaves[2], leaves[3], pool), pool));
    return q;
  }

  void** values = nullptr;
  int32_t* lengths = nullptr;
  RowObject* row = nullptr;
  SelectQuery* query = nullptr;
};

Fixture& TheFixture() {
  // The fixture is allocated on the first call and never deleted, so the table definition, row and
  // query stay in place for the whole run.
  static Fixture* fixture = new Fixture();
  return *fixture;
}

// The first benchmark argument, 0 to 3, indexes this array.
const SQLGenerator* const kGenerators[] = {&gv_firebirdGenerator, &gv_sqliteGenerator,
                                           &gv_mysqlGenerator, &gv_pgsqlGenerator};

enum Statement { kInsert, kUpdate, kSelect };

void BM_Generate(benchmark::State& state) {
  const SQLGenerator& generator = *kGenerators[state.range(0)];
  const Statement statement = static_cast<Statement>(state.range(1));
  Fixture& fixture = TheFixture();
  uint64_t blocks = 0;
  for (auto _ : state) {
    // The snapshot brackets a single generator call, so the difference counts every block it
    // allocates, including the returned text. The free below is not counted.
    const uint64_t before = gv_blocks;
    char* text = statement == kInsert   ? generator.generateInsert("Wide", fixture.row)
                 : statement == kUpdate ? generator.generateUpdate("Wide", fixture.row)
                                        : generator.generateSelect(fixture.query);
    blocks += gv_blocks - before;
    if (text == nullptr) {
      state.SkipWithError("no statement");
      break;
    }
    benchmark::DoNotOptimize(text);
    free(text);
  }
  state.SetLabel(std::string(generator.name) +
                 (statement == kInsert ? " INSERT" : statement == kUpdate ? " UPDATE" : " SELECT"));
  // kAvgIterations divides the total by the iteration count; for example, 24,000 blocks over 1,000
  // iterations reports 24 blocks per statement.
  state.counters["blocks"] = benchmark::Counter(
      static_cast<double>(blocks), benchmark::Counter::kAvgIterations);
}

// The product gives 12 runs, four generators times three statements, each labelled with the
// generator's name and the statement kind.
BENCHMARK(BM_Generate)->ArgsProduct({{0, 1, 2, 3}, {kInsert, kUpdate, kSelect}});

}  // namespace
