// Data-object records, their creation and release, accessors and printing; see dataobject.h.
#include "store/persistence/dataobject.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "agent/logging/logwriter.h"
#include "common/stringutils.h"
#include "store/db/stringbuffer.h"
#include "store/persistence/dataobjectinternal.h"
#include "store/persistence/fksort.h"
#include "store/records/tablerecords.h"
#include "store/values/datetimevalues.h"
#include "store/values/storedintegers.h"
#include "store/values/typecodes.h"



using namespace dataobject_internal;

namespace {

// True only when every primary-key column of the table appears among the names, matched by
// definition position rather than by spelling. For a table keyed on positions 0 and 2 and names
// {"b","a"} with a at position 0 and b at 1, position 2 finds no name and the answer is false.
bool NamesEveryKeyColumn(const TableDefn* table, const char* const* names, int32_t count) {
  for (int32_t k = 0; k < PrimaryKeyCount(table); ++k) {
    const int32_t keyPosition = PrimaryKeyPosition(table, k);
    bool found = false;
    for (int32_t i = 0; i < count && !found; ++i) {
      // An unknown name gives position -1; the keyPosition test keeps it from matching a key
      // position that is itself -1.
      found = keyPosition >= 0 && DefinitionPosition(table, names[i]) == keyPosition;
    }
    if (!found) return false;
  }
  // The loop passes trivially for a table without a primary key, so such a table is refused here;
  // with no names at all the answer is therefore false for every table.
  return PrimaryKeyCount(table) > 0;
}

// Case-insensitive membership test over the list's text elements; a null list holds nothing.
bool TableListHolds(const Vector* list, const char* tableName) {
  if (list == nullptr) return false;
  for (const VectorNode* node = list->first; node != nullptr; node = node->next) {
    if (StringCompareNoCase(static_cast<const char*>(node->element), tableName) == 0) return true;
  }
  return false;
}

// Walks the chain from firstRowUnit, so the cost grows with the number of units.
int32_t CountUnits(const RowCollection* collection) {
  int32_t count = 0;
  for (const RowUnit* unit = collection->firstRowUnit; unit != nullptr; unit = unit->next) ++count;
  return count;
}

// Shared lookup for accessors that log a miss; the format receives the table name, replaced by
// "(null)" when none is given.
RowCollection* CollectionOrError(const char* tableName, DataObject* dataObject,
                                 const char* format) {
  RowCollection* collection = FindCollection(dataObject, tableName);
  if (collection == nullptr) LogError(format, tableName != nullptr ? tableName : "(null)");
  return collection;
}

}  // namespace

// The header comes from calloc, so every field the code does not set starts zeroed: no query, no
// collections, counts 0. The unique_ptr frees the header on each early return and is released only
// once pool, list and key table all exist.
DataObject* CreateDataObject() {
  LogTrace("@@@@  Inside CreateDataObject @@@@\n");
  std::unique_ptr<DataObject, decltype(&free)> dataObject(
      static_cast<DataObject*>(calloc(1, sizeof(DataObject))), free);
  // Any answer of CreateMemPool other than 1 counts as failure, and only the header is freed, by
  // the unique_ptr.
  if (dataObject == nullptr || CreateMemPool(&dataObject->pool, nullptr, nullptr) != 1) {
    LogError("\nMEMORY ALLOCATION FOR DATAOBJECT FAILED\n");
    return nullptr;
  }
  dataObject->tableList = CreatePoolList(dataObject->pool);
  dataObject->keyTable = NewKeyTable(0, dataObject->pool);
  // The list and key table live in the new pool, so destroying the pool on this path releases
  // whichever of them was made.
  if (dataObject->tableList == nullptr || dataObject->keyTable == nullptr) {
    LogError("\nMEMORY ALLOCATION FOR DATAOBJECT FAILED\n");
    DestroyMemPool(dataObject->pool);
    return nullptr;
  }
  return dataObject.release();
}

