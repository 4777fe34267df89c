// Table load and save through the store beside a bare unixODBC loop and beside SOCI, all on one
// SQLite database through its ODBC driver, so that the driver under every figure is the same.
//
// The table has five typical columns: ID BIGINT (the primary key), QTY INT, NAME VARCHAR(40),
// CREATED DATETIME (held by SQLite as text) and PRICE DOUBLE.
//
// Loading: LoadTable of 100,000 rows (converted into RowObjects and kept in the registry; the
// unload after each iteration is not timed) beside two bare loops over "select * from Items" on
// the store's own ODBC connection that keep nothing: one binding every column as SQL_C_CHAR (the
// binding the store's provider uses), one reading every column with SQLGetData into its native C
// type. SOCI selects the same rows into a rowset<row> over its ODBC back end and copies each row
// into a std::vector of structs (what a C++ user keeping the table in memory would do).
//
// Saving: SaveTable of 10,000 new rows (each INSERT in its own automatic commit, the connection's
// standing mode: SaveTable opens no transaction) beside a bare loop that runs SQLExecDirect of the
// very same INSERT texts (written beforehand by the store's dialect) on one statement handle, and
// beside SOCI inserting the same values with one prepared statement, also in automatic commit.
// Making the in-memory rows, emptying the database table and unloading are not timed.
//
// Rates are per CPU second of the benchmark thread (every call here is synchronous, so on a quiet
// machine wall and CPU time agree; on a shared one the CPU figure is the steadier).
//
// The data source runs with SyncPragma=OFF: with 10,000 commits the disk's flush time would
// otherwise hide every difference between the clients.
#include <benchmark/benchmark.h>
// Debian's SOCI is configured with Boost, but libsoci-dev does not pull in Boost's headers. Only
// inline templates for Boost types hang on these two settings (the compiled library does not), and
// this program binds plain types, so they are switched off before the rest of SOCI is read.
#include <soci/soci-config.h>
#undef SOCI_HAVE_BOOST
#undef SOCI_HAVE_BOOST_DATE_TIME
#include <soci/odbc/soci-odbc.h>
#include <soci/soci.h>
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "store/db/connectionpool.h"
#include "bench/sqlitebenchstore.h"
#include "store/db/connparams.h"
#include "store/db/dbstatements.h"
#include "store/db/dialectregistry.h"
#include "store/db/odbcinternal.h"
#include "store/db/providerregistry.h"
#include "store/dictionary/dictionarymodel.h"
#include "store/persistence/tableload.h"
#include "store/persistence/tablesave.h"
#include "store/tables/notifications.h"
#include "store/tables/tabledata.h"
#include "store/values/valueconversion.h"

namespace {

constexpr int kLoadRows = 100000;
constexpr int kSaveRows = 10000;
constexpr int kColumns = 5;
const char kDsn[] = "PersistDsn";
const char kConnection[] = "persist";
const char kLoadTable[] = "Items";
const char kSaveTable[] = "NewItems";
const char kSelectAll[] = "select * from Items";

const uint8_t kTypes[kColumns] = {VEL_SQL_BIGINT, VEL_SQL_INT, VEL_SQL_VARCHAR, VEL_SQL_DATETIME,
                                  VEL_SQL_DOUBLE};
const char* const kNames[kColumns] = {"ID", "QTY", "NAME", "CREATED", "PRICE"};

// One row's values as texts, the same for every client.
struct ItemTexts {
  std::string id, qty, name, created, price;
};

ItemTexts ItemNumber(int i) {
  char created[32];
  snprintf(created, sizeof(created), "2024-%02d-%02d %02d:%02d:%02d", 1 + i % 12, 1 + i % 28,
           i % 24, i % 60, (i / 60) % 60);
  return {std::to_string(i + 1), std::to_string(i % 1000), "item number " + std::to_string(i),
          created, std::to_string(i % 5000) + ".25"};
}

// What a SOCI user would keep of a row.
struct Item {
  long long id;
  int qty;
  std::string name;
  std::string created;
  double price;
};

[[noreturn]] void Fail(const char* what) {
  fprintf(stderr, "tablepersistence_bench: %s\n", what);
  exit(1);
}

TableDefn* ItemsDefinition(const char* name) {
  Vector* columns = CreateVector();
  for (int i = 0; i < kColumns; ++i) {
    const int32_t maxSize = kTypes[i] == VEL_SQL_VARCHAR ? 40 : 0;
    AddElementData(columns, CreateColumnDefn(kNames[i], kTypes[i], nullptr, 0, i == 0, nullptr,
                                             nullptr, maxSize, i != 0, nullptr));
  }
  ConstraintDefn* constraints = static_cast<ConstraintDefn*>(calloc(1, sizeof(ConstraintDefn)));
  constraints->primaryKeyColumns = static_cast<char**>(calloc(1, sizeof(char*)));
  constraints->primaryKeyColumns[0] = strdup("ID");
  constraints->primaryKeyCount = 1;
  return CreateTableDefn(name, nullptr, columns, constraints);
}

// A private ODBC configuration, the dictionary tables Items and NewItems mapped to one pooled
// connection, and kLoadRows rows in Items; made once per process, its directory removed at exit.
struct Store {
  benchstore::SqliteDataSource source{kDsn, "persist.db", "SyncPragma=OFF\n"};

