/*
 * Exercises a wrapper over APR memory pools. A root pool is made by the first InitializeMemPool
 * and counted, and it is ended only by the matching last DeInitializeMemPool. Other pools are
 * created under the root or under a given parent, and allocated from, cleared and destroyed, and
 * strings and byte ranges are copied into them. The fixture requires that no root exists at the
 * start and deinitialises until the root is gone, so init counts never carry over between tests.
 * Tests see when APR ends a pool through a clean-up registered by WatchDestruction.
 */
#include "common/mempool.h"

#include <apr_allocator.h>
#include <apr_pools.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each test starts and ends with no root pool.
class MemPoolTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(GetRootMemPool(), nullptr); }
  void TearDown() override {
    while (GetRootMemPool() != nullptr) DeInitializeMemPool();
  }
};

// An APR clean-up that marks the watched flag when APR runs it.
apr_status_t MarkDestroyed(void* flag) {
  *static_cast<bool*>(flag) = true;
  return APR_SUCCESS;
}

// Registers a clean-up that records when APR ends the pool.
void WatchDestruction(MemPool* pool, bool* destroyed) {
  *destroyed = false;
  // APR runs the plain clean-up when the pool is cleared or destroyed; apr_pool_cleanup_null is
  // the no-op child-process clean-up.
  apr_pool_cleanup_register(pool, destroyed, MarkDestroyed, apr_pool_cleanup_null);
}

TEST_F(MemPoolTest, InitialisationIsCountedAndTheLastDeInitialisationEndsTheRoot) {
  ASSERT_EQ(InitializeMemPool(), 1);
  MemPool* root = GetRootMemPool();
  ASSERT_NE(root, nullptr);
  // The second initialisation only raises the count to 2 and answers 1.
  ASSERT_EQ(InitializeMemPool(), 1);
  EXPECT_EQ(GetRootMemPool(), root) << "a second initialisation must not make a new root";

  bool childDestroyed = false;
  MemPool* child = nullptr;
  // A null parent puts the new pool under the root, and a null allocator uses the parent's.
  ASSERT_EQ(CreateMemPool(&child, nullptr, nullptr), 1);
  WatchDestruction(child, &childDestroyed);

  // The count drops from 2 to 1, so the root and its child survive and pools can still be created.
  DeInitializeMemPool();
  EXPECT_EQ(GetRootMemPool(), root);
  EXPECT_FALSE(childDestroyed);
  MemPool* another = nullptr;
  EXPECT_EQ(CreateMemPool(&another, nullptr, nullptr), 1);

  DeInitializeMemPool();
  EXPECT_EQ(GetRootMemPool(), nullptr);
  EXPECT_TRUE(childDestroyed) << "pools under the root go with it";
}

TEST_F(MemPoolTest, RootAllocatorHasAMutexSoThreadsMayUseTheirOwnPoolsAtOnce) {
  ASSERT_EQ(InitializeMemPool(), 1);
  EXPECT_NE(apr_allocator_mutex_get(apr_pool_allocator_get(GetRootMemPool())), nullptr);
  // Each thread creates children of the root pool, fills them past the allocator's free lists and
  // destroys them; without the mutex the shared allocator and the root's child list race (the
  // sanitizer and valgrind runs of this program catch it).
  auto work = [](int seed, bool* ok) {
    for (int round = 0; round < 300; ++round) {
      MemPool* pool = nullptr;
      if (CreateMemPool(&pool, nullptr, nullptr) != 1) return;
      for (int i = 0; i < 20; ++i) {
        // Blocks of 3000 to 3600 bytes, 20 per round, force each pool through repeated allocator
        // requests.
        char* block = static_cast<char*>(AllocateFromMemPool(pool, 3000 + 100 * (i % 7)));
        if (block == nullptr) return;
        std::memset(block, seed, 3000);
      }
      // Even rounds destroy directly, while odd rounds clear first, so both paths hand memory back
      // to the shared allocator.
      if (round % 2 == 0) {
        DestroyMemPool(pool);
      } else {
        ClearMemPool(pool);
        DestroyMemPool(pool);
      }
    }
    *ok = true;
  };
  bool firstOk = false, secondOk = false;
  std::thread first(work, 1, &firstOk);
  std::thread second(work, 2, &secondOk);
  first.join();
  second.join();
  EXPECT_TRUE(firstOk);
  EXPECT_TRUE(secondOk);
}

