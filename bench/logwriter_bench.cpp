// Log lines per second through the log writer (one flushed line each, one and two threads),
// beside a plain formatted write and flush of a line of the same shape to the same kind of file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "agent/logging/logwriter.h"
#include "common/locklist.h"

namespace {

// The private directory of the benchmark's log files, removed when the program ends.
class BenchDirectory {
 public:
  BenchDirectory() {
    char templ[] = "/tmp/ktbench-XXXXXX";
    if (mkdtemp(templ) == nullptr) {
      perror("cannot make the benchmark's directory");
      exit(1);
    }
    path_ = templ;
  }
  ~BenchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

const std::string& Directory() {
  static const BenchDirectory directory;
  return directory.path();
}

void OpenBenchLog() {
  InitMutex();
  SetLogDefaults();
  ConfigureLog("bench.log", Directory().c_str(), 1);
  OpenNewLogFile();
}

void CloseBenchLog() {
  CloseLogFile();
  FreeLogSettings();
}

void BM_LogInfoLine(benchmark::State& state) {
  if (state.thread_index() == 0) OpenBenchLog();
  int64_t i = 0;
  for (auto _ : state) LogInfo("RotateSpecificLogs : Log File Name : %s line %lld\n", "agent.log", static_cast<long long>(i++));
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) CloseBenchLog();
}
BENCHMARK(BM_LogInfoLine)->Threads(1)->Threads(2)->UseRealTime();

void BM_PlainFormattedWriteAndFlush(benchmark::State& state) {
  std::string path = Directory() + "/plain.log";
  FILE* file = fopen(path.c_str(), "w");
  int64_t i = 0;
  for (auto _ : state) {
    fprintf(file, "[ %s ] [ %d ] [INFO] RotateSpecificLogs : Log File Name : %s line %lld\r\n",
            "2026-12-12 10:20:30:456", 4312, "agent.log", static_cast<long long>(i++));
    fflush(file);
  }
  fclose(file);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainFormattedWriteAndFlush);

}  // namespace
