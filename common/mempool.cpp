// Memory pools over APR: the root pool, its allocator and the initialisation count.
#include "common/mempool.h"

#include <apr_allocator.h>
#include <apr_pools.h>
#include <apr_thread_mutex.h>

#include <cstdint>
#include <cstring>
#include <mutex>

#include "agent/logging/logwriter.h"
#include "common/stringutils.h"

namespace {

constexpr size_t kPoolAlignment = 8;

std::mutex g_initMutex;          // serialises InitializeMemPool and DeInitializeMemPool
uint8_t g_initCount = 0;
MemPool* g_rootPool = nullptr;

// Makes APR's pool machinery, an allocator and the root pool that owns it. On failure nothing made
// here stays behind.
bool CreateRootPool() {
  if (apr_pool_initialize() != APR_SUCCESS) return false;
  apr_allocator_t* allocator = nullptr;
  if (apr_allocator_create(&allocator) != APR_SUCCESS) {
    apr_pool_terminate();
    return false;
  }
  apr_pool_t* root = nullptr;
  if (apr_pool_create_ex(&root, nullptr, nullptr, allocator) != APR_SUCCESS) {
    apr_allocator_destroy(allocator);
    apr_pool_terminate();
    return false;
  }
  apr_allocator_owner_set(allocator, root);
  // Every pool made without its own allocator draws from this one, and APR links and unlinks a
  // child under its parent's allocator mutex: with the mutex, threads that each use their own
  // pools (data objects, select queries) may create, use and destroy them at the same time.
  apr_thread_mutex_t* mutex = nullptr;
  if (apr_thread_mutex_create(&mutex, APR_THREAD_MUTEX_DEFAULT, root) != APR_SUCCESS) {
    apr_pool_destroy(root);
    apr_pool_terminate();
    return false;
  }
  apr_allocator_mutex_set(allocator, mutex);
  g_rootPool = root;
  return true;
}

void DestroyRootPool() {
  apr_pool_destroy(g_rootPool);   // takes every child pool and the owned allocator with it
  g_rootPool = nullptr;
  apr_pool_terminate();
}

}  // namespace

int InitializeMemPool() {
  std::lock_guard<std::mutex> guard(g_initMutex);
  if (g_initCount == UINT8_MAX) return 0;   // one more would wrap the count to 0
  if (g_initCount > 0) {
    ++g_initCount;
    return 1;
  }
  if (!CreateRootPool()) return 0;
  g_initCount = 1;
  return 1;
}

void DeInitializeMemPool() {
  std::lock_guard<std::mutex> guard(g_initMutex);
  if (g_initCount == 0) return;
  --g_initCount;
  if (g_initCount == 0) DestroyRootPool();
}

MemPool* GetRootMemPool() {
  std::lock_guard<std::mutex> guard(g_initMutex);
  return g_rootPool;
}

int CreateMemPool(MemPool** out, MemPool* parent, MemAllocator* allocator) {
  if (out == nullptr) return 0;
  *out = nullptr;
  if (parent == nullptr) parent = GetRootMemPool();
  if (parent == nullptr) {
    LogError("CreateMemPool : no parent pool and no root pool (InitializeMemPool first)\n");
    return 0;
  }
  apr_pool_t* pool = nullptr;
  if (apr_pool_create_ex(&pool, parent, nullptr, allocator) != APR_SUCCESS) return 0;
  *out = pool;
  return 1;
}

void* AllocateFromMemPool(MemPool* pool, size_t size) {
  if (pool == nullptr) return nullptr;
  if (size > SIZE_MAX - (kPoolAlignment - 1)) return nullptr;
  size_t rounded = (size + kPoolAlignment - 1) & ~(kPoolAlignment - 1);
  return apr_palloc(pool, rounded);
}

void ClearMemPool(MemPool* pool) {
  if (pool == nullptr) return;
  apr_pool_clear(pool);
}

void DestroyMemPool(MemPool* pool) {
  if (pool == nullptr) return;
  if (pool == GetRootMemPool()) {
    LogError("DestroyMemPool : the root pool is released by DeInitializeMemPool only\n");
    return;
  }
  apr_pool_destroy(pool);
}

bool AllocateAndSetPoolNString(char** out, const char* bytes, int n, MemPool* pool) {
  if (out == nullptr) return false;
  *out = nullptr;
  if (pool == nullptr || n < 0 || (bytes == nullptr && n > 0)) return false;
  char* block = static_cast<char*>(AllocateFromMemPool(pool, static_cast<size_t>(n) + 1));
  if (block == nullptr) return false;
  std::memset(block, 0, static_cast<size_t>(n) + 1);
  if (n > 0) CopyBytes(block, bytes, n);
  *out = block;
  return true;
}

bool AllocateAndSetPoolString(char** out, const char* text, MemPool* pool) {
  if (out == nullptr) return false;
  *out = nullptr;
  if (text == nullptr || pool == nullptr) return false;
  size_t length = std::strlen(text);
  char* block = static_cast<char*>(AllocateFromMemPool(pool, length + 1));
  if (block == nullptr) return false;
  std::memset(block, 0, length + 1);
  std::memcpy(block, text, length + 1);
  *out = block;
  return true;
}
