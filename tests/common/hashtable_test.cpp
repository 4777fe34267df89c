/*
 * Exercises a string-keyed hash table whose buckets are chains of entries that hold untyped value
 * pointers. The bucket index is a base-26 polynomial over the key's unsigned bytes, reduced modulo
 * the bucket count at every byte. Each bucket starts with a preallocated empty head entry that
 * takes the bucket's first key, and later keys are appended behind it in insertion order. The
 * fixture builds a fresh 10-bucket table before each test and frees it afterwards. Keys() turns
 * the key array into strings so the tests can compare bucket and chain order.
 */
#include "common/hashtable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

class HashTableTest : public ::testing::Test {
 protected:
  // Ten buckets is what the bucket numbers used below assume, e.g. 'a' = 97 lands in 97 mod 10 =
  // 7.
  void SetUp() override { ASSERT_TRUE(InitHashTable(&table_, 10)); }
  void TearDown() override { FreeHashTable(&table_); }

  // GetHashKeys hands back a malloc'd array ended by a null pointer, whose elements point at the
  // table's own key texts. Only the array is freed here; the texts stay with the table.
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    char** array = GetHashKeys(&table_);
    EXPECT_NE(array, nullptr);
    // The null check on the array itself lets a failed EXPECT above report the failure instead of
    // crashing on the dereference.
    for (char** key = array; key != nullptr && *key != nullptr; ++key) keys.emplace_back(*key);
    std::free(array);
    return keys;
  }

  HashTable table_{};
  // Three distinct addresses, so that value checks compare pointer identity rather than contents.
  int one_ = 1, two_ = 2, three_ = 3;
};

// With 10 buckets a, k and u (97, 107, 117) share bucket 7, b is in 8 and ab in 0.
TEST(HashTableIndex, FollowsTheBase26HashModuloTheBucketCount) {
  HashTable table{};
  ASSERT_TRUE(InitHashTable(&table, 10));
  struct Case {
    const char* key;
    int32_t bucket;
  } cases[] = {{"ab", 0}, {"a", 7}, {"k", 7}, {"u", 7}, {"b", 8}, {"", 0},
               {"\xff", 5} /* 255, the byte taken as unsigned */, {"abc", (0 * 26 + 99) % 10}};
  // Worked case: with 10 buckets, "abc" gives (97*26+98) = 2620, and 2620 mod 10 = 0; then
  // (0*26+99) mod 10 = 9. The empty key never enters the loop and stays at 0.
  for (const Case& c : cases) EXPECT_EQ(GetHashIndex(&table, c.key), c.bucket) << c.key;
  // A null key answers -1, which can never be a real bucket.
  EXPECT_EQ(GetHashIndex(&table, nullptr), -1);
  FreeHashTable(&table);

  ASSERT_TRUE(InitHashTable(&table, 1000));
  // h(ab) = (97 * 26 + 98) mod 1000 = 620; h(abc) = (620 * 26 + 99) mod 1000 = 219.
  EXPECT_EQ(GetHashIndex(&table, "ab"), 620);
  EXPECT_EQ(GetHashIndex(&table, "abc"), 219);
  FreeHashTable(&table);
}

// Long keys of high bytes over bucket counts up to the largest agree with the remainder taken at
// every byte.
TEST(HashTableIndex, LongKeysOverLargeBucketCountsMatchTheStepwiseRemainder) {
  HashEntry* slot = nullptr;
  // The counts run up to INT32_MAX. Because h stays below the bucket count before each step,
  // h*26+255 fits easily in 64 bits, so the reference value never overflows.
  for (int32_t buckets : {1, 7, 1000, 200003, 1 << 22, 2147483647}) {
    HashTable table{&slot, buckets};  // GetHashIndex reads only the count
    for (const std::string& key :
         {std::string(40, '\xff'), std::string("3:Emp5:12345"), std::string("a\xfe\x80zz\xff\x01q"),
          std::string(13, 'z') + std::string(9, '\xff')}) {
      uint64_t h = 0;
      // Bytes are read as unsigned char, matching the 255 case above. With 1 bucket every key
      // reduces to 0.
      for (unsigned char b : key) h = (h * 26 + b) % static_cast<uint64_t>(buckets);
      EXPECT_EQ(GetHashIndex(&table, key.c_str()), static_cast<int32_t>(h))
          << buckets << " " << key.size();
    }
  }
}

