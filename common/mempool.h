// Memory pools: thin wrappers over APR's pools.
//
// Structures made of many small pieces (a select query, the SQL generated from it, a data object)
// take every piece from one pool and go away together when the pool is cleared or destroyed.
// This module owns the process-wide root pool, its allocator and the count of InitializeMemPool
// calls not yet balanced by DeInitializeMemPool. Pools created with a null parent hang under the
// root pool and are destroyed with it.
//
// A pool is used by one thread at a time. The root pool's allocator, which every pool made
// without its own allocator shares, has a mutex: threads that each use their own pools may create
// children of the root pool (or of any pool using that allocator), allocate from them and destroy
// them at the same time. A pool made with a caller's allocator is as thread-safe as that
// allocator. InitializeMemPool and DeInitializeMemPool serialise among themselves.
#pragma once

#include <cstddef>
#include <cstdint>

typedef struct apr_pool_t MemPool;
typedef struct apr_allocator_t MemAllocator;

// The root pool lives from the first successful InitializeMemPool until the matching last
// DeInitializeMemPool. Answers 1, or 0 when the allocator or the root pool cannot be made (the count
// then stays as it was). The count is 8 bits wide: a call that would take it past 255 is refused
// with 0 instead of wrapping round.
int InitializeMemPool();
// Balances one InitializeMemPool; the last one destroys the root pool, every pool under it and the
// root's allocator. Does nothing when the count is 0.
void DeInitializeMemPool();
// The root pool, or null while the count is 0.
MemPool* GetRootMemPool();

// Creates a pool under parent (null: the root pool, which must exist) using allocator (null: the
// parent's). Answers 1 with *out set, or 0 with *out null when memory runs out or there is no root
// pool to hang the new one under.
int CreateMemPool(MemPool** out, MemPool* parent, MemAllocator* allocator);

// A block of at least size bytes, its size raised to the next multiple of 8; not zero-filled; valid
// until the pool is cleared or destroyed. Null when memory runs out, for a null pool, or for a size
// that cannot be rounded up.
void* AllocateFromMemPool(MemPool* pool, size_t size);

// Destroys every child pool and releases everything allocated from the pool; the pool stays usable
// and stays a child of its parent.
void ClearMemPool(MemPool* pool);
// Destroys the pool's children and the pool itself (and its allocator when the pool owns it). The
// root pool is not destroyed here; only the last DeInitializeMemPool ends it.
void DestroyMemPool(MemPool* pool);

// Pool copy of n bytes followed by a zero byte; the bytes may contain zero bytes. Answers true with
// *out set, or false with *out null when the block cannot be taken or the arguments are unusable
// (null out or pool, negative n, null bytes with n > 0).
bool AllocateAndSetPoolNString(char** out, const char* bytes, int n, MemPool* pool);
// Pool copy of a zero-terminated text. False with *out null as above (also for a null text).
bool AllocateAndSetPoolString(char** out, const char* text, MemPool* pool);
