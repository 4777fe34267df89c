// Helpers shared by the data-object modules and nothing else: definition look-ups, pool copies,
// unit keys and the key table. Not part of the store's interface.
#pragma once

#include <cstdint>
#include <string>

#include "common/mempool.h"
#include "store/dictionary/dictionarymodel.h"
#include "store/persistence/dataobjectrecords.h"

namespace dataobject_internal {

// The position of the definition's column of that name (exact first, then without regard to
// letter case, as engines answer names in their own case), or -1.
int32_t DefinitionPosition(const TableDefn* table, const char* columnName);
// The definition's column at a position, or none.
const ColumnDefn* DefinitionColumn(const TableDefn* table, int32_t position);
int32_t DefinitionColumnCount(const TableDefn* table);
// The definition position of the i-th primary-key column, or -1.
int32_t PrimaryKeyPosition(const TableDefn* table, int32_t i);
int32_t PrimaryKeyCount(const TableDefn* table);

// A pool copy of length bytes and a zero byte; none for a negative length or without memory.
void* CopyToPool(const void* bytes, int32_t length, MemPool* pool);
// A zero-filled block of size bytes in pool, or none.
void* ZeroedFromPool(MemPool* pool, size_t size);

// A new unit in pool with columnCount absent values, state 0; none without memory.
RowUnit* NewPoolUnit(const char* tableName, int32_t columnCount, MemPool* pool);
// A new empty collection in pool for the table with the given columns (copied); its definition
// positions are worked out once here. None without memory.
RowCollection* NewPoolCollection(const char* tableName, TableDefn* tableDefn,
                                 const char* const* columnNames, const uint8_t* columnTypes,
                                 int32_t columnCount, MemPool* pool);
// The object's collection of the table (names compared without regard to letter case), or none.
RowCollection* FindCollection(const DataObject* dataObject, const char* tableName);
// The position of a column among the collection's names (exact), or -1.
int32_t CollectionColumn(const RowCollection* collection, const char* columnName);

// One part of a key: the text form of a stored value for a type, or the NULL mark.
void AppendKeyPart(const void* value, int32_t length, uint8_t typeCode, std::string* key);
// The key of a unit of a collection: its table, then each primary-key value in key order, each
// part length-prefixed so that no two keys collide. False, with an [ERROR] line, when the unit
// does not hold every key column.
bool UnitKey(const RowCollection* collection, const RowUnit* unit, std::string* key);
// The key from the definition positions of the unit's values (one per value, -1 for none).
bool KeyFromPositions(const TableDefn* table, const int32_t* positions, int32_t count,
                      const RowUnit* unit, std::string* key);

// The object's key table lives wholly in its pool (record, buckets, entries and key texts): enter
// and remove keys only with EnterKey and RemoveKey, never with PutHashValue, RemoveHashKey or
// FreeHashTable, which work on heap blocks.
//
// Enters key -> unit; false when the key is held already or memory runs out. The table grows
// with the number of keys so that look-ups stay constant-time.
bool EnterKey(DataObject* dataObject, const char* key, RowUnit* unit);
RowUnit* UnitOfKey(const DataObject* dataObject, const char* key);
// Removes the key; false when it is not held.
bool RemoveKey(DataObject* dataObject, const char* key);
// An empty key table in pool for about expectedKeys keys; none without memory.
HashTable* NewKeyTable(int32_t expectedKeys, MemPool* pool);
// Gives a still empty key table room for about expectedKeys keys; false without memory (the old
// table stays).
bool SizeKeyTable(DataObject* dataObject, int32_t expectedKeys);

// Fills a new unit's absent generated values (the generator's next number at the column's
// width) and defaults (pool copies). False, with an [ERROR] line, when a generator gives no value
// or sits on a column that cannot hold one.
bool FillNewUnit(const RowCollection* collection, RowUnit* unit, MemPool* pool);
// A pool copy of a unit laid out for the collection: value j is the source's value at
// sourceColumns[j] (-1: absent). None without memory.
RowUnit* CopyUnitForCollection(const RowUnit* source, const RowCollection* collection,
                               const int32_t* sourceColumns, MemPool* pool);

}  // namespace dataobject_internal
