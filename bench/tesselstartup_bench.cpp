// Start-up and shut-down of the whole store on a copy of the sample data directory over SQLite
// (through its ODBC driver), with 100,000 rows in the tables that "loadtablelist.txt" lists:
// Sites and Devices whole, Packages by its query.
//
// Counters of InitTessel: rows loaded; heap bytes the started store holds per loaded row, the
// peak resident growth per loaded row during start-up, and the rows' own value bytes per row
// beside them.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/sqlitebenchstore.h"
#include "store/db/connectionpool.h"
#include "store/db/dbstatements.h"
#include "store/persistence/tessel.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSites = 1000;
constexpr int kDevices = 89000;
constexpr int kPackages = 10000;  // every one loaded: PRIORITY <= 5
constexpr int kListedRows = kSites + kDevices + kPackages;

[[noreturn]] void Fail(const char* what) {
  fprintf(stderr, "tesselstartup_bench: %s\n", what);
  exit(1);
}

// A kilobyte figure of /proc/self/status ("VmHWM", "VmRSS").
long StatusKilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return atol(line.c_str() + strlen(field) + 1);
  }
  return 0;
}

size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

void Execute(ConnectionHandle* handle, const std::string& sql) {
  if (ExecuteUpdate(handle, sql.c_str()) != 1) Fail(("statement failed: " + sql).c_str());
}

// The sample data directory under a private root, its SQLite database made by a first start and
// filled with the listed tables' rows; removed at exit.
struct Store {
  // The root is the data source's directory.
  benchstore::SqliteDataSource source{"TESSEL_SQLITE", "tessel.db", "SyncPragma=OFF\n"};
  const std::string root = source.directory();

  Store() {
    fs::copy(KT_SAMPLE_DATA_DIR, root + "/data", fs::copy_options::recursive);
    fs::create_directories(root + "/run/here");
    fs::current_path(root + "/run/here");
    if (!InitTessel(root.c_str())) Fail("the first start failed");
    Fill();
    DeInitTessel();
  }

  static void Fill() {
    ConnectionHandle* handle = GetDBConnection("main");
    if (handle == nullptr || BeginTransaction(handle) != 1) Fail("no connection");
    for (int i = 0; i < kSites; ++i) {
      Execute(handle, "insert into Sites (SITE_ID, NAME, COUNTRY, CREATED_AT) values (" +
                          std::to_string(100000 + i) + ", 'site " + std::to_string(i) +
                          "', 'DE', '2024-01-01 00:00:00')");
    }
    for (int i = 0; i < kDevices; ++i) {
      Execute(handle,
              "insert into Devices (DEVICE_ID, SITE_ID, HOST_NAME, OS_FAMILY, RAM_MB, ENROLLED_ON, "
              "IS_ACTIVE, NOTES) values (" +
                  std::to_string(100000 + i) + ", " + std::to_string(100000 + i % kSites) +
                  ", 'host-" + std::to_string(i) + "', 'WINDOWS', " +
                  std::to_string(4096 * (1 + i % 8)) + ", '2024-03-01', 1, " +
                  (i % 4 == 0 ? std::string("'rack ") + std::to_string(i % 40) + "'" : "NULL") +
                  ")");
    }
    for (int i = 0; i < kPackages; ++i) {
      Execute(handle,
              "insert into Packages (PACKAGE_ID, NAME, VERSION, SIZE_KB, PRIORITY) values (" +
                  std::to_string(100000 + i) + ", 'package " + std::to_string(i) + "', '1." +
                  std::to_string(i % 100) + "', " + std::to_string(i * 7) + ", " +
                  std::to_string(1 + i % 5) + ")");
    }
    if (CommitTransaction(handle) != 1) Fail("commit failed");
    ReleaseDBConnection("main");
  }
};

Store& TheStore() {
  static Store store;
  return store;
}

int64_t LoadedRows(int64_t* ownBytes) {
  int64_t rows = 0;
  for (const char* name : {"Sites", "Devices", "Packages"}) {
    const TableData* table = GetTableDataByName(name);
    for (const RowObject* row = table != nullptr ? table->firstRow : nullptr; row != nullptr;
         row = row->next) {
      ++rows;
      for (int32_t i = 0; i < table->columnCount; ++i) *ownBytes += row->lengths[i];
    }
  }
  return rows;
}

void BM_InitTessel(benchmark::State& state) {
  const std::string root = TheStore().root;
  int64_t rows = 0, ownBytes = 0;
  double heapPerRow = 0, peakPerRow = 0;
  for (auto _ : state) {
    state.PauseTiming();
    malloc_trim(0);  // what the last shut-down freed leaves the process, so the peak is this run's
    const size_t heapBefore = HeapInUse();
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak resident size starts again here
    const long residentBefore = StatusKilobytes("VmRSS:");
    state.ResumeTiming();
    if (!InitTessel(root.c_str())) Fail("InitTessel failed");
    state.PauseTiming();
    const long peak = StatusKilobytes("VmHWM:");
    ownBytes = 0;
    rows = LoadedRows(&ownBytes);
    heapPerRow = static_cast<double>(HeapInUse() - heapBefore) / static_cast<double>(rows);
    peakPerRow = (peak - residentBefore) * 1024.0 / static_cast<double>(rows);
    DeInitTessel();
    state.ResumeTiming();
  }
  if (rows < kListedRows) Fail("not every listed row was loaded");
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["heap_bytes_per_row"] = heapPerRow;
  state.counters["peak_rss_bytes_per_row"] = peakPerRow;
  state.counters["own_value_bytes_per_row"] =
      static_cast<double>(ownBytes) / static_cast<double>(rows);
  state.counters["rows_per_second"] =
      benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_InitTessel)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DeInitTessel(benchmark::State& state) {
  const std::string root = TheStore().root;
  for (auto _ : state) {
    state.PauseTiming();
    if (!InitTessel(root.c_str())) Fail("InitTessel failed");
    state.ResumeTiming();
    DeInitTessel();
  }
}
BENCHMARK(BM_DeInitTessel)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
