// String-keyed hash table with separate chaining, empty head entries and owned key copies.
#include "common/hashtable.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t kDefaultBucketCount = 10;

// Every lookup, insert, removal and count starts here; bucketCount becomes positive only after
// every head entry exists, so a half-built table is refused.
bool IsUsable(const HashTable* table) {
  return table != nullptr && table->buckets != nullptr && table->bucketCount > 0;
}

// Copies the terminator as well (strlen + 1 bytes); answers null when malloc fails, which the
// caller reports as out of memory.
char* CopyKey(const char* key) {
  size_t size = std::strlen(key) + 1;
  char* copy = static_cast<char*>(std::malloc(size));
  if (copy != nullptr) std::memcpy(copy, key, size);
  return copy;
}

// calloc leaves name, value and next null, which is exactly the empty head of a bucket without
// keys.
HashEntry* NewEmptyEntry() {
  return static_cast<HashEntry*>(std::calloc(1, sizeof(HashEntry)));
}

void FreeEntry(HashEntry* entry) {
  std::free(entry->name);
  std::free(entry);
}

void MakeEmpty(HashTable* table) {
  table->buckets = nullptr;
  table->bucketCount = 0;
}

// Releases the first `count` chains (every entry and key) and the bucket array.
void FreeBuckets(HashTable* table, int32_t count) {
  // InitHashTable passes the number of heads made before a failure; slots past that are still null
  // from calloc.
  for (int32_t i = 0; i < count; ++i) {
    HashEntry* entry = table->buckets[i];
    while (entry != nullptr) {
      HashEntry* next = entry->next;
      FreeEntry(entry);
      entry = next;
    }
  }
  std::free(table->buckets);
  MakeEmpty(table);
}

HashEntry* FindEntry(const HashTable* table, const char* key) {
  if (!IsUsable(table) || key == nullptr) return nullptr;
  HashEntry* entry = table->buckets[GetHashIndex(table, key)];
  // An empty head never has followers, since RemoveHashKey promotes a follower instead of emptying
  // a head that has one; so this means the bucket holds no key, and strcmp below never sees a null
  // name.
  if (entry->name == nullptr) return nullptr;   // empty bucket
  for (; entry != nullptr; entry = entry->next) {
    if (std::strcmp(entry->name, key) == 0) return entry;
  }
  return nullptr;
}

int32_t ChainLength(const HashEntry* head) {
  // The empty head is not a key; otherwise the head and every follower count.
  if (head->name == nullptr) return 0;
  int32_t length = 0;
  for (const HashEntry* entry = head; entry != nullptr; entry = entry->next) ++length;
  return length;
}

}  // namespace

bool InitHashTable(HashTable* table, int32_t bucketCount) {
  if (table == nullptr) return false;
  // Cleared before any check, so every false answer leaves an empty record that FreeHashTable
  // ignores.
  MakeEmpty(table);
  if (bucketCount < 0) return false;
  if (bucketCount == 0) bucketCount = kDefaultBucketCount;
  table->buckets = static_cast<HashEntry**>(std::calloc(static_cast<size_t>(bucketCount),
                                                        sizeof(HashEntry*)));
  if (table->buckets == nullptr) return false;
  for (int32_t i = 0; i < bucketCount; ++i) {
    table->buckets[i] = NewEmptyEntry();
    if (table->buckets[i] == nullptr) {
      // Releases the i heads made so far and the array, and empties the record.
      FreeBuckets(table, i);
      return false;
    }
  }
  // Set last: until here IsUsable refuses the table.
  table->bucketCount = bucketCount;
  return true;
}

int32_t GetHashIndex(const HashTable* table, const char* key) {
  if (!IsUsable(table) || key == nullptr) return -1;
  // h = (h * 26 + b) mod bucketCount for each byte, with the remainder taken once every six
  // bytes instead of at each (a division per byte dominated the hashing of long keys): the result
  // is the same, and after a remainder h < 2^31, so six more steps stay below
  // 2^31 * 26^6 + 255 * 26^6 < 2^60 in 64-bit arithmetic.
  const uint64_t buckets = static_cast<uint64_t>(table->bucketCount);
  uint64_t h = 0;
  int steps = 0;
  for (const unsigned char* b = reinterpret_cast<const unsigned char*>(key); *b != 0; ++b) {
    h = h * 26 + *b;
    if (++steps == 6) {
      h %= buckets;
      steps = 0;
    }
  }
  // One last remainder covers any bytes since the previous one. For bucketCount 10 and key "ab"
  // (bytes 97, 98): h = 97, then 97 * 26 + 98 = 2620, and 2620 mod 10 gives bucket 0.
  return static_cast<int32_t>(h % buckets);
}

