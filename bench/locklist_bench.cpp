// Cost of taking and giving back one lock-list address when nobody else holds it.
#include <benchmark/benchmark.h>

#include "common/locklist.h"

namespace {

void BM_UncontendedAcquireRelease(benchmark::State& state) {
  int object = 0;
  InitMutex();
  for (auto _ : state) {
    AcquireLock(&object);
    benchmark::DoNotOptimize(ReleaseLock(&object));
  }
}
BENCHMARK(BM_UncontendedAcquireRelease);

// The same pair while a few other addresses are held, so the list walk is not empty.
void BM_AcquireReleaseBesideHeldAddresses(benchmark::State& state) {
  int held[8] = {};
  int object = 0;
  for (int& address : held) AcquireLock(&address);
  for (auto _ : state) {
    AcquireLock(&object);
    benchmark::DoNotOptimize(ReleaseLock(&object));
  }
  for (int& address : held) ReleaseLock(&address);
}
BENCHMARK(BM_AcquireReleaseBesideHeldAddresses);

}  // namespace
