// Cloning and merging data objects; see dataobjectmerge.h.
#include "store/persistence/dataobjectmerge.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "agent/logging/logwriter.h"
#include "store/persistence/dataobjectinternal.h"
#include "store/persistence/fksort.h"
#include "store/persistence/selectquerycopy.h"
#include "store/records/tablerecords.h"

using namespace dataobject_internal;

namespace {

// Copies a data object whole, or folds one object's rows into another. CloneDataObject makes a
// fresh object and copies the query. It clones each collection unit by unit, entering each unit's
// key into the new key table, and finally copies the source's table order. MergeDataObject finds
// or makes a destination collection for each source collection and maps columns by exact name.
// MergeUnit then reads the source unit's state bits to mark, update, refuse or add the row. New
// units, values and collections all go into the receiving object's pool.
bool Has(uint8_t state, uint8_t bits) { return (state & bits) == bits; }

// The state a unit the destination lacks is added with, or 0 when it is not added.
uint8_t AddedState(uint8_t state) {
  // The cases are checked in order. IN_DATABASE|DELETED stays a deletion, NEW|DELETED is dropped,
  // any other NEW is added as plain NEW, and IN_DATABASE|UPDATED is kept.
  if (Has(state, ROW_IN_DATABASE | ROW_DELETED)) return ROW_IN_DATABASE | ROW_DELETED;
  if (Has(state, ROW_NEW | ROW_DELETED)) return 0;
  if ((state & ROW_NEW) != 0) return ROW_NEW;
  if (Has(state, ROW_IN_DATABASE | ROW_UPDATED)) return ROW_IN_DATABASE | ROW_UPDATED;
  // Only a state that is exactly IN_DATABASE is added as such. Any other combination gives 0 and
  // is not added.
  if (state == ROW_IN_DATABASE) return ROW_IN_DATABASE;
  return 0;
}

// For each destination column, the source column of the same name (-1 for none).
std::vector<int32_t> ColumnMap(const RowCollection* destination, const RowCollection* source) {
  std::vector<int32_t> map(static_cast<size_t>(destination->columnCount), -1);
  for (int32_t i = 0; i < destination->columnCount; ++i) {
    // Matched by exact name, so a destination column the source lacks maps to -1.
    map[static_cast<size_t>(i)] = CollectionColumn(source, destination->columnNames[i]);
  }
  return map;
}

// The destination's unit takes the source's values for the columns the source holds.
bool TakeValues(RowUnit* held, const RowUnit* unit, const std::vector<int32_t>& map,
                MemPool* pool) {
  for (size_t i = 0; i < map.size(); ++i) {
    const int32_t from = map[i];
    if (from < 0 || from >= unit->columnCount || static_cast<int32_t>(i) >= held->columnCount) {
      continue;
    }
    void* copy = nullptr;
    // An absent source value clears the held value to null with length 0 rather than keeping the
    // old one.
    if (unit->values[from] != nullptr) {
      copy = CopyToPool(unit->values[from], unit->lengths[from], pool);
      if (copy == nullptr) return false;
    }
    held->values[i] = copy;
    held->lengths[i] = unit->values[from] != nullptr ? unit->lengths[from] : 0;
  }
  return true;
}

bool MergeUnit(const RowUnit* unit, RowCollection* collection, const std::vector<int32_t>& map,
               DataObject* destination) {
  // The copy is laid out like the destination, so its key uses the destination's column positions.
  // When the row is not added, the copy simply stays in the pool.
  RowUnit* copy = CopyUnitForCollection(unit, collection, map.data(), destination->pool);
  if (copy == nullptr) return false;
  std::string key;
  if (!UnitKey(collection, copy, &key)) return false;
  RowUnit* held = UnitOfKey(destination, key.c_str());
  const uint8_t state = unit->state;
  if (held != nullptr) {
    if (Has(state, ROW_IN_DATABASE | ROW_DELETED)) {
      held->state |= ROW_DELETED;
    } else if ((state & ROW_NEW) != 0 && (state & ROW_DELETED) == 0) {
      // The conflict is logged, but the unit counts as merged and the merge goes on.
      LogError("Cannot Insert Row with keystring %s.  Row already exists.", key.c_str());
    } else if (state == (ROW_IN_DATABASE | ROW_UPDATED)) {
      if (!TakeValues(held, unit, map, destination->pool)) return false;
      held->state |= ROW_UPDATED;
    }
    return true;
  }
  const uint8_t added = AddedState(state);
  if (added == 0) return true;
  // Only rows added as new get generated values and defaults.
  if (added == ROW_NEW && !FillNewUnit(collection, copy, destination->pool)) return false;
  copy->state = added;
  // The key goes in before the unit joins the collection, so a key that cannot be entered never
  // leaves an unindexed unit.
  if (!EnterKey(destination, key.c_str(), copy)) return false;
  return AddRowUnitToRowCollection(copy, collection);
}

}  // namespace

