// The records of data objects: DataObject, RowCollection, RowUnit.
//
// Plain records shared by the data-object modules; their meaning, ownership and operations are in
// store/persistence/dataobject.h.
#pragma once

#include <cstdint>

#include "common/hashtable.h"
#include "common/mempool.h"
#include "common/vector.h"
#include "store/db/selectquery.h"
#include "store/dictionary/dictionarymodel.h"

struct RowUnit {
  char* tableName;
  int32_t columnCount;   // number of values
  void** values;         // one per column of the collection, in columnNames order; none is NULL
  int32_t* lengths;      // byte length of each value (0 for NULL)
  uint8_t state;         // ROW_IN_DATABASE 1, ROW_NEW 2, ROW_UPDATED 4, ROW_DELETED 8; 0 unsaved
  RowUnit* next;
};

struct RowCollection {
  char* tableName;
  TableDefn* tableDefn;        // borrowed from the dictionary
  char** columnNames;          // ending with none, in the order of the units' values
  uint8_t* columnTypes;        // type code of each column
  RowUnit* firstRowUnit;
  RowUnit* currentRowUnit;     // cursor of GotoNextRowUnit and GetLastRowUnit
  RowCollection* next;
  // Private to the data-object modules: the last unit (constant-time appends), the number of
  // columns, and each column's position in the table's definition (-1 for none).
  RowUnit* lastRowUnit;
  int32_t columnCount;
  int32_t* definitionPositions;
};

struct DataObject {
  MemPool* pool;                // first field: the list builders take the object as a pool
  HashTable* keyTable;          // key string -> RowUnit; grows with the number of units. Wholly
                                // in the pool: read it with the hash-table look-ups only
  int32_t tableCount;
  Vector* tableList;            // table names, each once (record, nodes and names in the pool)
  SelectQuery* selectQuery;     // the query the object was made from, or none
  RowCollection* firstCollection;
  RowCollection* currentCollection;
  // Private to the data-object modules: the last collection, the number of keys, and the select
  // query the object owns (made by the store for it, or a clone's copy), freed with the object.
  RowCollection* lastCollection;
  int32_t keyCount;
  SelectQuery* ownedQuery;
};