  Store() {
    InitDBProvider();
    InitSQLGenerators();
    AddDataSource(CreateConnParamsEntry("b", 1, kDsn, nullptr, nullptr, 0, kConnection, 0,
                                        nullptr, "ODBC", "SQLITE"));
    AddDataSourceMapEntry(CreateDataSourceMapEntry(kLoadTable, kConnection));
    AddDataSourceMapEntry(CreateDataSourceMapEntry(kSaveTable, kConnection));
    SetDSNMapValid(1, 0);
    if (!EstablishDBConnections()) Fail("cannot connect to the benchmark database");
    AddTableDefn(ItemsDefinition(kLoadTable));
    AddTableDefn(ItemsDefinition(kSaveTable));
    if (!CreateTableInDB(kLoadTable, kConnection) || !CreateTableInDB(kSaveTable, kConnection)) {
      Fail("cannot create the tables");
    }
    InitTableDataVect();
    InitNotification();
    FillItems();
  }

  ~Store() { CloseAllDBConnections(); }

  ConnectionHandle* Connection() {
    ConnectionHandle* handle = GetDBConnection(kConnection);
    ReleaseDBConnection(kConnection);
    return handle;
  }

  SQLHDBC OdbcConnection() {
    return static_cast<ODBCConnection*>(Connection()->driverConnection)->connection;
  }

 private:
  void FillItems() {
    ConnectionHandle* handle = Connection();
    BeginTransaction(handle);
    for (int i = 0; i < kLoadRows; ++i) {
      const ItemTexts row = ItemNumber(i);
      const std::string sql = "insert into Items (ID, QTY, NAME, CREATED, PRICE) values (" +
                              row.id + ", " + row.qty + ", '" + row.name + "', '" + row.created +
                              "', " + row.price + ")";
      if (ExecuteUpdate(handle, sql.c_str()) != 1) Fail("cannot fill Items");
    }
    if (CommitTransaction(handle) != 1) Fail("cannot commit Items");
  }
};

Store& TheStore() {
  static Store store;
  return store;
}

soci::session& SociSession() {
  TheStore();
  static soci::session session(*soci::factory_odbc(), std::string("DSN=") + kDsn);
  return session;
}

// ---- Loading ----------------------------------------------------------------------------------

void BM_LoadTable(benchmark::State& state) {
  TheStore();
  for (auto _ : state) {
    if (!LoadTable(kLoadTable)) {
      state.SkipWithError("LoadTable failed");
      break;
    }
    state.PauseTiming();
    const TableData* table = GetTableDataByName(kLoadTable);
    const bool complete = table != nullptr && table->rowCount == kLoadRows;
    UnLoadTable(kLoadTable);
    state.ResumeTiming();
    if (!complete) {
      state.SkipWithError("LoadTable missed rows");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kLoadRows);
}

SQLHSTMT ExecuteSelectAll(SQLHDBC connection) {
  SQLHSTMT statement = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, connection, &statement);
  SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(kSelectAll)), SQL_NTS);
  return statement;
}

