// Changing data-object row units; see dataobjectchange.h.
#include "store/persistence/dataobjectchange.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "agent/logging/logwriter.h"
#include "common/locklist.h"
#include "store/db/seqgen.h"
#include "store/persistence/dataobjectinternal.h"
#include "store/tables/criteria.h"
#include "store/values/storedintegers.h"
#include "store/values/typecodes.h"
#include "store/values/valueconversion.h"



using namespace dataobject_internal;

namespace {

// Log text for a name that may be none.
const char* Shown(const char* text) { return text != nullptr ? text : "(null)"; }

// The number of values a caller's unit holds for the collection, or -1 (with an [ERROR] line)
// when it holds another number.
int32_t CallerValueCount(const RowUnit* unit, const RowCollection* collection) {
  // Without a value array the unit is refused, unless the collection has no columns at all.
  if (unit->values == nullptr && collection->columnCount > 0) {
    LogError("RowUnit of table %s holds no values.\n", collection->tableName);
    return -1;
  }
  // A columnCount of 0 means the caller left it unset, as CreateRowUnit does, and is taken as the
  // collection's count; any other count must match exactly. For a 4-column collection, counts 0
  // and 4 give 4 and count 3 gives -1.
  if (unit->columnCount != 0 && unit->columnCount != collection->columnCount) {
    LogError("RowUnit holds %d values where the collection of table %s has %d columns.\n",
             unit->columnCount, collection->tableName, collection->columnCount);
    return -1;
  }
  return collection->columnCount;
}

// A scratch copy of a caller's unit with its count set, sharing the caller's arrays.
RowUnit CallerView(const RowUnit* unit, int32_t count) {
  // The view shares the caller's arrays and copies nothing; its link is cleared so it carries none
  // of the caller's chain.
  RowUnit view = *unit;
  view.columnCount = count;
  view.next = nullptr;
  return view;
}

// The object's unit of the caller's unit's key, or none; *key receives the key.
RowUnit* HeldUnit(const RowUnit* unit, const RowCollection* collection, DataObject* dataObject,
                  std::string* key) {
  // The key is built from the caller's values, so the unit found is the one whose key columns hold
  // the same values; it may be the caller's own pointer when the caller passed one of the object's
  // units.
  const int32_t count = CallerValueCount(unit, collection);
  if (count < 0) return nullptr;
  const RowUnit view = CallerView(unit, count);
  if (!UnitKey(collection, &view, key)) return nullptr;
  return UnitOfKey(dataObject, key->c_str());
}

// Maps the collection column to its definition position and compares it with each primary-key
// position; a column unknown to the definition (position -1) is never a key column.
bool IsKeyColumn(const RowCollection* collection, int32_t column) {
  const int32_t position = collection->definitionPositions[column];
  for (int32_t k = 0; k < PrimaryKeyCount(collection->tableDefn); ++k) {
    if (position >= 0 && PrimaryKeyPosition(collection->tableDefn, k) == position) return true;
  }
  return false;
}

// Moves a new unit to the key its values now give; false when another unit holds that key.
bool RekeyUnit(const std::string& oldKey, const std::string& newKey, RowUnit* unit,
               DataObject* dataObject) {
  // An unchanged key needs no move. Otherwise the new key is checked before the old one is
  // removed, so a collision leaves the unit under its old key.
  if (oldKey == newKey) return true;
  if (UnitOfKey(dataObject, newKey.c_str()) != nullptr) return false;
  RemoveKey(dataObject, oldKey.c_str());
  return EnterKey(dataObject, newKey.c_str(), unit);
}

// The key a unit would have with value in column.
bool KeyWithValue(const RowCollection* collection, const RowUnit* unit, int32_t column,
                  const void* value, int32_t length, std::string* key) {
  // Only the pointer and length arrays are copied, so the unit itself is untouched while the
  // would-be key is built; a NULL value enters the key with length 0.
  std::vector<void*> values(unit->values, unit->values + unit->columnCount);
  std::vector<int32_t> lengths(unit->lengths, unit->lengths + unit->columnCount);
  values[static_cast<size_t>(column)] = const_cast<void*>(value);
  lengths[static_cast<size_t>(column)] = value != nullptr ? length : 0;
  RowUnit view = *unit;
  view.values = values.data();
  view.lengths = lengths.data();
  return UnitKey(collection, &view, key);
}

// The value is copied into the pool and the pointer replaced; the earlier copy is not released and
// stays in the pool. ROW_UPDATED is ORed in, so the other state bits are kept. A null value stores
// SQL NULL with length 0.
bool StoreValue(RowUnit* unit, int32_t column, const void* value, int32_t length,
                MemPool* pool) {
  void* copy = nullptr;
  if (value != nullptr) {
    copy = CopyToPool(value, length, pool);
    if (copy == nullptr) {
      LogError("Memcpy Failed.\n");
      return false;
    }
  }
  unit->values[column] = copy;
  unit->lengths[column] = value != nullptr ? length : 0;
  unit->state |= ROW_UPDATED;
  return true;
}

// A row of the table in definition order whose values point into the unit's (nothing copied,
// nothing filled): what criteria evaluate.
struct ScratchRow {
  // The vectors are sized to the definition's column count and start out NULL, so definition
  // columns the collection lacks read as NULL. row points into the vectors, so a ScratchRow is
  // used in place: a copy's row would still point at the source's vectors.
  std::vector<void*> values;
  std::vector<int32_t> lengths;
  RowObject row{};
  ScratchRow(const RowCollection* collection, const RowUnit* unit)
      : values(static_cast<size_t>(DefinitionColumnCount(collection->tableDefn)), nullptr),
        lengths(values.size(), 0) {
    for (int32_t i = 0; i < collection->columnCount && i < unit->columnCount; ++i) {
      const int32_t position = collection->definitionPositions[i];
      // Columns unknown to the definition (position -1), or beyond its count, have no slot and are
      // skipped.
      if (position < 0 || static_cast<size_t>(position) >= values.size()) continue;
      values[static_cast<size_t>(position)] = unit->values[i];
      lengths[static_cast<size_t>(position)] = unit->lengths[i];
    }
    row.values = values.data();
    row.lengths = lengths.data();
    // The unit's state bits travel as the row's flags.
    row.flags = unit->state;
  }
};

// Runs the criteria text over the table's units under gv_tableStoreLock: marks every match
// deleted (firstOnly false) or answers the first match. False when the text does not parse.
bool SelectUnitsOnCriteria(const char* tableName, DataObject* dataObject, const char* criteria,
                           bool firstOnly, RowUnit** match) {
  *match = nullptr;
  RowCollection* collection = FindCollection(dataObject, tableName);
  // Criteria cannot be bound without a definition, so such a collection is treated like a missing
  // table.
  if (collection == nullptr || collection->tableDefn == nullptr) {
    LogError("Table %s is not present in DO.\n", Shown(tableName));
    return false;
  }
  // The lock is held from parsing through the last evaluation; the guard releases it on every
  // return, after the tree, which was made later, has been freed.
  LockListGuard guard(&gv_tableStoreLock);
  std::unique_ptr<CriteriaNode, decltype(&FreeCriteriaTree)> tree(CreateCriteriaTree(criteria),
                                                                  &FreeCriteriaTree);
  if (tree == nullptr) return false;
  // Binding uses the definition's columns, which is why ScratchRow lays out each unit in
  // definition order before evaluation.
  BindCriteriaColumns(collection->tableDefn->columns, tree.get());
  for (RowUnit* unit = collection->firstRowUnit; unit != nullptr; unit = unit->next) {
    const ScratchRow scratch(collection, unit);
    if (!EvaluateCriteria(&scratch.row, tree.get())) continue;
    if (firstOnly) {
      *match = unit;
      return true;
    }
    // Deletion only sets the bit: the unit stays in the chain and under its key. The answer is
    // true whether or not anything matched.
    unit->state |= ROW_DELETED;
  }
  return true;
}

// Reads exactly n arguments, each as const char*; the count must match what the caller passed.
std::vector<const char*> VariadicTexts(int n, va_list arguments) {
  std::vector<const char*> texts;
  for (int i = 0; i < n; ++i) texts.push_back(va_arg(arguments, const char*));
  return texts;
}

}  // namespace

