// Data objects: self-contained snapshots of related rows of several tables.
//
// A DataObject holds one RowCollection per table and, in each, one RowUnit per distinct primary
// key; every unit is entered in the object's key table under its key string
// (store/persistence/dataobjectkeys.h). This module owns the three records, their creation and
// release, the read accessors and the printed form. Everything but the DataObject header, the key
// table included, lives in the object's own pool, a child of the root pool, and goes away with
// it; units are never released one by one (FreeRowUnit is for units a caller built on the heap).
//
// Values: a unit holds one stored value per column of its collection, in the stored form of the
// column's type (store/values/valueconversion.h); an absent value (null pointer, length 0) is the
// SQL NULL, and the accessors answer none for it.
//
// A data object is used by one thread at a time. Free every data object before the store's
// shut-down (DeInitTessel): its pool hangs under the root pool, which the shut-down destroys.
#pragma once

#include <cstdint>

#include "common/hashtable.h"
#include "common/mempool.h"
#include "common/vector.h"
#include "store/db/selectquery.h"
#include "store/dictionary/dictionarymodel.h"
#include "store/persistence/dataobjectrecords.h"

// A new empty object (pool, key table, empty table list, no query), or none with [ERROR]
// "\nMEMORY ALLOCATION FOR DATAOBJECT FAILED\n".
DataObject* CreateDataObject();
// Releases the select query the object owns, its pool (destroyed, not only cleared; the key
// table with it) and the header. Nothing for none.
void FreeDataObject(DataObject* dataObject);

// A new empty collection in pool holding copies of the names and types, or none: [ERROR] "All
// Primary key columns were not selected.\n" when the names miss a primary-key column, or for an
// unknown table. The table's definition is looked up; names the definition lacks get position -1.
RowCollection* CreateRowCollection(const char* tableName, char** columnNames,
                                   uint8_t* columnTypes, MemPool* pool);
// A new unit of state 0 in pool that holds the given arrays as they are (they must live at least
// as long as the unit), or none. Its columnCount is 0 until it is inserted: InsertRowUnit reads
// as many values as the table's collection has columns.
RowUnit* CreateRowUnit(const char* tableName, void** values, int32_t* lengths, MemPool* pool);
// Chains the collection at the end and names its table in tableList (once). False for none.
bool AddRowCollectionToDO(DataObject* dataObject, RowCollection* collection);
// Chains the unit at the end of the collection (constant time). False for none.
bool AddRowUnitToRowCollection(RowUnit* unit, RowCollection* collection);

// Accessors.
Vector* GetTableList(DataObject* dataObject);
bool ContainsTableInDO(const char* tableName, DataObject* dataObject);
RowCollection* GetRowCollection(const char* tableName, DataObject* dataObject);
// The collection's column names as a list in the object's pool (never given to FreeVector).
Vector* GetColumnListFromDO(const char* tableName, DataObject* dataObject);
RowUnit* GetFirstRowUnit(const char* tableName, DataObject* dataObject);
RowUnit* GetLastRowUnit(const char* tableName, DataObject* dataObject);
RowUnit* GetNthRowUnit(int32_t n, const char* tableName, DataObject* dataObject);
RowUnit* GotoNextRowUnit(RowCollection* collection);
// The first unit's stored value of the column; none for NULL.
void* GetFirstValue(const char* columnName, const char* tableName, DataObject* dataObject);
// A pool copy of the n-th unit's value (n from 1) with its length in *length (may be none); none
// for NULL or when there is no n-th unit.
void* GetColumnValueFromDO(DataObject* dataObject, const char* tableName, const char* columnName,
                           int32_t n, int32_t* length);
// The values of a column over every unit of the table: *count units, and arrays (in the object's
// pool) of their values (none for NULL) and lengths. False for an unknown table or column.
bool GetColumnValuesFromDO(const char* columnName, const char* tableName, DataObject* dataObject,
                           void*** values, int32_t** lengths, int32_t* count);
bool IsDOEmpty(DataObject* dataObject);

// Writes the object's tables, columns and units at [DEBUG]; nothing is built below that level.
bool PrintDataObject(DataObject* dataObject);
// Appends the printed form of one stored value (see the printed form of the object).
struct StringBuffer;
bool PrintRowUnitValue(const void* value, StringBuffer* buffer, uint8_t typeCode);

// Releases a unit built on the heap by a caller: each value, both arrays, the table name and the
// unit. Never for a unit inside a data object.
void FreeRowUnit(RowUnit* unit);