TEST_F(MemPoolTest, DeInitialisationWithoutInitialisationDoesNothing) {
  // At a count of zero this is a no-op, so the single initialisation below creates the root again.
  DeInitializeMemPool();
  EXPECT_EQ(GetRootMemPool(), nullptr);
  ASSERT_EQ(InitializeMemPool(), 1);
  EXPECT_NE(GetRootMemPool(), nullptr) << "the count must not have gone below zero";
}

TEST_F(MemPoolTest, TheEightBitCountRefusesToWrapRound) {
  for (int i = 0; i < 255; ++i) ASSERT_EQ(InitializeMemPool(), 1) << i;
  // The 256th initialisation is refused with 0 and leaves the count at 255, so exactly 255
  // deinitialisations are needed: 254 keep the root and the last one ends it.
  EXPECT_EQ(InitializeMemPool(), 0);
  for (int i = 0; i < 254; ++i) DeInitializeMemPool();
  EXPECT_NE(GetRootMemPool(), nullptr);
  DeInitializeMemPool();
  EXPECT_EQ(GetRootMemPool(), nullptr);
}

TEST_F(MemPoolTest, CreateWithoutRootAnswersZeroAndClearsOut) {
  // The pointer is set to its own address, a non-null stale value, to show that a failed create
  // resets it to null.
  MemPool* pool = reinterpret_cast<MemPool*>(&pool);   // any stale value
  EXPECT_EQ(CreateMemPool(&pool, nullptr, nullptr), 0);
  EXPECT_EQ(pool, nullptr);
}

TEST_F(MemPoolTest, SmallBlocksAreEightBytesApart) {
  ASSERT_EQ(InitializeMemPool(), 1);
  MemPool* pool = nullptr;
  ASSERT_EQ(CreateMemPool(&pool, nullptr, nullptr), 1);
  auto* first = static_cast<char*>(AllocateFromMemPool(pool, 1));
  auto* second = static_cast<char*>(AllocateFromMemPool(pool, 1));
  // The blocks are rounded up to multiples of 8 and laid out back to back: 1 byte takes 8, and 9
  // bytes take 16, hence the 16-byte gap to the fourth block.
  auto* third = static_cast<char*>(AllocateFromMemPool(pool, 9));
  auto* fourth = static_cast<char*>(AllocateFromMemPool(pool, 1));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(second - first, 8);
  EXPECT_EQ(third - second, 8);
  EXPECT_EQ(fourth - third, 16);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 8, 0u);
  // A size no pool can serve answers null, as does a null pool.
  EXPECT_EQ(AllocateFromMemPool(pool, SIZE_MAX), nullptr);
  EXPECT_EQ(AllocateFromMemPool(nullptr, 8), nullptr);
  DestroyMemPool(pool);
}

TEST_F(MemPoolTest, ClearingAParentDestroysItsChildAndKeepsTheParentUsable) {
  ASSERT_EQ(InitializeMemPool(), 1);
  MemPool* parent = nullptr;
  ASSERT_EQ(CreateMemPool(&parent, nullptr, nullptr), 1);
  MemPool* child = nullptr;
  ASSERT_EQ(CreateMemPool(&child, parent, nullptr), 1);
  bool childDestroyed = false;
  bool parentDestroyed = false;
  WatchDestruction(child, &childDestroyed);
  WatchDestruction(parent, &parentDestroyed);
  std::memset(AllocateFromMemPool(parent, 100), 0xAB, 100);

  // Clearing destroys the child pool and also runs the parent's own clean-up.
  ClearMemPool(parent);
  EXPECT_TRUE(childDestroyed);

  // The clear already ran and dropped the first clean-up, so it is registered again, with the flag
  // reset, to observe the final end of the parent through the root.
  WatchDestruction(parent, &parentDestroyed);
  void* block = AllocateFromMemPool(parent, 64);
  ASSERT_NE(block, nullptr);
  std::memset(block, 0, 64);
  char* copy = nullptr;
  EXPECT_TRUE(AllocateAndSetPoolString(&copy, "still usable", parent));
  EXPECT_STREQ(copy, "still usable");

  // The cleared pool is still the root's child: ending the root ends it.
  DeInitializeMemPool();
  EXPECT_TRUE(parentDestroyed);
}