// Inserts a copy, not the caller's unit: the values are copied into the object's pool, completed
// by FillNewUnit, keyed, and only then chained. The caller keeps its unit and arrays.
bool InsertRowUnit(RowUnit* unit, DataObject* dataObject) {
  LogTrace("@@@@  Inside InsertRowUnit @@@@\n");
  if (unit == nullptr || dataObject == nullptr) return false;
  RowCollection* collection = FindCollection(dataObject, unit->tableName);
  if (collection == nullptr) {
    LogError("The RowUnit belongs to Table %s, which is not in DO\n", Shown(unit->tableName));
    return false;
  }
  const int32_t count = CallerValueCount(unit, collection);
  if (count < 0) return false;
  LogDebug("Inserting Row\n");
  const RowUnit view = CallerView(unit, count);
  // After this copy the object no longer refers to the caller's arrays.
  RowUnit* copy = CopyUnitForCollection(&view, collection, nullptr, dataObject->pool);
  if (copy == nullptr || !FillNewUnit(collection, copy, dataObject->pool)) return false;
  std::string key;
  if (!UnitKey(collection, copy, &key)) return false;
  // EnterKey refusing means another unit holds the key; the copy is then left unchained in the
  // pool and nothing in the object changes.
  if (!EnterKey(dataObject, key.c_str(), copy)) {
    LogDebug("Row with keyStr %s already exists.\n", key.c_str());
    return false;
  }
  // The state is set only after the key is entered, replacing any bits the copy carried.
  copy->state = ROW_NEW;
  return AddRowUnitToRowCollection(copy, collection);
}

