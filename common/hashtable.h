// A small string-keyed hash table with separate chaining.
//
// The table owns its bucket array, every entry and a private copy of every key; values belong to
// the caller and are never released here. Each bucket starts with an empty head entry (name null);
// the first key of a bucket is stored in that head entry and later keys in entries appended to the
// chain, so the order of GetHashKeys is bucket by bucket, each chain in insertion order. Keys are
// compared case-sensitively, byte for byte, and occur at most once.
//
// Hash of a key: h = 0; for each byte b (unsigned) h = (h * 26 + b) mod bucketCount.
//
// The table takes no lock; its owner serialises access.
#pragma once

#include <cstdint>

struct HashEntry {
  char* name;        // owned key, or null in the empty head entry of a bucket without keys
  void* value;       // the caller's value
  HashEntry* next;
};

struct HashTable {
  HashEntry** buckets;   // one chain per bucket; each slot always points to an entry
  int32_t bucketCount;
};

// Fills the record without looking at its old contents (FreeHashTable a table before initialising
// it again). bucketCount 0 means 10; a negative count is refused. False when memory runs out
// (nothing stays allocated, the record is left empty) or for a bad argument.
bool InitHashTable(HashTable* table, int32_t bucketCount);
// The key's bucket, or -1 for a null or uninitialised table or a null key.
int32_t GetHashIndex(const HashTable* table, const char* key);
// Stores or replaces the key's value. 1 stored or replaced; 0 when memory runs out (the table is
// then unchanged) or for a null table or key.
int PutHashValue(HashTable* table, const char* key, void* value);
bool ContainsHashKey(const HashTable* table, const char* key);
// The key's value, or null when absent (a key stored with a null value answers null as well).
void* GetHashValue(const HashTable* table, const char* key);
// The key's entry (owned by the table), or null.
HashEntry* GetHashEntry(const HashTable* table, const char* key);
// True when the key was present and is now removed with its entry and key text.
bool RemoveHashKey(HashTable* table, const char* key);
int GetHashCount(const HashTable* table);
// New null-terminated array of the table's own key texts (not copies): free() the array only.
// Null when memory runs out or for a null table.
char** GetHashKeys(const HashTable* table);
// Releases every entry, every key and the bucket array; the values and the record itself stay the
// caller's. The record is left empty, so a second call does nothing.
void FreeHashTable(HashTable* table);
// Puts every key of source that target lacks into target with source's value; keys target already
// holds keep target's value; source is unchanged. False when either is null, or when memory ran
// out part way (the keys put until then stay in target).
bool MergeHashTable(const HashTable* source, HashTable* target);
