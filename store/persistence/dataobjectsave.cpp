// Saving data objects; see dataobjectsave.h.
#include "store/persistence/dataobjectsave.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include "agent/logging/logwriter.h"
#include "store/db/connectionpool.h"
#include "store/db/dbstatements.h"
#include "store/db/dialectregistry.h"
#include "store/persistence/dataobjectinternal.h"
#include "store/persistence/fksort.h"
#include "store/records/tablerecords.h"

using namespace dataobject_internal;

namespace {

// The kinds of statement a unit state can call for; kNone means the state needs no statement and
// kInvalid means the state has no meaning.
enum class Statement { kNone, kInsert, kUpdate, kDelete, kInvalid };

Statement StatementFor(uint8_t state) {
  // Any state with both 1 and 8 is a delete, whatever else is set, so 9, 13 and 15 all reach
  // kDelete before the switch. The cases below handle only the states without that pair.
  if ((state & ROW_IN_DATABASE) != 0 && (state & ROW_DELETED) != 0) return Statement::kDelete;
  switch (state) {
    case 0:
    case ROW_IN_DATABASE:
    case ROW_DELETED:
    case ROW_NEW | ROW_DELETED:
    case ROW_NEW | ROW_UPDATED | ROW_DELETED:
      return Statement::kNone;
    case ROW_IN_DATABASE | ROW_UPDATED:
      return Statement::kUpdate;
    case ROW_NEW:
    case ROW_NEW | ROW_UPDATED:
      return Statement::kInsert;
    // A combination listed nowhere is invalid. For example, 3 (in database and new) or 12 (updated
    // and deleted) lands here.
    default:
      return Statement::kInvalid;
  }
}

// A row of the unit's table in definition order whose values point into the unit's; nothing is
// copied. The column set marks the columns the collection holds.
struct UnitRow {
  std::vector<void*> values;
  std::vector<int32_t> lengths;
  std::vector<uint8_t> columnSet;
  RowObject row{};
  // Each of the unit's values is placed at its column's position in the table definition. For
  // example, with columns (b, a) at positions (2, 0) in a three-column table, values becomes {a,
  // null, b} and columnSet becomes {1, 0, 1}.
  UnitRow(const RowCollection* collection, const RowUnit* unit)
      : values(static_cast<size_t>(DefinitionColumnCount(collection->tableDefn)), nullptr),
        lengths(values.size(), 0),
        columnSet(values.size(), 0) {
    for (int32_t i = 0; i < collection->columnCount && i < unit->columnCount; ++i) {
      const int32_t position = collection->definitionPositions[i];
      // Positions of -1, or positions beyond the definition's column count, are skipped, so those
      // columns stay null and unset.
      if (position < 0 || static_cast<size_t>(position) >= values.size()) continue;
      values[static_cast<size_t>(position)] = unit->values[i];
      lengths[static_cast<size_t>(position)] = unit->lengths[i];
      columnSet[static_cast<size_t>(position)] = 1;
    }
    // The row points into these vectors, so the UnitRow must outlive every use of row, and the
    // vectors must not be resized.
    row.values = values.data();
    row.lengths = lengths.data();
    row.flags = unit->state;
  }
  // Fills the absent columns of an INSERT with their defaults; false (with the message) for a
  // column that allows no NULL and has no default.
  bool FillForInsert(const TableDefn* table) {
    for (size_t position = 0; position < values.size(); ++position) {
      // A value that is already present is kept. Only columns the collection lacks, or NULL
      // values, are considered for a default.
      if (values[position] != nullptr) continue;
      const ColumnDefn* column = DefinitionColumn(table, static_cast<int32_t>(position));
      if (column->defaultValue != nullptr) {
        // The default's bytes are pointed to, not copied.
        values[position] = column->defaultValue;
        lengths[position] = column->defaultValueLength;
      } else if (column->isNullable == 0) {
        LogError("Cannot save RowUnit. Column %s is not not nullable and does not have a "
                 "default value\n",
                 column->name);
        return false;
      }
    }
    return true;
  }
};

char* StatementText(Statement statement, const RowCollection* collection, UnitRow* unitRow) {
  const char* tableName = collection->tableDefn->name;
  switch (statement) {
    case Statement::kInsert:
      // Only an INSERT fills defaults. An UPDATE passes columnSet, so only the columns the
      // collection holds are written.
      if (!unitRow->FillForInsert(collection->tableDefn)) return nullptr;
      return GenerateInsertQuery(tableName, &unitRow->row);
    case Statement::kUpdate:
      return GenerateUpdateQueryForColumns(tableName, &unitRow->row, unitRow->columnSet.data());
    case Statement::kDelete:
      return GenerateDeleteQuery(tableName, &unitRow->row);
    default:
      return nullptr;
  }
}

bool IsDelete(const RowUnit* unit) { return StatementFor(unit->state) == Statement::kDelete; }

// Saves the units of a collection that are (deletes true) or are not deletes.
bool SaveUnits(RowCollection* collection, DataObject* dataObject, bool deletes) {
  bool saved = true;
  for (RowUnit* unit = collection->firstRowUnit; unit != nullptr; unit = unit->next) {
    // Each unit is tried even after an earlier one failed. The result only records that some unit
    // failed.
    if (IsDelete(unit) != deletes) continue;
    if (!SaveRowUnit(unit, dataObject)) saved = false;
  }
  return saved;
}

}  // namespace