// The target is found by the key of the caller's values, so an update cannot change key columns:
// values with another key find another unit or none. For a separate caller unit, the values are
// copied into the pool and the held unit takes the new arrays, keeping its place in the chain, its
// key entry and its other state bits.
bool UpdateRowUnit(RowUnit* unit, DataObject* dataObject) {
  LogTrace("@@@@  Inside UpdateRowUnit @@@@\n");
  if (unit == nullptr || dataObject == nullptr) return false;
  RowCollection* collection = FindCollection(dataObject, unit->tableName);
  std::string key;
  RowUnit* held = collection != nullptr ? HeldUnit(unit, collection, dataObject, &key) : nullptr;
  if (held == nullptr) {
    LogError("Row to be updated is not present in DO. \n");
    return false;
  }
  LogDebug("Updating Row\n");
  if (held == unit) {
    held->state |= ROW_UPDATED;  // the caller changed the object's own unit in place
    return true;
  }
  // HeldUnit has already checked the caller's count against the collection, so the collection's
  // count is used directly.
  const RowUnit view = CallerView(unit, collection->columnCount);
  RowUnit* copy = CopyUnitForCollection(&view, collection, nullptr, dataObject->pool);
  if (copy == nullptr) return false;
  held->values = copy->values;
  held->lengths = copy->lengths;
  held->state |= ROW_UPDATED;
  return true;
}

// Marks the unit found by key as deleted; it stays chained and entered under its key, so
// InsertRowUnit with that key still answers false.
bool DeleteRowUnit(RowUnit* unit, DataObject* dataObject) {
  LogTrace("@@@@  Inside DeleteRowUnit @@@@\n");
  if (unit == nullptr || dataObject == nullptr) return false;
  RowCollection* collection = FindCollection(dataObject, unit->tableName);
  std::string key;
  RowUnit* held = collection != nullptr ? HeldUnit(unit, collection, dataObject, &key) : nullptr;
  if (held == nullptr) {
    LogError("Row to be deleted is not present in DO. \n");
    return false;
  }
  held->state |= ROW_DELETED;
  return true;
}