TEST_F(MemPoolTest, DestroyingAPoolTakesItsChildrenButNotItsSiblings) {
  ASSERT_EQ(InitializeMemPool(), 1);
  MemPool* first = nullptr;
  MemPool* second = nullptr;
  MemPool* grandChild = nullptr;
  ASSERT_EQ(CreateMemPool(&first, nullptr, nullptr), 1);
  ASSERT_EQ(CreateMemPool(&second, nullptr, nullptr), 1);
  ASSERT_EQ(CreateMemPool(&grandChild, first, nullptr), 1);
  // WatchDestruction sets each flag to false before use.
  bool firstDestroyed, secondDestroyed, grandChildDestroyed;
  WatchDestruction(first, &firstDestroyed);
  WatchDestruction(second, &secondDestroyed);
  WatchDestruction(grandChild, &grandChildDestroyed);

  DestroyMemPool(first);
  EXPECT_TRUE(firstDestroyed);
  EXPECT_TRUE(grandChildDestroyed);
  EXPECT_FALSE(secondDestroyed);
  EXPECT_NE(AllocateFromMemPool(second, 8), nullptr);
}

TEST_F(MemPoolTest, APoolWithItsOwnAllocatorTakesItAlongWhenDestroyed) {
  ASSERT_EQ(InitializeMemPool(), 1);
  apr_allocator_t* allocator = nullptr;
  ASSERT_EQ(apr_allocator_create(&allocator), APR_SUCCESS);
  MemPool* pool = nullptr;
  ASSERT_EQ(CreateMemPool(&pool, nullptr, allocator), 1);
  // Making the pool the allocator's owner lets APR destroy the allocator along with the pool.
  apr_allocator_owner_set(allocator, pool);
  EXPECT_EQ(apr_pool_allocator_get(pool), allocator);
  std::memset(AllocateFromMemPool(pool, 100000), 1, 100000);
  DestroyMemPool(pool);   // the leak checker of the sanitizer build sees a lost allocator
}

TEST_F(MemPoolTest, TheRootPoolIsNotDestroyedBehindTheCountsBack) {
  ASSERT_EQ(InitializeMemPool(), 1);
  MemPool* root = GetRootMemPool();
  // Destroying the root through DestroyMemPool is refused: the root is still recorded and still
  // serves allocations.
  DestroyMemPool(root);
  EXPECT_EQ(GetRootMemPool(), root);
  EXPECT_NE(AllocateFromMemPool(root, 8), nullptr);
}

TEST_F(MemPoolTest, ByteRangeCopiesAreExactAndZeroTerminated) {
  ASSERT_EQ(InitializeMemPool(), 1);
  MemPool* pool = nullptr;
  ASSERT_EQ(CreateMemPool(&pool, nullptr, nullptr), 1);
  struct Case {
    std::string bytes;
  } cases[] = {{std::string("", 0)},
               {std::string("\0", 1)},
               {std::string("a\0b\0\0c", 6)},
               {std::string("\0\0\0\0\0\0\0\0\0", 9)},
               {std::string(1000, '\0') + "end"}};
  for (const Case& c : cases) {
    char* copy = nullptr;
    // The copy takes exactly the given number of bytes, embedded zeros included, and adds a
    // terminating zero after them.
    ASSERT_TRUE(AllocateAndSetPoolNString(&copy, c.bytes.data(), static_cast<int>(c.bytes.size()), pool));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::string(copy, c.bytes.size()), c.bytes);
    EXPECT_EQ(copy[c.bytes.size()], '\0');
  }
}

TEST_F(MemPoolTest, CopiesRefuseUnusableArgumentsAndClearOut) {
  ASSERT_EQ(InitializeMemPool(), 1);
  MemPool* pool = GetRootMemPool();
  char stale = 'x';
  char* out = &stale;
  // A negative length, a null source with a non-zero length, and a null pool are each refused, and
  // each failure resets the output to null.
  EXPECT_FALSE(AllocateAndSetPoolNString(&out, "abc", -1, pool));
  EXPECT_EQ(out, nullptr);
  out = &stale;
  EXPECT_FALSE(AllocateAndSetPoolNString(&out, nullptr, 3, pool));
  EXPECT_EQ(out, nullptr);
  out = &stale;
  EXPECT_FALSE(AllocateAndSetPoolNString(&out, "abc", 3, nullptr));
  EXPECT_EQ(out, nullptr);
  out = &stale;
  EXPECT_FALSE(AllocateAndSetPoolString(&out, nullptr, pool));
  EXPECT_EQ(out, nullptr);
  // A null source is accepted when the length is 0 and gives an empty string.
  EXPECT_TRUE(AllocateAndSetPoolNString(&out, nullptr, 0, pool));
  EXPECT_STREQ(out, "");
  EXPECT_TRUE(AllocateAndSetPoolString(&out, "", pool));
  EXPECT_STREQ(out, "");
}

}  // namespace