int PutHashValue(HashTable* table, const char* key, void* value) {
  if (!IsUsable(table) || key == nullptr) return 0;
  HashEntry* head = table->buckets[GetHashIndex(table, key)];
  // The first key of a bucket goes into its head entry; nothing is allocated besides the key copy.
  if (head->name == nullptr) {
    char* name = CopyKey(key);
    if (name == nullptr) return 0;
    head->name = name;
    head->value = value;
    return 1;
  }
  // last ends on the tail, so a new key is appended after every older one in its chain.
  HashEntry* last = head;
  for (HashEntry* entry = head; entry != nullptr; entry = entry->next) {
    if (std::strcmp(entry->name, key) == 0) {
      entry->value = value;   // the stored key text stays
      return 1;
    }
    last = entry;
  }
  // Both allocations are made before the chain is touched, so a failure changes nothing.
  HashEntry* added = NewEmptyEntry();
  char* name = CopyKey(key);
  if (added == nullptr || name == nullptr) {
    std::free(added);
    std::free(name);
    return 0;
  }
  added->name = name;
  added->value = value;
  last->next = added;
  return 1;
}

bool ContainsHashKey(const HashTable* table, const char* key) {
  return FindEntry(table, key) != nullptr;
}

void* GetHashValue(const HashTable* table, const char* key) {
  HashEntry* entry = FindEntry(table, key);
  return entry != nullptr ? entry->value : nullptr;
}

HashEntry* GetHashEntry(const HashTable* table, const char* key) {
  return FindEntry(table, key);
}

bool RemoveHashKey(HashTable* table, const char* key) {
  if (!IsUsable(table) || key == nullptr) return false;
  // Kept as a pointer to the bucket slot so that promoting a follower rewrites the bucket array.
  HashEntry** slot = &table->buckets[GetHashIndex(table, key)];
  HashEntry* head = *slot;
  if (head->name == nullptr) return false;
  if (std::strcmp(head->name, key) == 0) {
    if (head->next != nullptr) {
      *slot = head->next;    // the follower becomes the bucket's head
      FreeEntry(head);
    } else {
      std::free(head->name); // the head stays, empty again
      head->name = nullptr;
      head->value = nullptr;
    }
    return true;
  }
  // The head was matched above; walking by predecessor lets a match be unlinked from the entry
  // before it.
  for (HashEntry* previous = head; previous->next != nullptr; previous = previous->next) {
    HashEntry* entry = previous->next;
    if (std::strcmp(entry->name, key) == 0) {
      previous->next = entry->next;
      FreeEntry(entry);
      return true;
    }
  }
  return false;
}

int GetHashCount(const HashTable* table) {
  if (!IsUsable(table)) return 0;
  int count = 0;
  for (int32_t i = 0; i < table->bucketCount; ++i) count += ChainLength(table->buckets[i]);
  return count;
}

char** GetHashKeys(const HashTable* table) {
  if (table == nullptr) return nullptr;
  int count = GetHashCount(table);
  // count + 1 zeroed slots, so the last one stays the null terminator; a table that is not usable
  // gets an array holding only that null.
  char** keys = static_cast<char**>(std::calloc(static_cast<size_t>(count) + 1, sizeof(char*)));
  if (keys == nullptr) return nullptr;
  int next = 0;
  for (int32_t i = 0; IsUsable(table) && i < table->bucketCount; ++i) {
    const HashEntry* head = table->buckets[i];
    if (head->name == nullptr) continue;
    for (const HashEntry* entry = head; entry != nullptr; entry = entry->next) {
      keys[next++] = entry->name;
    }
  }
  return keys;
}

void FreeHashTable(HashTable* table) {
  if (table == nullptr || table->buckets == nullptr) return;
  FreeBuckets(table, table->bucketCount);
}

bool MergeHashTable(const HashTable* source, HashTable* target) {
  if (source == nullptr || target == nullptr) return false;
  // A table merged into itself gains nothing, and an empty or uninitialised source has nothing to
  // give, so both count as success.
  if (source == target || !IsUsable(source)) return true;
  for (int32_t i = 0; i < source->bucketCount; ++i) {
    const HashEntry* head = source->buckets[i];
    if (head->name == nullptr) continue;
    for (const HashEntry* entry = head; entry != nullptr; entry = entry->next) {
      // Checked first so a key target already holds keeps target's value; PutHashValue alone would
      // replace it.
      if (ContainsHashKey(target, entry->name)) continue;
      // A target that is not usable also makes PutHashValue answer 0, so the merge answers false.
      if (PutHashValue(target, entry->name, entry->value) != 1) return false;
    }
  }
  return true;
}
