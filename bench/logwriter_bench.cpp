// Log lines per second through the log writer (one flushed line each, one and two threads),
// beside a plain formatted write and flush of a line of the same shape to the same kind of file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "agent/logging/logwriter.h"
#include "common/locklist.h"

namespace {

std::string BenchDirectory() {
  char templ[] = "/tmp/ktbench-XXXXXX";
  const char* dir = mkdtemp(templ);
  return dir != nullptr ? dir : "/tmp";
}

const std::string& Directory() {
  static const std::string dir = BenchDirectory();
  return dir;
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