TEST(HashTableInit, ZeroMeansTenBucketsEachWithAnEmptyHeadEntry) {
  HashTable table{};
  // A count of 0 falls back to the default of 10 buckets.
  ASSERT_TRUE(InitHashTable(&table, 0));
  ASSERT_EQ(table.bucketCount, 10);
  for (int i = 0; i < table.bucketCount; ++i) {
    ASSERT_NE(table.buckets[i], nullptr);
    EXPECT_EQ(table.buckets[i]->name, nullptr);
    EXPECT_EQ(table.buckets[i]->value, nullptr);
    EXPECT_EQ(table.buckets[i]->next, nullptr);
  }
  EXPECT_EQ(GetHashCount(&table), 0);
  FreeHashTable(&table);
  // Freeing sets the bucket pointer to null, and that null is what makes the second FreeHashTable
  // below a no-op.
  EXPECT_EQ(table.buckets, nullptr);
  FreeHashTable(&table);   // a second release does nothing
  // A negative count and a null table are both refused.
  EXPECT_FALSE(InitHashTable(&table, -1));
  EXPECT_FALSE(InitHashTable(nullptr, 10));
}

TEST_F(HashTableTest, FirstKeyOfABucketLivesInTheHeadAndLaterOnesFollowInOrder) {
  // The head pointer is captured before any insert so the test can show that the head entry is
  // filled in place rather than replaced.
  HashEntry* head = table_.buckets[7];
  ASSERT_EQ(PutHashValue(&table_, "u", &one_), 1);
  ASSERT_EQ(PutHashValue(&table_, "a", &two_), 1);
  ASSERT_EQ(PutHashValue(&table_, "k", &three_), 1);
  ASSERT_EQ(PutHashValue(&table_, "b", nullptr), 1);
  ASSERT_EQ(PutHashValue(&table_, "ab", nullptr), 1);

  ASSERT_EQ(table_.buckets[7], head);
  EXPECT_STREQ(head->name, "u");
  ASSERT_NE(head->next, nullptr);
  EXPECT_STREQ(head->next->name, "a");
  ASSERT_NE(head->next->next, nullptr);
  EXPECT_STREQ(head->next->next->name, "k");
  EXPECT_EQ(head->next->next->next, nullptr);
  EXPECT_EQ(GetHashCount(&table_), 5);
  // The keys come out bucket by bucket in index order, each bucket in chain order: bucket 0
  // ("ab"), then bucket 7 (u, a, k), then bucket 8 (b).
  EXPECT_EQ(Keys(), (std::vector<std::string>{"ab", "u", "a", "k", "b"}));
}

TEST_F(HashTableTest, PuttingAKeyAgainReplacesItsValueAndKeepsOneEntry) {
  ASSERT_EQ(PutHashValue(&table_, "a", &one_), 1);
  ASSERT_EQ(PutHashValue(&table_, "k", &two_), 1);
  // The stored key pointer is kept so the test can show that putting an existing key only swaps
  // the value and keeps the original key allocation.
  const char* storedKey = GetHashEntry(&table_, "k")->name;
  ASSERT_EQ(PutHashValue(&table_, "k", &three_), 1);
  ASSERT_EQ(PutHashValue(&table_, "a", &three_), 1);
  EXPECT_EQ(GetHashCount(&table_), 2);
  EXPECT_EQ(GetHashValue(&table_, "k"), &three_);
  EXPECT_EQ(GetHashValue(&table_, "a"), &three_);
  EXPECT_EQ(GetHashEntry(&table_, "k")->name, storedKey) << "the key text stays";
}