RowUnit* CloneRowUnit(RowUnit* unit, DataObject* newObject, DataObject* source) {
  LogTrace("@@@@  Inside CloneRowUnit @@@@\n");
  if (unit == nullptr || newObject == nullptr) return nullptr;
  // The collection is needed only for its definition and positions to build the key. The source is
  // tried first, then the new object.
  const RowCollection* collection = FindCollection(source, unit->tableName);
  if (collection == nullptr) collection = FindCollection(newObject, unit->tableName);
  if (collection == nullptr) return nullptr;
  // The copy keeps the source unit's column layout and count.
  RowUnit* copy = NewPoolUnit(unit->tableName, unit->columnCount, newObject->pool);
  if (copy == nullptr) return nullptr;
  for (int32_t i = 0; i < unit->columnCount; ++i) {
    if (unit->values[i] == nullptr) continue;
    copy->values[i] = CopyToPool(unit->values[i], unit->lengths[i], newObject->pool);
    if (copy->values[i] == nullptr) return nullptr;
    copy->lengths[i] = unit->lengths[i];
  }
  copy->state = unit->state;
  std::string key;
  if (!UnitKey(collection, copy, &key) || !EnterKey(newObject, key.c_str(), copy)) {
    LogError("Cannot add the newRowUnit into hash table.\n");
    return nullptr;
  }
  return copy;
}

RowCollection* CloneRowCollection(RowCollection* collection, DataObject* newObject,
                                  DataObject* source) {
  LogTrace("@@@@  Inside CloneRowCollection @@@@\n");
  if (collection == nullptr || newObject == nullptr) return nullptr;
  if (collection->tableDefn == nullptr) {
    LogError("No Table Definition found for table %s.\n", collection->tableName);
    return nullptr;
  }
  RowCollection* copy =
      NewPoolCollection(collection->tableName, collection->tableDefn, collection->columnNames,
                        collection->columnTypes, collection->columnCount, newObject->pool);
  if (copy == nullptr) {
    LogError("MEMEORY_ALLOCATION_FAILURE.\n");
    return nullptr;
  }
  for (RowUnit* unit = collection->firstRowUnit; unit != nullptr; unit = unit->next) {
    RowUnit* unitCopy = CloneRowUnit(unit, newObject, source);
    if (unitCopy == nullptr) return nullptr;
    AddRowUnitToRowCollection(unitCopy, copy);
  }
  return copy;
}

DataObject* CloneDataObject(DataObject* dataObject) {
  LogTrace("@@@@  Inside CloneDataObject @@@@\n");
  if (dataObject == nullptr) return nullptr;
  std::unique_ptr<DataObject, decltype(&FreeDataObject)> clone(CreateDataObject(),
                                                               &FreeDataObject);
  if (clone == nullptr) return nullptr;
  // Sized before any unit is entered, because SizeKeyTable acts only on an empty table.
  SizeKeyTable(clone.get(), dataObject->keyCount);  // without memory the table grows instead
  if (dataObject->selectQuery != nullptr) {
    // The clone gets its own copy of the query and records it in ownedQuery.
    clone->ownedQuery = CopySelectQuery(dataObject->selectQuery);
    if (clone->ownedQuery == nullptr) return nullptr;
    clone->selectQuery = clone->ownedQuery;
  }
  for (RowCollection* collection = dataObject->firstCollection; collection != nullptr;
       collection = collection->next) {
    RowCollection* copy = CloneRowCollection(collection, clone.get(), dataObject);
    if (copy == nullptr || !AddRowCollectionToDO(clone.get(), copy)) {
      LogError("Cannot clone DataObject: table %s could not be copied.\n",
               collection->tableName);
      return nullptr;
    }
  }
  // The source's table order (it may have been sorted), each name once.
  Vector* tables = CreatePoolList(clone->pool);
  if (tables == nullptr) return nullptr;
  for (const VectorNode* node = dataObject->tableList->first; node != nullptr;
       node = node->next) {
    if (!AppendPoolListText(tables, static_cast<const char*>(node->element), clone->pool)) {
      return nullptr;
    }
  }
  clone->tableList = tables;
  clone->tableCount = tables->count;
  return clone.release();
}

DataObject* MergeDataObject(DataObject* destination, DataObject* source) {
  LogTrace("@@@@  Inside MergeDataObject @@@@\n");
  if (destination == nullptr || source == nullptr || destination == source) {
    LogError("Cannot merge DataObjects.\n");
    return nullptr;
  }
  for (RowCollection* from = source->firstCollection; from != nullptr; from = from->next) {
    RowCollection* into = FindCollection(destination, from->tableName);
    if (into == nullptr) {
      // Without a definition no collection can be made, so the merge fails.
      into = from->tableDefn == nullptr
                 ? nullptr
                 : NewPoolCollection(from->tableName, from->tableDefn, from->columnNames,
                                     from->columnTypes, from->columnCount, destination->pool);
      if (into == nullptr || !AddRowCollectionToDO(destination, into)) {
        LogError("tempRowCollection is NULL\n");
        return nullptr;
      }
    }
    const std::vector<int32_t> map = ColumnMap(into, from);
    for (RowUnit* unit = from->firstRowUnit; unit != nullptr; unit = unit->next) {
      // A failure stops the merge, but rows merged before it stay in the destination.
      if (!MergeUnit(unit, into, map, destination)) {
        LogError("Cannot merge a RowUnit of table %s.\n", from->tableName);
        return nullptr;
      }
    }
  }
  return destination;
}
