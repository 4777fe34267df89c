// Pool allocation against the heap, and hash-table puts and lookups.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/hashtable.h"
#include "common/mempool.h"

namespace {

constexpr int kPieces = 1000;

// Many small pieces from one pool, released at once by clearing it.
void BM_PoolAllocateAndClear(benchmark::State& state) {
  InitializeMemPool();
  MemPool* pool = nullptr;
  CreateMemPool(&pool, nullptr, nullptr);
  size_t size = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    for (int i = 0; i < kPieces; ++i) benchmark::DoNotOptimize(AllocateFromMemPool(pool, size));
    ClearMemPool(pool);
  }
  state.SetItemsProcessed(state.iterations() * kPieces);
  DestroyMemPool(pool);
  DeInitializeMemPool();
}
BENCHMARK(BM_PoolAllocateAndClear)->Arg(16)->Arg(200);

// The same pieces from the heap, released one by one.
void BM_HeapAllocateAndFree(benchmark::State& state) {
  size_t size = static_cast<size_t>(state.range(0));
  std::vector<void*> blocks(kPieces);
  for (auto _ : state) {
    for (int i = 0; i < kPieces; ++i) benchmark::DoNotOptimize(blocks[i] = std::malloc(size));
    for (void* block : blocks) std::free(block);
  }
  state.SetItemsProcessed(state.iterations() * kPieces);
}
BENCHMARK(BM_HeapAllocateAndFree)->Arg(16)->Arg(200);

// Lookups in a table of n keys with the default ten buckets and with n buckets.
void BM_HashLookup(benchmark::State& state) {
  int keyCount = static_cast<int>(state.range(0));
  HashTable table{};
  InitHashTable(&table, static_cast<int32_t>(state.range(1)));
  std::vector<std::string> keys;
  for (int i = 0; i < keyCount; ++i) keys.push_back("TABLE_" + std::to_string(i) + "_ID");
  for (std::string& key : keys) PutHashValue(&table, key.c_str(), &key);
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(GetHashValue(&table, keys[next].c_str()));
    next = (next + 1) % keys.size();
  }
  FreeHashTable(&table);
}
BENCHMARK(BM_HashLookup)->Args({1000, 0})->Args({1000, 1000});

}  // namespace
