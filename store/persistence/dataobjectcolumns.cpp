// Column lists and positions of data-object collections; see dataobjectcolumns.h.
#include "store/persistence/dataobjectcolumns.h"

#include <cstring>

#include "agent/logging/logwriter.h"
#include "common/stringutils.h"
#include "store/dictionary/dictionarymodel.h"
#include "store/persistence/dataobjectinternal.h"
#include "store/persistence/fksort.h"

using namespace dataobject_internal;

namespace {

// A linear scan with an exact, case-sensitive strcmp, so the list's duplicate check treats "Id"
// and "id" as two names, and building a list from n entries costs up to n²/2 comparisons.
bool ListHolds(const Vector* list, const char* name) {
  for (const VectorNode* node = list->first; node != nullptr; node = node->next) {
    if (std::strcmp(static_cast<const char*>(node->element), name) == 0) return true;
  }
  return false;
}

// Only plain and DISTINCT entries count, so an aggregate or other function entry is never a table
// column even when it names one; the table is matched without regard to case.
bool IsTableColumn(const QueryColumn* column, const char* tableName) {
  return column != nullptr && column->columnName != nullptr && column->tableName != nullptr &&
         (column->columnFunction == QUERY_FUNCTION_NONE ||
          column->columnFunction == QUERY_FUNCTION_DISTINCT) &&
         StringCompareNoCase(column->tableName, tableName) == 0;
}

// The position array is sized for count entries, but the zeroed count field starts at 0 and rises
// only as positions are found, so count never exceeds that size. Returns none if either pool
// allocation fails.
ColumnPositions* NewPositions(int32_t count, MemPool* pool) {
  ColumnPositions* positions =
      static_cast<ColumnPositions*>(ZeroedFromPool(pool, sizeof(ColumnPositions)));
  if (positions == nullptr) return nullptr;
  positions->positions =
      static_cast<int32_t*>(ZeroedFromPool(pool, static_cast<size_t>(count) * sizeof(int32_t)));
  if (positions->positions == nullptr) return nullptr;
  return positions;
}

}  // namespace

Vector* GetColumnListFromSelectQuery(SelectQuery* query, const char* tableName, MemPool* pool) {
  LogTrace("@@@@  Inside GetColumnListFromSelectQuery @@@@\n");
  if (query == nullptr) {
    LogError("SelectQueryPtr is NULL.\n");
    return nullptr;
  }
  const TableDefn* table = tableName != nullptr ? GetTableDefnByName(tableName) : nullptr;
  if (table == nullptr) {
    LogError("No definition for table %s.\n", tableName != nullptr ? tableName : "(null)");
    return nullptr;
  }
  Vector* list = CreatePoolList(pool);
  if (list == nullptr) {
    LogError("AddElement Failed.\n");
    return nullptr;
  }
  // A query with no select list reads every column of the table, in definition order, so the list
  // then follows the definition rather than the query.
  if (query->columns.first == nullptr) {
    for (const VectorNode* node = table->columns->first; node != nullptr; node = node->next) {
      if (!AppendPoolListText(list, static_cast<const ColumnDefn*>(node->element)->name, pool)) {
        LogError("AddElement Failed.\n");
        return nullptr;
      }
    }
    return list;
  }
  for (const VectorNode* node = query->columns.first; node != nullptr; node = node->next) {
    const QueryColumn* column = static_cast<const QueryColumn*>(node->element);
    if (!IsTableColumn(column, tableName) || ListHolds(list, column->columnName)) continue;
    if (!AppendPoolListText(list, column->columnName, pool)) {
      LogError("AddElement Failed.\n");
      return nullptr;
    }
  }
  return list;
}

ColumnPositions* GetColumnIndex(Vector* columnList, const char* tableName, MemPool* pool) {
  LogTrace("@@@@  Inside GetColumnIndex @@@@\n");
  const TableDefn* table = tableName != nullptr ? GetTableDefnByName(tableName) : nullptr;
  if (table == nullptr) {
    LogError("No Table Definition found for table %s.\n", tableName != nullptr ? tableName
                                                                                 : "(null)");
    return nullptr;
  }
  // The table is looked up and logged first, so a null list with an unknown table still logs the
  // error before returning none.
  if (columnList == nullptr) return nullptr;
  ColumnPositions* positions = NewPositions(columnList->count, pool);
  if (positions == nullptr) return nullptr;
  for (const VectorNode* node = columnList->first; node != nullptr; node = node->next) {
    // DefinitionPosition gives a negative value for a name the table lacks, and that name is
    // dropped. Entry i of the result then no longer matches list entry i: the list {id, bogus,
    // name} with name at position 2 gives {0, 2} and count 2.
    const int32_t position = DefinitionPosition(table, static_cast<const char*>(node->element));
    if (position >= 0) positions->positions[positions->count++] = position;
  }
  return positions;
}

ColumnPositions* GetResultColumnPositions(SelectQuery* query, Vector* columnList,
                                          const char* tableName, Vector* tableList,
                                          MemPool* pool) {
  LogTrace("@@@@  Inside GetResultColumnPositions @@@@\n");
  if (query == nullptr || columnList == nullptr || tableName == nullptr) return nullptr;
  const TableDefn* table = GetTableDefnByName(tableName);
  if (table == nullptr) {
    LogError("No definition for table %s.\n", tableName);
    return nullptr;
  }
  ColumnPositions* positions = NewPositions(columnList->count, pool);
  if (positions == nullptr) return nullptr;
  // Without a select list the row holds every column of each table in turn, so this table's
  // columns start after the columns of the tables before its first occurrence. With the list
  // {orders (5 columns), items}, column 2 of items is read at 5 + 2 = 7.
  if (query->columns.first == nullptr) {
    int32_t offset = 0;
    bool found = false;
    for (const VectorNode* node = tableList != nullptr ? tableList->first : nullptr;
         node != nullptr && !found; node = node->next) {
      const char* name = static_cast<const char*>(node->element);
      if (StringCompareNoCase(name, tableName) == 0) {
        found = true;
        break;
      }
      const TableDefn* before = GetTableDefnByName(name);
      if (before == nullptr) {
        LogError("No definition for table %s.\n", name);
        return nullptr;
      }
      offset += DefinitionColumnCount(before);
    }
    // A table missing from tableList, or a null tableList, gives none with no log line.
    if (!found) return nullptr;
    for (const VectorNode* node = columnList->first; node != nullptr; node = node->next) {
      const int32_t position = DefinitionPosition(table, static_cast<const char*>(node->element));
      if (position >= 0) positions->positions[positions->count++] = offset + position;
    }
    return positions;
  }
  // Results follow columnList order. For each name the first matching entry wins, and index counts
  // every select entry, including other tables' entries and function entries. A listed name with
  // no entry adds nothing, so count can be below the list's size.
  for (const VectorNode* listed = columnList->first; listed != nullptr; listed = listed->next) {
    int32_t index = 0;
    for (const VectorNode* node = query->columns.first; node != nullptr;
         node = node->next, ++index) {
      const QueryColumn* column = static_cast<const QueryColumn*>(node->element);
      if (IsTableColumn(column, tableName) &&
          std::strcmp(column->columnName, static_cast<const char*>(listed->element)) == 0) {
        positions->positions[positions->count++] = index;
        break;
      }
    }
  }
  return positions;
}