// The same key lookup as UpdateRowUnit. The answer is the object's unit, which the caller may
// change in place and then pass to UpdateRowUnit.
RowUnit* FindRowUnit(RowUnit* unit, DataObject* dataObject) {
  LogTrace("@@@@  Inside FindRowUnit @@@@\n");
  if (unit == nullptr || dataObject == nullptr) return nullptr;
  RowCollection* collection = FindCollection(dataObject, unit->tableName);
  std::string key;
  RowUnit* held = collection != nullptr ? HeldUnit(unit, collection, dataObject, &key) : nullptr;
  if (held == nullptr) LogError("Row to be found is not present in DO. \n");
  return held;
}

// True when the criteria parse, whether or not any unit matched.
bool DeleteRowUnitOnCriteria(const char* tableName, DataObject* dataObject, const char* criteria) {
  LogTrace("@@@@  Inside DeleteRowUnitOnCriteria @@@@\n");
  RowUnit* match = nullptr;
  return SelectUnitsOnCriteria(tableName, dataObject, criteria, false, &match);
}

// None both when nothing matches and when the criteria do not parse.
RowUnit* GetRowUnitOnCriteria(const char* tableName, DataObject* dataObject,
                              const char* criteria) {
  LogTrace("@@@@  Inside DeleteRowUnitOnCriteria @@@@\n");
  RowUnit* match = nullptr;
  SelectUnitsOnCriteria(tableName, dataObject, criteria, true, &match);
  return match;
}

// Sets the column in the collection's last unit, the one most recently chained, and moves the
// collection's currentRowUnit to it.
bool SetValueForRowUnit(const char* columnName, const char* tableName, const void* value,
                        int32_t length, DataObject* dataObject) {
  LogTrace("@@@@ Inside SetValueForRowUnit @@@@@\n");
  RowCollection* collection = FindCollection(dataObject, tableName);
  if (collection == nullptr) {
    LogError(" Table %s is not present in DO\n", Shown(tableName));
    return false;
  }
  const int32_t column = CollectionColumn(collection, columnName);
  if (column < 0) {
    LogError("Passed column %s is not present in DO.\n", Shown(columnName));
    return false;
  }
  // A negative length, or a positive length without a value, is refused; a null value with length
  // 0 stores SQL NULL.
  if (length < 0 || (value == nullptr && length > 0)) return false;
  RowUnit* unit = collection->lastRowUnit;
  // The cursor is moved before the empty test, so on an empty collection it becomes none.
  collection->currentRowUnit = unit;
  if (unit == nullptr) return false;
  // Changing a key column moves the unit in the key table so that the table keeps matching the
  // values. Example: setting a new unit keyed 5 to 7 computes both keys; if another unit holds 7,
  // the call fails with the value and the key left at 5.
  if (IsKeyColumn(collection, column)) {
    // A unit marked as stored in the database keeps its key.
    if ((unit->state & ROW_IN_DATABASE) != 0) {
      LogError("Column %s is a key column of table %s; a stored row keeps its key.\n",
               columnName, collection->tableName);
      return false;
    }
    std::string oldKey, newKey;
    if (!UnitKey(collection, unit, &oldKey) ||
        !KeyWithValue(collection, unit, column, value, length, &newKey)) {
      return false;
    }
    if (!RekeyUnit(oldKey, newKey, unit, dataObject)) {
      LogError("Row with keyStr %s already exists.\n", newKey.c_str());
      return false;
    }
  }
  return StoreValue(unit, column, value, length, dataObject->pool);
}