// The query is released on its own before the pool; collections, units, key table and table list
// all go with DestroyMemPool, and the header, from calloc, with free.
void FreeDataObject(DataObject* dataObject) {
  LogTrace("@@@@  Inside FreeDataObject @@@@\n");
  if (dataObject == nullptr) return;
  if (dataObject->ownedQuery != nullptr) FreeSelectQuery(dataObject->ownedQuery);
  DestroyMemPool(dataObject->pool);
  free(dataObject);
}

// The table and its selected columns are checked before anything is allocated, so a refusal leaves
// the pool untouched. The collection is named with the definition's own table name, not the
// caller's spelling.
RowCollection* CreateRowCollection(const char* tableName, char** columnNames,
                                   uint8_t* columnTypes, MemPool* pool) {
  LogTrace("@@@@  Inside CreateRowCollection @@@@\n");
  TableDefn* table = tableName != nullptr ? GetTableDefnByName(tableName) : nullptr;
  if (table == nullptr) {
    LogError("No Table Definition found for table %s.\n", tableName != nullptr ? tableName
                                                                                 : "(null)");
    return nullptr;
  }
  // The names end at a null entry and a null array counts as none; columnTypes is passed on with
  // the same count, so it needs at least that many entries.
  int32_t count = 0;
  while (columnNames != nullptr && columnNames[count] != nullptr) ++count;
  if (!NamesEveryKeyColumn(table, columnNames, count)) {
    LogError("All Primary key columns were not selected.\n");
    return nullptr;
  }
  RowCollection* collection =
      NewPoolCollection(table->name, table, columnNames, columnTypes, count, pool);
  if (collection == nullptr) LogError("MEMEORY_ALLOCATION_FAILURE.\n");
  return collection;
}

// The unit comes zeroed from the pool, so its state and columnCount are 0 and next is none; only
// the table name is copied, and the value and length arrays are kept as given. A failed name copy
// leaves the zeroed block in the pool.
RowUnit* CreateRowUnit(const char* tableName, void** values, int32_t* lengths, MemPool* pool) {
  LogTrace("@@@@  Inside CreateRowUnit @@@@\n");
  RowUnit* unit = static_cast<RowUnit*>(ZeroedFromPool(pool, sizeof(RowUnit)));
  if (unit == nullptr || !AllocateAndSetPoolString(&unit->tableName, tableName, pool)) {
    return nullptr;
  }
  unit->values = values;
  unit->lengths = lengths;
  return unit;
}

// Appends the collection in constant time through lastCollection. The table list and tableCount
// grow only for a table name not yet listed (compared without case), so tableCount counts distinct
// names; the chain itself is not searched for an existing collection of the table, which
// AddNewRowCollectionToDO checks before calling.
bool AddRowCollectionToDO(DataObject* dataObject, RowCollection* collection) {
  LogTrace("@@@@  Inside AddRowCollectionToDO @@@@\n");
  if (collection == nullptr || dataObject == nullptr) {
    LogError("Cannot add Row Collection to DO.  Row Collection is NULL.\n");
    return false;
  }
  if (!TableListHolds(dataObject->tableList, collection->tableName)) {
    if (!AppendPoolListText(dataObject->tableList, collection->tableName, dataObject->pool)) {
      return false;
    }
    ++dataObject->tableCount;
  }
  if (dataObject->lastCollection != nullptr) {
    dataObject->lastCollection->next = collection;
  } else {
    dataObject->firstCollection = collection;
  }
  dataObject->lastCollection = collection;
  // Clears any link the collection carried so the chain ends here.
  collection->next = nullptr;
  return true;
}

// The same tail append as for collections; the unit's own link is cleared first, so a unit taken
// from another chain does not bring its followers along.
bool AddRowUnitToRowCollection(RowUnit* unit, RowCollection* collection) {
  if (unit == nullptr || collection == nullptr) return false;
  unit->next = nullptr;
  if (collection->lastRowUnit != nullptr) {
    collection->lastRowUnit->next = unit;
  } else {
    collection->firstRowUnit = unit;
  }
  collection->lastRowUnit = unit;
  return true;
}