void CloseStatement(SQLHSTMT statement) {
  SQLFreeStmt(statement, SQL_CLOSE);
  SQLFreeHandle(SQL_HANDLE_STMT, statement);
}

// The timed work of each client is a function of its own (never inlined), so that an instruction
// count (valgrind --tool=callgrind --toggle-collect=<name>) covers exactly that work.
#define KT_MEASURED __attribute__((noinline))

// Every column bound as SQL_C_CHAR into buffers of 65 bytes: the provider's own binding. Answers
// the number of rows fetched.
KT_MEASURED int64_t FetchAllBoundText(SQLHDBC connection) {
  char buffers[kColumns][65];
  SQLLEN indicators[kColumns];
  SQLHSTMT statement = ExecuteSelectAll(connection);
  for (SQLUSMALLINT column = 0; column < kColumns; ++column) {
    SQLBindCol(statement, column + 1, SQL_C_CHAR, buffers[column], sizeof(buffers[column]),
               &indicators[column]);
  }
  int64_t rows = 0;
  while (SQL_SUCCEEDED(SQLFetch(statement))) ++rows;
  CloseStatement(statement);
  return rows;
}

// Every column read with SQLGetData into its native C type (texts into 64-byte buffers).
KT_MEASURED int64_t FetchAllGetData(SQLHDBC connection) {
  SQLHSTMT statement = ExecuteSelectAll(connection);
  int64_t rows = 0;
  int64_t sum = 0;
  while (SQL_SUCCEEDED(SQLFetch(statement))) {
    SQLBIGINT id = 0;
    SQLINTEGER qty = 0;
    char name[64];
    char created[64];
    double price = 0;
    SQLLEN indicator = 0;
    SQLGetData(statement, 1, SQL_C_SBIGINT, &id, 0, &indicator);
    SQLGetData(statement, 2, SQL_C_SLONG, &qty, 0, &indicator);
    SQLGetData(statement, 3, SQL_C_CHAR, name, sizeof(name), &indicator);
    SQLGetData(statement, 4, SQL_C_CHAR, created, sizeof(created), &indicator);
    SQLGetData(statement, 5, SQL_C_DOUBLE, &price, 0, &indicator);
    sum += id + qty + name[0] + created[0] + static_cast<int64_t>(price);
    ++rows;
  }
  benchmark::DoNotOptimize(sum);
  CloseStatement(statement);
  return rows;
}

// SOCI's row-by-row form: a rowset<row>, each row copied into a struct.
KT_MEASURED std::vector<Item> SelectIntoRowset(soci::session& session) {
  std::vector<Item> items;
  soci::rowset<soci::row> rows = (session.prepare << kSelectAll);
  for (const soci::row& row : rows) {
    items.push_back(Item{row.get<long long>(0), row.get<int>(1), row.get<std::string>(2),
                         row.get<std::string>(3), row.get<double>(4)});
  }
  return items;
}

// SOCI's bulk form: the same rows fetched 1,000 at a time into vectors, then kept as structs.
KT_MEASURED std::vector<Item> SelectIntoVectors(soci::session& session) {
  constexpr size_t kBatch = 1000;
  std::vector<Item> items;
  std::vector<long long> ids(kBatch);
  std::vector<int> qtys(kBatch);
  std::vector<std::string> names(kBatch);
  std::vector<std::string> createds(kBatch);
  std::vector<double> prices(kBatch);
  soci::statement select = (session.prepare << kSelectAll, soci::into(ids), soci::into(qtys),
                            soci::into(names), soci::into(createds), soci::into(prices));
  select.execute();
  while (select.fetch()) {
    for (size_t i = 0; i < ids.size(); ++i) {
      items.push_back(Item{ids[i], qtys[i], names[i], createds[i], prices[i]});
    }
    // A fetch shrinks the vectors to the rows it delivered; the next one needs room again.
    ids.resize(kBatch);
    qtys.resize(kBatch);
    names.resize(kBatch);
    createds.resize(kBatch);
    prices.resize(kBatch);
  }
  return items;
}