// For a non-key column every unit gets its own pool copy; a failure part way leaves the earlier
// units changed.
bool SetValueForAllRowUnits(const char* columnName, const char* tableName, const void* value,
                            int32_t length, DataObject* dataObject) {
  LogTrace("@@@@ Inside SetValueForAllRowUnits @@@@@\n");
  RowCollection* collection = FindCollection(dataObject, tableName);
  if (collection == nullptr) {
    LogError(" Table %s is not present in DO\n", Shown(tableName));
    return false;
  }
  const int32_t column = CollectionColumn(collection, columnName);
  if (column < 0) {
    LogError("Passed column is not present in DO.\n");
    return false;
  }
  if (length < 0 || (value == nullptr && length > 0)) return false;
  if (IsKeyColumn(collection, column)) {
    // Every unit would get the same key part: only a lone new unit may take it.
    int32_t units = 0;
    for (RowUnit* unit = collection->firstRowUnit; unit != nullptr; unit = unit->next) {
      ++units;
      if ((unit->state & ROW_IN_DATABASE) != 0) {
        LogError("Column %s is a key column of table %s; a stored row keeps its key.\n",
                 columnName, collection->tableName);
        return false;
      }
    }
    if (units > 1) {
      LogError("Column %s is a key column of table %s; %d rows cannot share one key.\n",
               columnName, collection->tableName, units);
      return false;
    }
    // The single unit is the collection's last, which is the one SetValueForRowUnit changes and
    // rekeys.
    if (units == 1) {
      return SetValueForRowUnit(columnName, tableName, value, length, dataObject);
    }
    // With no units there is nothing to set, and the call succeeds.
    return true;
  }
  for (RowUnit* unit = collection->firstRowUnit; unit != nullptr; unit = unit->next) {
    if (!StoreValue(unit, column, value, length, dataObject->pool)) return false;
  }
  return true;
}

// The temporary unit refers to the caller's arrays and is left in the pool after InsertRowUnit
// copies it. The arrays must hold at least as many entries as the collection has columns, because
// a columnCount of 0 makes InsertRowUnit take the collection's count.
bool InsertRowIntoDO(DataObject* dataObject, const char* tableName, void** values,
                     int32_t* lengths) {
  LogTrace("@@ Inside InsertRowIntoDO @@\n");
  if (dataObject == nullptr) return false;
  RowUnit* unit = CreateRowUnit(tableName, values, lengths, dataObject->pool);
  if (unit == nullptr) {
    LogError("Cannot create rowUnit.\n");
    return false;
  }
  if (!InsertRowUnit(unit, dataObject)) {
    LogError("Cannot Insert RowUnit.\n");
    return false;
  }
  return true;
}

// texts is indexed by collection column and needs columnCount entries; it is not read up to a
// terminator. A null entry gives NULL.
bool InsertStringRowIntoDO(DataObject* dataObject, const char* tableName, char** texts) {
  LogTrace("@@ Inside InsertStringRowIntoDO @@\n");
  RowCollection* collection = FindCollection(dataObject, tableName);
  if (collection == nullptr || texts == nullptr) return false;
  const size_t count = static_cast<size_t>(collection->columnCount);
  // Heap values, released when the unit's copy has been made.
  std::vector<std::unique_ptr<void, decltype(&free)>> owned;
  std::vector<void*> values(count, nullptr);
  std::vector<int32_t> lengths(count, 0);
  for (size_t j = 0; j < count; ++j) {
    if (texts[j] == nullptr) continue;
    // The length starts as the length of the text; the converter may replace it with the stored
    // value's length, which is the length recorded.
    int32_t length = static_cast<int32_t>(strlen(texts[j]));
    void* value = ConvertToColumnValueFromString(texts[j], &length, collection->columnTypes[j]);
    // Every converted value is held, none included, so all heap values are freed when the function
    // returns, after InsertRowUnit has copied them into the pool.
    owned.emplace_back(value, &free);
    if (value == nullptr) continue;  // a text that does not convert stays NULL
    values[j] = value;
    lengths[j] = length;
  }
  RowUnit* unit = CreateRowUnit(tableName, values.data(), lengths.data(), dataObject->pool);
  if (unit == nullptr) {
    LogError("Cannot create RowUnit.\n");
    return false;
  }
  // Set explicitly so that CallerValueCount sees an exact match with the collection.
  unit->columnCount = collection->columnCount;
  const bool inserted = InsertRowUnit(unit, dataObject);
  // The unit stays in the pool after the return, so its pointers to the local vectors are cleared.
  unit->values = nullptr;  // the scratch arrays die here; the object holds its own copy
  unit->lengths = nullptr;
  if (!inserted) {
    LogError("Cannot insert RowUnit.\n");
    return false;
  }
  return true;
}