// Answers the object's own list, not a copy.
Vector* GetTableList(DataObject* dataObject) {
  LogTrace("@@@@  Inside GetTableList @@@@\n");
  if (dataObject == nullptr) {
    LogError("DataObjectPtr is NULL.\n");
    return nullptr;
  }
  return dataObject->tableList;
}

// A null object or name answers false without a log line; the test reads tableList, so it agrees
// with the names recorded by AddRowCollectionToDO.
bool ContainsTableInDO(const char* tableName, DataObject* dataObject) {
  LogTrace("@@@@  Inside ContainsTableInDO @@@@\n");
  return dataObject != nullptr && tableName != nullptr &&
         TableListHolds(dataObject->tableList, tableName);
}

// Besides answering, this makes the found collection the object's currentCollection; a miss leaves
// currentCollection as it was.
RowCollection* GetRowCollection(const char* tableName, DataObject* dataObject) {
  LogTrace("@@@@  Inside GetRowCollection @@@@\n");
  RowCollection* collection =
      CollectionOrError(tableName, dataObject, "Table %s is not present in DO.\n");
  if (collection != nullptr) dataObject->currentCollection = collection;
  return collection;
}

// Each name is copied into the object's pool; on a failed copy the partial list stays in the pool
// until the object is freed.
Vector* GetColumnListFromDO(const char* tableName, DataObject* dataObject) {
  LogTrace("@@@@  Inside GetColumnListFromDO @@@@\n");
  RowCollection* collection = FindCollection(dataObject, tableName);
  if (collection == nullptr) {
    LogError("rowCollectionPtr is NULL.\n");
    return nullptr;
  }
  Vector* list = CreatePoolList(dataObject->pool);
  if (list == nullptr) return nullptr;
  for (int32_t i = 0; i < collection->columnCount; ++i) {
    if (!AppendPoolListText(list, collection->columnNames[i], dataObject->pool)) return nullptr;
  }
  return list;
}

// No log line on a miss. This sets currentCollection but leaves the collection's currentRowUnit
// alone, so GotoNextRowUnit continues from wherever its cursor stood.
RowUnit* GetFirstRowUnit(const char* tableName, DataObject* dataObject) {
  LogTrace("@@@@  Inside GetFirstRowUnit @@@@\n");
  RowCollection* collection = FindCollection(dataObject, tableName);
  if (collection == nullptr) return nullptr;
  dataObject->currentCollection = collection;
  return collection->firstRowUnit;
}

// Moves the collection's cursor to the last unit, so a following GotoNextRowUnit answers none.
RowUnit* GetLastRowUnit(const char* tableName, DataObject* dataObject) {
  LogTrace("@@@@  Inside GetLastRowUnit @@@@\n");
  RowCollection* collection =
      CollectionOrError(tableName, dataObject, "Table %s not present in DO\n");
  if (collection == nullptr) return nullptr;
  collection->currentRowUnit = collection->lastRowUnit;
  return collection->lastRowUnit;
}

// n counts from 1: for n = 3 the loop advances twice, from the first unit to the third. Any n of 1
// or less answers the first unit; a table with no units, or with fewer than n, logs and answers
// none.
RowUnit* GetNthRowUnit(int32_t n, const char* tableName, DataObject* dataObject) {
  LogTrace("@@@@  Inside GetNthRowUnit @@@@\n");
  RowCollection* collection = FindCollection(dataObject, tableName);
  RowUnit* unit = collection != nullptr ? collection->firstRowUnit : nullptr;
  for (int32_t i = 1; i < n && unit != nullptr; ++i) unit = unit->next;
  if (unit == nullptr) LogError("Cannot get %d row. \n", n);
  return unit;
}