TEST_F(HashTableTest, TheTableKeepsItsOwnCopyOfEachKeyAndComparesCaseSensitively) {
  char key[] = "Name";
  ASSERT_EQ(PutHashValue(&table_, key, &one_), 1);
  // Changing the caller's buffer after the put must not affect the stored key. The checks that
  // follow show that lookups need an exact, case-sensitive match of the whole string: a prefix or
  // an extension does not match.
  key[0] = 'X';
  EXPECT_EQ(GetHashValue(&table_, "Name"), &one_);
  EXPECT_FALSE(ContainsHashKey(&table_, "Xame"));
  EXPECT_FALSE(ContainsHashKey(&table_, "name"));
  EXPECT_FALSE(ContainsHashKey(&table_, "Nam"));
  EXPECT_FALSE(ContainsHashKey(&table_, "Names"));
}

TEST_F(HashTableTest, ANullValueIsPresentButReadsLikeAnAbsentKey) {
  ASSERT_EQ(PutHashValue(&table_, "empty", nullptr), 1);
  // GetHashValue cannot tell a stored null from a missing key; ContainsHashKey and GetHashEntry
  // can.
  EXPECT_EQ(GetHashValue(&table_, "empty"), nullptr);
  EXPECT_EQ(GetHashValue(&table_, "absent"), nullptr);
  EXPECT_TRUE(ContainsHashKey(&table_, "empty"));
  EXPECT_FALSE(ContainsHashKey(&table_, "absent"));
  EXPECT_NE(GetHashEntry(&table_, "empty"), nullptr);
  EXPECT_EQ(GetHashEntry(&table_, "absent"), nullptr);
}

TEST_F(HashTableTest, RemovingAHeadWithAFollowerMakesTheFollowerTheHead) {
  PutHashValue(&table_, "u", &one_);
  PutHashValue(&table_, "a", &two_);
  PutHashValue(&table_, "k", &three_);
  // "a" is the entry that follows head "u" in bucket 7. Removing the head must move this very
  // entry into the bucket slot.
  HashEntry* follower = table_.buckets[7]->next;

  EXPECT_TRUE(RemoveHashKey(&table_, "u"));
  EXPECT_EQ(table_.buckets[7], follower);
  EXPECT_FALSE(ContainsHashKey(&table_, "u"));
  EXPECT_EQ(GetHashValue(&table_, "a"), &two_);
  EXPECT_EQ(GetHashValue(&table_, "k"), &three_);
  EXPECT_EQ(GetHashCount(&table_), 2);
  EXPECT_EQ(Keys(), (std::vector<std::string>{"a", "k"}));
}

TEST_F(HashTableTest, RemovingTheOnlyKeyEmptiesTheHeadInPlace) {
  HashEntry* head = table_.buckets[7];
  PutHashValue(&table_, "a", &one_);
  EXPECT_TRUE(RemoveHashKey(&table_, "a"));
  // When a bucket's only key is removed, the head entry is not freed; its name is cleared back to
  // null so the entry can be reused.
  EXPECT_EQ(table_.buckets[7], head);
  EXPECT_EQ(head->name, nullptr);
  EXPECT_EQ(GetHashCount(&table_), 0);
  EXPECT_FALSE(RemoveHashKey(&table_, "a"));
  // The emptied head takes the next key of its bucket.
  PutHashValue(&table_, "k", &two_);
  EXPECT_STREQ(head->name, "k");
}

TEST_F(HashTableTest, RemovingALaterEntryUnlinksOnlyIt) {
  PutHashValue(&table_, "u", &one_);
  PutHashValue(&table_, "a", &two_);
  PutHashValue(&table_, "k", &three_);
  EXPECT_TRUE(RemoveHashKey(&table_, "a"));
  EXPECT_EQ(Keys(), (std::vector<std::string>{"u", "k"}));
  EXPECT_TRUE(RemoveHashKey(&table_, "k"));
  EXPECT_EQ(Keys(), (std::vector<std::string>{"u"}));
  EXPECT_FALSE(RemoveHashKey(&table_, "k"));
  // "b" hashes to bucket 8, whose head is still empty, so the removal finds nothing.
  EXPECT_FALSE(RemoveHashKey(&table_, "b")) << "empty bucket";
  // A null key is refused without touching the table.
  EXPECT_FALSE(RemoveHashKey(&table_, nullptr));
}