// Adds an empty collection for a table not yet in the object. Given names, each keeps its spelling
// and takes the type of the definition column it names, or 0 for a name the definition lacks;
// without names, every definition column is selected in definition order. Either way the
// primary-key check of CreateRowCollection applies.
bool AddNewRowCollectionToDO(DataObject* dataObject, const char* tableName, char** columnNames) {
  LogTrace("@@@@  Inside AddNewRowCollectionToDO @@@@\n");
  if (dataObject == nullptr) {
    LogError("DO is NULL.\n");
    return false;
  }
  TableDefn* table = tableName != nullptr ? GetTableDefnByName(tableName) : nullptr;
  if (table == nullptr) {
    LogError("Table Definition not found for %s.\n", Shown(tableName));
    return false;
  }
  // The lookup uses the definition's name, which the new collection will carry, so a second
  // collection for the table is refused.
  if (FindCollection(dataObject, table->name) != nullptr) {
    LogError("Table %s is already in DO.\n", table->name);
    return false;
  }
  std::vector<char*> names;
  std::vector<uint8_t> types;
  if (columnNames != nullptr) {
    for (char** name = columnNames; *name != nullptr; ++name) {
      const int32_t position = DefinitionPosition(table, *name);
      const ColumnDefn* column = DefinitionColumn(table, position);
      names.push_back(*name);
      types.push_back(column != nullptr ? column->dataType : 0);
    }
  } else {
    for (VectorNode* node = table->columns->first; node != nullptr; node = node->next) {
      const ColumnDefn* column = static_cast<const ColumnDefn*>(node->element);
      names.push_back(column->name);
      types.push_back(column->dataType);
    }
  }
  // CreateRowCollection counts names up to a null entry; types gets a matching entry so both
  // vectors keep the same length.
  names.push_back(nullptr);
  types.push_back(0);
  RowCollection* collection =
      CreateRowCollection(table->name, names.data(), types.data(), dataObject->pool);
  if (collection == nullptr || !AddRowCollectionToDO(dataObject, collection)) {
    LogError("ADD ROW COLLECTION FAILED\n");
    return false;
  }
  return true;
}

namespace {

// Copies of the texts in the data object's pool, ending with none. A null text stays none when
// nulls are allowed (a NULL value) and refuses the whole list otherwise (a column needs a name).
char** PoolTextList(DataObject* dataObject, const std::vector<const char*>& texts,
                    bool nullsAllowed) {
  // The array has one extra zeroed slot as terminator, and null texts left in place read as none.
  // On a failed copy the partial copies stay in the pool.
  char** list = static_cast<char**>(
      ZeroedFromPool(dataObject->pool, (texts.size() + 1) * sizeof(char*)));
  if (list == nullptr) return nullptr;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (texts[i] == nullptr && nullsAllowed) continue;
    if (!AllocateAndSetPoolString(&list[i], texts[i], dataObject->pool)) return nullptr;
  }
  return list;
}

}  // namespace

// Reads n names as const char*. n = 0 answers a list holding only the terminator.
char** MakeColumnList(DataObject* dataObject, int n, ...) {
  if (dataObject == nullptr || n < 0) return nullptr;
  va_list arguments;
  va_start(arguments, n);
  const std::vector<const char*> texts = VariadicTexts(n, arguments);
  va_end(arguments);
  return PoolTextList(dataObject, texts, false);
}