// A cursor over the chain, kept in currentRowUnit. With units A and B, successive calls answer A,
// B, then none (the cursor is now none), then A again, because a none cursor restarts from
// firstRowUnit.
RowUnit* GotoNextRowUnit(RowCollection* collection) {
  LogTrace("@@@@  Inside GotoNextRowUnit @@@@\n");
  if (collection == nullptr) {
    LogError("RowCollectionPtr is NULL.\n");
    return nullptr;
  }
  if (collection->currentRowUnit != nullptr) {
    collection->currentRowUnit = collection->currentRowUnit->next;
    if (collection->currentRowUnit == nullptr) LogDebug("Reached end of rowUnits.\n");
    return collection->currentRowUnit;
  }
  if (collection->firstRowUnit == nullptr) {
    LogError("No RowUnits present in RowCollection.\n");
    return nullptr;
  }
  collection->currentRowUnit = collection->firstRowUnit;
  return collection->currentRowUnit;
}

// Answers the stored pointer itself, pointing into the unit's data rather than a copy. The
// columnCount test covers a first unit that holds fewer values than the collection has columns.
void* GetFirstValue(const char* columnName, const char* tableName, DataObject* dataObject) {
  LogTrace("@@@@  Inside GetFirstValue @@@@\n");
  RowCollection* collection = FindCollection(dataObject, tableName);
  const int32_t column = CollectionColumn(collection, columnName);
  if (column < 0) {
    LogError("Invalid Column Entered.\n");
    return nullptr;
  }
  const RowUnit* unit = collection->firstRowUnit;
  if (unit == nullptr || column >= unit->columnCount) return nullptr;
  return unit->values[column];
}

// *length is zeroed first so every failure reports length 0; it receives the real length only when
// the pool copy succeeded. The copy lives in the object's pool until the object is freed.
void* GetColumnValueFromDO(DataObject* dataObject, const char* tableName, const char* columnName,
                           int32_t n, int32_t* length) {
  LogTrace("@@@@  Inside GetColumnValueFromDO @@@@\n");
  if (length != nullptr) *length = 0;
  RowCollection* collection = FindCollection(dataObject, tableName);
  const int32_t column = CollectionColumn(collection, columnName);
  if (column < 0) {
    LogError("Invalid Column Entered.\n");
    return nullptr;
  }
  const RowUnit* unit = collection->firstRowUnit;
  // The same 1-based walk as GetNthRowUnit: n of 1 or less reads the first unit.
  for (int32_t i = 1; i < n && unit != nullptr; ++i) unit = unit->next;
  if (unit == nullptr || column >= unit->columnCount || unit->values[column] == nullptr) {
    return nullptr;
  }
  void* copy = CopyToPool(unit->values[column], unit->lengths[column], dataObject->pool);
  if (copy != nullptr && length != nullptr) *length = unit->lengths[column];
  return copy;
}

bool GetColumnValuesFromDO(const char* columnName, const char* tableName, DataObject* dataObject,
                           void*** values, int32_t** lengths, int32_t* count) {
  LogTrace("@@@@  Inside GetColumnValuesFromDO @@@@\n");
  // The outputs are reset before any lookup, so every false answer after this point leaves none
  // and 0 in them.
  if (values == nullptr || lengths == nullptr || count == nullptr) return false;
  *values = nullptr;
  *lengths = nullptr;
  *count = 0;
  RowCollection* collection = FindCollection(dataObject, tableName);
  const int32_t column = CollectionColumn(collection, columnName);
  if (column < 0) {
    LogError("Invalid Column Entered.\n");
    return false;
  }
  // The arrays are sized to all units and zeroed, so a unit whose value is NULL, or that holds too
  // few values, leaves none and length 0 at its index; index i is the unit's place in the chain.
  // Unlike GetColumnValueFromDO, the entries are the stored pointers, not copies.
  const int32_t units = CountUnits(collection);
  void** valueArray = static_cast<void**>(
      ZeroedFromPool(dataObject->pool, static_cast<size_t>(units) * sizeof(void*)));
  int32_t* lengthArray = static_cast<int32_t*>(
      ZeroedFromPool(dataObject->pool, static_cast<size_t>(units) * sizeof(int32_t)));
  if (valueArray == nullptr || lengthArray == nullptr) return false;
  int32_t i = 0;
  for (const RowUnit* unit = collection->firstRowUnit; unit != nullptr; unit = unit->next, ++i) {
    if (column < unit->columnCount && unit->values[column] != nullptr) {
      valueArray[i] = unit->values[column];
      lengthArray[i] = unit->lengths[column];
    }
  }
  *values = valueArray;
  *lengths = lengthArray;
  *count = units;
  return true;
}