bool SaveRowUnit(RowUnit* unit, DataObject* dataObject) {
  LogTrace("@@@@  Inside SaveRowUnit @@@@\n");
  if (unit == nullptr || dataObject == nullptr) return false;
  const Statement statement = StatementFor(unit->state);
  // States with nothing to issue succeed before any collection or connection is looked up.
  if (statement == Statement::kNone) return true;
  if (statement == Statement::kInvalid) {
    LogError("Invalid State for keyStr.  Cannot Save.\n");
    return false;
  }
  // The unit is matched to its collection by the unit's own table name. The collection's
  // definition positions supply the column order.
  RowCollection* collection = FindCollection(dataObject, unit->tableName);
  if (collection == nullptr || collection->tableDefn == nullptr) {
    LogError("Cannot convert RowUnit to RowObject.\n");
    return false;
  }
  LogDebug("RowState %d\n", unit->state);
  UnitRow unitRow(collection, unit);
  // The statement text is freed by free on every return path below.
  std::unique_ptr<char, decltype(&free)> sql(StatementText(statement, collection, &unitRow),
                                             free);
  if (sql == nullptr) {
    LogError("QueryPtr is NULL.\n");
    return false;
  }
  const char* connectionName = GetConnectionNameForTable(collection->tableDefn->name);
  ConnectionHandle* handle = GetDBConnection(connectionName);
  if (handle == nullptr) {
    LogError("Error in executing update query \n");
    LogError("QUERY : %s\n", sql.get());
    return false;
  }
  const int result = ExecuteUpdate(handle, sql.get());
  // The connection is released before the result is checked, so both failure and success give it
  // back.
  ReleaseDBConnection(connectionName);
  // Any result other than 1 counts as failure, and the unit's state is left unchanged for the next
  // save.
  if (result != 1) {
    LogError("Error in executing update query \n");
    LogError("QUERY : %s\n", sql.get());
    return false;
  }
  // A deleted unit becomes 8 and a written unit becomes 1. StatementFor maps both to kNone, so
  // saving again issues nothing.
  unit->state = statement == Statement::kDelete ? ROW_DELETED : ROW_IN_DATABASE;
  return true;
}

bool SaveRowCollection(RowCollection* collection, DataObject* dataObject) {
  LogTrace("@@@@  Inside SaveRowCollection @@@@\n");
  if (collection == nullptr || dataObject == nullptr) return false;
  const bool written = SaveUnits(collection, dataObject, false);
  const bool deleted = SaveUnits(collection, dataObject, true);
  return written && deleted;
}

bool SaveDataObject(DataObject* dataObject) {
  LogTrace("@@@@  Inside SaveDataObject @@@@\n");
  if (dataObject == nullptr) return false;
  // When the sort fails, the object is left as it was and nothing is saved.
  Vector* sorted = SortTableByFK(dataObject->tableList, dataObject->pool);
  if (sorted == nullptr) return false;
  // The object's table list is replaced by the sorted list, which lives in the object's pool.
  dataObject->tableList = sorted;
  dataObject->tableCount = sorted->count;
  std::vector<RowCollection*> ordered;
  for (const VectorNode* node = sorted->first; node != nullptr; node = node->next) {
    RowCollection* collection =
        FindCollection(dataObject, static_cast<const char*>(node->element));
    // A listed table with no collection in the object has nothing to save and is left out.
    if (collection != nullptr) ordered.push_back(collection);
  }
  bool saved = true;
  for (RowCollection* collection : ordered) {
    if (!SaveUnits(collection, dataObject, false)) saved = false;
  }
  // With CUSTOMER before ORDERS in the sorted list, a new customer is inserted before its orders,
  // while deleted orders are removed before their customer.
  for (auto it = ordered.rbegin(); it != ordered.rend(); ++it) {
    if (!SaveUnits(*it, dataObject, true)) saved = false;
  }
  return saved;
}