// Like MakeColumnList, but a null argument stays none in the list, a NULL value.
char** MakeStringColumnValuesList(DataObject* dataObject, int n, ...) {
  if (dataObject == nullptr || n < 0) return nullptr;
  va_list arguments;
  va_start(arguments, n);
  const std::vector<const char*> texts = VariadicTexts(n, arguments);
  va_end(arguments);
  return PoolTextList(dataObject, texts, true);
}

// Unlike the text lists, this array has no terminator: it holds exactly n lengths.
int32_t* MakeLengthList(DataObject* dataObject, int n, ...) {
  if (dataObject == nullptr || n < 0) return nullptr;
  int32_t* list = static_cast<int32_t*>(
      ZeroedFromPool(dataObject->pool, static_cast<size_t>(n) * sizeof(int32_t)));
  if (list == nullptr) return nullptr;
  va_list arguments;
  va_start(arguments, n);
  for (int i = 0; i < n; ++i) list[i] = va_arg(arguments, int32_t);
  va_end(arguments);
  return list;
}

// Builds a full row in definition order, in the object's pool, from a unit. The unit's values are
// copied to their definition positions, then each still-empty position takes the column default,
// and a non-nullable column with neither refuses the whole row. Allocations made before a failure
// stay in the pool.
RowObject* GetRowObjectFromRowUnit(RowUnit* unit, DataObject* dataObject) {
  LogTrace("@@@@  Inside GetRowObjectFromRowUnit @@@@\n");
  if (unit == nullptr || dataObject == nullptr) return nullptr;
  RowCollection* collection = FindCollection(dataObject, unit->tableName);
  if (collection == nullptr || collection->tableDefn == nullptr) return nullptr;
  const TableDefn* table = collection->tableDefn;
  const int32_t count = DefinitionColumnCount(table);
  MemPool* pool = dataObject->pool;
  RowObject* row = static_cast<RowObject*>(ZeroedFromPool(pool, sizeof(RowObject)));
  if (row == nullptr) return nullptr;
  row->values = static_cast<void**>(ZeroedFromPool(pool, static_cast<size_t>(count) *
                                                             sizeof(void*)));
  row->lengths = static_cast<int32_t*>(ZeroedFromPool(pool, static_cast<size_t>(count) *
                                                                sizeof(int32_t)));
  if (row->values == nullptr || row->lengths == nullptr) return nullptr;
  // Stops at the shorter count, so a unit with fewer values than the collection leaves the rest to
  // defaults.
  for (int32_t i = 0; i < collection->columnCount && i < unit->columnCount; ++i) {
    const int32_t position = collection->definitionPositions[i];
    if (position < 0 || position >= count || unit->values[i] == nullptr) continue;
    row->values[position] = CopyToPool(unit->values[i], unit->lengths[i], pool);
    if (row->values[position] == nullptr) return nullptr;
    row->lengths[position] = unit->lengths[i];
  }
  // Example: for a definition (id, name, created) with created defaulted and a collection holding
  // (id, name), id and name are copied and created receives a copy of its default. A position
  // whose value is NULL in the unit also takes the default where one exists.
  for (int32_t position = 0; position < count; ++position) {
    if (row->values[position] != nullptr) continue;
    const ColumnDefn* column = DefinitionColumn(table, position);
    if (column->defaultValue != nullptr) {
      row->values[position] = CopyToPool(column->defaultValue, column->defaultValueLength, pool);
      if (row->values[position] == nullptr) return nullptr;
      row->lengths[position] = column->defaultValueLength;
    } else if (column->isNullable == 0) {
      LogError("Cannot save RowUnit. Column %s is not not nullable and does not have a default "
               "value\n",
               column->name);
      return nullptr;
    }
  }
  // The unit's state becomes the row's flags.
  row->flags = unit->state;
  return row;
}