// A null object counts as empty; a single collection, even one without units, makes it non-empty.
bool IsDOEmpty(DataObject* dataObject) {
  LogTrace("@@@@  Inside IsDOEmpty @@@@\n");
  return dataObject == nullptr || dataObject->firstCollection == nullptr;
}

// Builds one cell of the form " value\t" for the type code. cell starts empty, so a type code
// outside these branches appends nothing and still answers the result of the append.
bool PrintRowUnitValue(const void* value, StringBuffer* buffer, uint8_t typeCode) {
  if (buffer == nullptr) return false;
  char cell[96];
  cell[0] = '\0';
  if (value == nullptr) {
    snprintf(cell, sizeof(cell), " NULL\t");
  } else if (IsIntegerType(typeCode) || typeCode == VEL_SQL_BOOLEAN) {
    // Booleans are read as a 1-byte stored integer and other integers at their type's stored
    // width; unsigned types go through the unsigned loader and %PRIu64, so their high values do
    // not print as negative.
    const int width = typeCode == VEL_SQL_BOOLEAN ? 1 : IntegerTypeWidth(typeCode);
    if (IsUnsignedIntegerType(typeCode)) {
      snprintf(cell, sizeof(cell), " %" PRIu64 "\t", LoadStoredUnsigned(value, width));
    } else {
      snprintf(cell, sizeof(cell), " %" PRId64 "\t", LoadStoredSigned(value, width));
    }
  } else if (typeCode == VEL_SQL_FLOAT || typeCode == VEL_SQL_REAL) {
    // memcpy reads the value without assuming the stored bytes are aligned for a float; the float
    // is widened to double because %f takes a double.
    float single = 0;
    std::memcpy(&single, value, sizeof(single));
    snprintf(cell, sizeof(cell), " %f\t", static_cast<double>(single));
  } else if (typeCode == VEL_SQL_DOUBLE) {
    double number = 0;
    std::memcpy(&number, value, sizeof(number));
    snprintf(cell, sizeof(cell), " %f\t", number);
  } else if (typeCode == VEL_SQL_DATE || typeCode == VEL_SQL_TIME ||
             typeCode == VEL_SQL_DATETIME) {
    // The text comes from the heap and is freed by the unique_ptr on every path; when the
    // conversion gives none, control falls through to the empty cell below.
    std::unique_ptr<char, decltype(&free)> text(
        VelDateTimeToString(static_cast<const VelDateTime*>(value)), free);
    if (text != nullptr) {
      return AppendStringBuffer(buffer, " ") == 1 && AppendStringBuffer(buffer, text.get()) == 1 &&
             AppendStringBuffer(buffer, "\t") == 1;
    }
  } else if (typeCode == VEL_SQL_CHAR || typeCode == VEL_SQL_VARCHAR || typeCode == VEL_SQL_TEXT ||
             typeCode == VEL_SQL_CLOB || typeCode == VEL_SQL_DECIMAL ||
             typeCode == VEL_SQL_NUMERIC) {
    // These types are appended as C strings, so their stored form must end in a NUL; the size of
    // cell does not limit them.
    return AppendStringBuffer(buffer, " ") == 1 &&
           AppendStringBuffer(buffer, static_cast<const char*>(value)) == 1 &&
           AppendStringBuffer(buffer, "\t") == 1;
  }
  // snprintf cuts a cell at 95 characters plus the terminator.
  return AppendStringBuffer(buffer, cell) == 1;
}