TEST_F(HashTableTest, KeysOfAnEmptyTableAreJustTheEndMarker) {
  // Even an empty table yields an allocated array holding just the null terminator, so the caller
  // must still free it.
  char** keys = GetHashKeys(&table_);
  ASSERT_NE(keys, nullptr);
  EXPECT_EQ(keys[0], nullptr);
  std::free(keys);
}

TEST_F(HashTableTest, KeysAreTheTablesOwnTexts) {
  PutHashValue(&table_, "a", &one_);
  char** keys = GetHashKeys(&table_);
  ASSERT_NE(keys, nullptr);
  // The array element is the very pointer the entry holds, not a copy, which is why only the array
  // is freed.
  EXPECT_EQ(keys[0], GetHashEntry(&table_, "a")->name);
  std::free(keys);
}

TEST_F(HashTableTest, MergeAddsMissingKeysAndKeepsTheTargetsValues) {
  HashTable source{};
  // A source with a different bucket count (3) shows that merging does a key-by-key lookup in the
  // target rather than copying buckets across.
  ASSERT_TRUE(InitHashTable(&source, 3));
  PutHashValue(&source, "shared", &one_);
  PutHashValue(&source, "only-in-source", &two_);
  PutHashValue(&table_, "shared", &three_);

  // Keys missing from the target are added with the source's value pointer. Keys the target
  // already has keep the target's value, and the source is left unchanged.
  EXPECT_TRUE(MergeHashTable(&source, &table_));
  EXPECT_EQ(GetHashValue(&table_, "shared"), &three_);
  EXPECT_EQ(GetHashValue(&table_, "only-in-source"), &two_);
  EXPECT_EQ(GetHashCount(&table_), 2);
  EXPECT_EQ(GetHashCount(&source), 2);
  EXPECT_EQ(GetHashValue(&source, "shared"), &one_);
  EXPECT_NE(GetHashEntry(&table_, "only-in-source")->name,
            GetHashEntry(&source, "only-in-source")->name)
      << "the target takes its own copy of the key";

  FreeHashTable(&source);
  // The target's copy of the key stays readable after the source has been freed.
  EXPECT_STREQ(GetHashEntry(&table_, "only-in-source")->name, "only-in-source");
  EXPECT_FALSE(MergeHashTable(nullptr, &table_));
  EXPECT_FALSE(MergeHashTable(&table_, nullptr));
  // Merging a table into itself succeeds and adds nothing.
  EXPECT_TRUE(MergeHashTable(&table_, &table_));
  EXPECT_EQ(GetHashCount(&table_), 2);
}

TEST_F(HashTableTest, ManyKeysStayRetrievableThroughPutsAndRemovals) {
  std::vector<std::string> keys;
  // 500 keys over 10 buckets give chains of roughly 50 entries, so the removals below hit head
  // entries as well as entries in the middle and at the end of chains.
  for (int i = 0; i < 500; ++i) keys.push_back("key" + std::to_string(i));
  for (size_t i = 0; i < keys.size(); ++i) {
    ASSERT_EQ(PutHashValue(&table_, keys[i].c_str(), &keys[i]), 1);
  }
  for (size_t i = 0; i < keys.size(); i += 2) ASSERT_TRUE(RemoveHashKey(&table_, keys[i].c_str()));
  EXPECT_EQ(GetHashCount(&table_), 250);
  for (size_t i = 0; i < keys.size(); ++i) {
    // Odd-indexed keys still map to their own string's address; the removed even ones read as
    // null.
    EXPECT_EQ(GetHashValue(&table_, keys[i].c_str()), i % 2 ? &keys[i] : nullptr) << keys[i];
  }
  EXPECT_EQ(Keys().size(), 250u);
}

}  // namespace