void BareFetch(benchmark::State& state, int64_t (*fetch)(SQLHDBC)) {
  SQLHDBC connection = TheStore().OdbcConnection();
  for (auto _ : state) {
    const int64_t rows = fetch(connection);
    if (rows != kLoadRows) {
      state.SkipWithError("fetch failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kLoadRows);
}

void BM_BareODBCBoundText(benchmark::State& state) { BareFetch(state, FetchAllBoundText); }
void BM_BareODBCGetData(benchmark::State& state) { BareFetch(state, FetchAllGetData); }

void SociSelect(benchmark::State& state, std::vector<Item> (*select)(soci::session&)) {
  soci::session& session = SociSession();
  for (auto _ : state) {
    std::vector<Item> items;
    try {
      items = select(session);
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      break;
    }
    if (items.size() != static_cast<size_t>(kLoadRows)) {
      state.SkipWithError("SOCI missed rows");
      break;
    }
    benchmark::DoNotOptimize(items.data());
  }
  state.SetItemsProcessed(state.iterations() * kLoadRows);
}

void BM_SociRowset(benchmark::State& state) { SociSelect(state, SelectIntoRowset); }
void BM_SociBulkVectors(benchmark::State& state) { SociSelect(state, SelectIntoVectors); }

// ---- Saving -----------------------------------------------------------------------------------

RowObject* NewItemRow(const ItemTexts& texts) {
  void** values = static_cast<void**>(calloc(kColumns, sizeof(void*)));
  int32_t* lengths = static_cast<int32_t*>(calloc(kColumns, sizeof(int32_t)));
  const std::string* fields[kColumns] = {&texts.id, &texts.qty, &texts.name, &texts.created,
                                         &texts.price};
  for (int i = 0; i < kColumns; ++i) {
    lengths[i] = static_cast<int32_t>(fields[i]->size());
    values[i] = ConvertToColumnValueFromString(fields[i]->c_str(), &lengths[i], kTypes[i]);
    if (values[i] == nullptr) Fail("a value does not convert");
  }
  return CreateNewRowObject(values, lengths);
}

void EmptyNewItems() {
  if (ExecuteUpdate(TheStore().Connection(), "delete from NewItems") != 1) {
    Fail("cannot empty NewItems");
  }
}

// An empty NewItems in the database and kSaveRows new rows in memory.
void PrepareNewItems() {
  EmptyNewItems();
  if (GetTableDataByName(kSaveTable) != nullptr) UnLoadTable(kSaveTable);
  if (!CreateTable(kSaveTable)) Fail("CreateTable failed");
  for (int i = 0; i < kSaveRows; ++i) {
    if (!AddNewRow(kSaveTable, NewItemRow(ItemNumber(i)))) Fail("AddNewRow failed");
  }
}

bool AllRowsPersisted() {
  const TableData* table = GetTableDataByName(kSaveTable);
  if (table == nullptr || table->rowCount != kSaveRows) return false;
  for (const RowObject* row = table->firstRow; row != nullptr; row = row->next) {
    if (row->flags != ROW_IN_DATABASE) return false;
  }
  return true;
}

int64_t RowsInNewItems() {
  SQLHSTMT statement = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, TheStore().OdbcConnection(), &statement);
  SQLBIGINT count = -1;
  SQLLEN indicator = 0;
  const char sql[] = "select count(*) from NewItems";
  if (!SQL_SUCCEEDED(SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)),
                                   SQL_NTS)) ||
      !SQL_SUCCEEDED(SQLFetch(statement)) ||
      !SQL_SUCCEEDED(SQLGetData(statement, 1, SQL_C_SBIGINT, &count, 0, &indicator))) {
    count = -1;
  }
  CloseStatement(statement);
  return count;
}