// Below log level 3 nothing would reach the log, so the text is not built and the call answers
// true. Otherwise it builds the table list, then for each collection a header row (only when it
// has units) and one line of cells per unit ending in its state number. It logs at [DEBUG] only
// when every append worked, and the buffer text is freed on both outcomes.
bool PrintDataObject(DataObject* dataObject) {
  LogTrace("@@@@  Inside PrintDataObject @@@@\n");
  if (dataObject == nullptr) {
    LogError("Cannot print DataObject.  dataObjectPtr is NULL\n");
    return false;
  }
  if (GetLogLevel() < 3) return true;  // the text would not be written
  StringBuffer buffer{};
  if (InitDefaultStringBuffer(&buffer) != 1) return false;
  bool ok = AppendStringBuffer(&buffer, "Tables selected in DataObject: \n") == 1;
  // CreateDataObject answers no object without a tableList, so it is read without a null test.
  for (const VectorNode* node = dataObject->tableList->first; node != nullptr && ok;
       node = node->next) {
    ok = AppendStringBuffer(&buffer, static_cast<const char*>(node->element)) == 1 &&
         AppendStringBuffer(&buffer, "\n") == 1;
  }
  ok = ok && AppendStringBuffer(&buffer, "*************\n") == 1;
  for (const RowCollection* collection = dataObject->firstCollection;
       collection != nullptr && ok; collection = collection->next) {
    ok = AppendStringBuffer(&buffer, "Table Name: ") == 1 &&
         AppendStringBuffer(&buffer, collection->tableName) == 1 &&
         AppendStringBuffer(&buffer, "\n") == 1;
    if (collection->firstRowUnit != nullptr) {
      for (int32_t i = 0; i < collection->columnCount && ok; ++i) {
        ok = AppendStringBuffer(&buffer, " ") == 1 &&
             AppendStringBuffer(&buffer, collection->columnNames[i]) == 1 &&
             AppendStringBuffer(&buffer, "\t") == 1;
      }
      ok = ok && AppendStringBuffer(&buffer, "RowState\n") == 1;
    }
    for (const RowUnit* unit = collection->firstRowUnit; unit != nullptr && ok;
         unit = unit->next) {
      // Printing stops at the shorter of the unit's and the collection's column counts, so a unit
      // holding fewer values prints only those.
      for (int32_t i = 0; i < unit->columnCount && i < collection->columnCount && ok; ++i) {
        ok = PrintRowUnitValue(unit->values[i], &buffer, collection->columnTypes[i]);
      }
      char state[16];
      snprintf(state, sizeof(state), "%d\n", unit->state);
      ok = ok && AppendStringBuffer(&buffer, state) == 1;
    }
    ok = ok && AppendStringBuffer(&buffer, "\n\n") == 1;
  }
  if (ok) LogDebug("\n%s\n", buffer.text);
  free(buffer.text);
  return ok;
}

// Only the first columnCount values are freed one by one: a unit straight from CreateRowUnit has
// columnCount 0, so for it only the arrays, the name and the header are freed. Each part is given
// to free, so each must come from the heap.
void FreeRowUnit(RowUnit* unit) {
  LogTrace("@@@@  Inside FreeRowUnit @@@@\n");
  if (unit == nullptr) return;
  if (unit->values != nullptr) {
    for (int32_t i = 0; i < unit->columnCount; ++i) free(unit->values[i]);
  }
  free(unit->values);
  free(unit->lengths);
  free(unit->tableName);
  free(unit);
}