void BM_SaveTable(benchmark::State& state) {
  TheStore();
  for (auto _ : state) {
    state.PauseTiming();
    PrepareNewItems();
    state.ResumeTiming();
    const bool saved = SaveTable(kSaveTable);
    state.PauseTiming();
    const bool complete = saved && AllRowsPersisted() && RowsInNewItems() == kSaveRows;
    UnLoadTable(kSaveTable);
    state.ResumeTiming();
    if (!complete) {
      state.SkipWithError("SaveTable missed rows");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kSaveRows);
}

// The INSERT texts SaveTable sends for the rows PrepareNewItems makes, written by the dialect.
std::vector<std::string> StoreInsertTexts() {
  PrepareNewItems();
  std::vector<std::string> texts;
  for (RowObject* row = GetTableDataByName(kSaveTable)->firstRow; row != nullptr;
       row = row->next) {
    char* sql = GenerateInsertQuery(kSaveTable, row);
    if (sql == nullptr) Fail("GenerateInsertQuery failed");
    texts.emplace_back(sql);
    free(sql);
  }
  UnLoadTable(kSaveTable);
  return texts;
}

// SQLExecDirect of each text on one statement handle; answers the number that failed.
KT_MEASURED int InsertAllBare(SQLHDBC connection, const std::vector<std::string>& texts) {
  SQLHSTMT statement = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, connection, &statement);
  int failures = 0;
  for (const std::string& sql : texts) {
    const SQLRETURN result = SQLExecDirect(
        statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
    if (!SQL_SUCCEEDED(result)) ++failures;
  }
  SQLFreeHandle(SQL_HANDLE_STMT, statement);
  return failures;
}

// One prepared INSERT executed for each row with its values bound.
KT_MEASURED void InsertAllSoci(soci::session& session, const std::vector<Item>& rows) {
  long long id = 0;
  int qty = 0;
  std::string name;
  std::string created;
  double price = 0;
  soci::statement insert =
      (session.prepare << "insert into NewItems (ID, QTY, NAME, CREATED, PRICE) "
                          "values (:id, :qty, :name, :created, :price)",
       soci::use(id), soci::use(qty), soci::use(name), soci::use(created), soci::use(price));
  for (const Item& row : rows) {
    id = row.id;
    qty = row.qty;
    name = row.name;
    created = row.created;
    price = row.price;
    insert.execute(true);
  }
}

void BM_BareODBCInsertLoop(benchmark::State& state) {
  SQLHDBC connection = TheStore().OdbcConnection();
  const std::vector<std::string> texts = StoreInsertTexts();
  for (auto _ : state) {
    state.PauseTiming();
    EmptyNewItems();
    state.ResumeTiming();
    const int failures = InsertAllBare(connection, texts);
    state.PauseTiming();
    const bool complete = failures == 0 && RowsInNewItems() == kSaveRows;
    state.ResumeTiming();
    if (!complete) {
      state.SkipWithError("bare inserts failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kSaveRows);
}

void BM_SociPreparedInsert(benchmark::State& state) {
  soci::session& session = SociSession();
  std::vector<Item> rows;
  for (int i = 0; i < kSaveRows; ++i) {
    const ItemTexts texts = ItemNumber(i);
    rows.push_back(Item{std::stoll(texts.id), std::stoi(texts.qty), texts.name, texts.created,
                        std::stod(texts.price)});
  }
  for (auto _ : state) {
    state.PauseTiming();
    EmptyNewItems();
    state.ResumeTiming();
    try {
      InsertAllSoci(session, rows);
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      break;
    }
    state.PauseTiming();
    const bool complete = RowsInNewItems() == kSaveRows;
    state.ResumeTiming();
    if (!complete) {
      state.SkipWithError("SOCI inserts missed rows");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kSaveRows);
}

}  // namespace

BENCHMARK(BM_LoadTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareODBCBoundText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareODBCGetData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SociRowset)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SociBulkVectors)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareODBCInsertLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SociPreparedInsert)->Unit(benchmark::kMillisecond);
