// Small builders that add columns and joins to a SelectQuery; see selectquerybuilders.h.
#include "store/db/selectquerybuilders.h"

#include "agent/logging/logwriter.h"
#include "store/base/entrytrace.h"
#include "store/values/typecodes.h"

namespace {

// A zero-filled list node from the pool, holding element, appended to list.
bool AppendToPoolVector(Vector* list, void* element, MemPool* pool) {
  // The node is not zero-filled; only element and next are set. The pool is not checked here,
  // because both callers refuse a null pool first.
  void* block = AllocateFromMemPool(pool, sizeof(VectorNode));
  if (block == nullptr) return false;
  VectorNode* node = static_cast<VectorNode*>(block);
  node->element = element;
  node->next = nullptr;
  return AddElement(list, node) == 1;
}

// A negative count is refused. names may be none only when count is 0, which yields an empty
// vector. For example, (0, nullptr) is usable and (2, nullptr) is not.
bool NamesUsable(int32_t count, const char* const* names) {
  return count >= 0 && (count == 0 || names != nullptr);
}

}  // namespace

// The elements are plain char* copies, not QueryColumns, even though the list comes from
// CreateColumnList. If a copy fails partway, the copies and nodes already made stay in the pool
// and no vector is returned.
Vector* MakeColumnVector(MemPool* pool, int32_t count, const char* const* names) {
  LogTrace("@@ Inside MakeColumnVector @@\n");
  if (pool == nullptr || !NamesUsable(count, names)) return nullptr;
  Vector* vector = CreateColumnList(pool);
  if (vector == nullptr) return nullptr;
  for (int32_t i = 0; i < count; ++i) {
    char* copy = nullptr;
    if (!AllocateAndSetPoolString(&copy, names[i], pool)) return nullptr;
    if (!AppendToPoolVector(vector, copy, pool)) return nullptr;
  }
  return vector;
}

Vector* MakeColumnVectorForJoin(MemPool* pool, const char* tableName, int32_t count,
                                const char* const* names) {
  LogTrace("@@ Inside MakeColumnVectorForJoin @@\n");
  if (pool == nullptr || !NamesUsable(count, names)) return nullptr;
  Vector* list = CreateColumnList(pool);
  if (list == nullptr) return nullptr;
  for (int32_t i = 0; i < count; ++i) {
    // Every join column gets the same fixed type code and no function, so only the names and the
    // table differ.
    QueryColumn* column = CreateListColumn(tableName, nullptr, names[i], nullptr, 0,
                                           VEL_SQL_INT, QUERY_FUNCTION_NONE, pool);
    if (column == nullptr || AddColumnToList(pool, column, list) != 1) return nullptr;
  }
  return list;
}

bool AddJoinToSelectQuery(SelectQuery* query, const char* baseTable, const char* baseAlias,
                          const char* refTable, const char* refAlias, uint8_t joinType,
                          Vector* baseColumns, Vector* refColumns) {
  LogEntry("AddJoinToSelectQuery");
  if (query == nullptr) return false;
  QueryJoin* join = CreateQueryJoin(baseTable, baseAlias, refTable, refAlias, joinType,
                                    baseColumns, refColumns, query->pool);
  // A join that is made but fails to be added stays in the query's pool, unlinked.
  return join != nullptr && AddQueryJoin(query, join) == 1;
}

bool AddJoinOnColumns(SelectQuery* query, const char* baseTable, const char* baseAlias,
                      const char* refTable, const char* refAlias, uint8_t joinType, int32_t count,
                      const char* const* columnNames) {
  LogEntry("AddJoinOnColumns");
  if (query == nullptr) return false;
  // Columns without a table are qualified by each side's own table, so one list serves both.
  Vector* columns = MakeColumnVectorForJoin(query->pool, nullptr, count, columnNames);
  if (columns == nullptr) return false;
  // Both sides are given the very same Vector object, so a change made through one side's list is
  // seen by the other.
  return AddJoinToSelectQuery(query, baseTable, baseAlias, refTable, refAlias, joinType, columns,
                              columns);
}

bool AddColumnToSelectQuery(SelectQuery* query, const char* tableName, const char* tableAlias,
                            const char* columnName, const char* columnAlias, int32_t userValue,
                            uint8_t dataType, uint8_t columnFunction) {
  LogEntry("AddColumnToSelectQuery");
  if (query == nullptr) return false;
  QueryColumn* column = CreateQueryColumn(tableName, tableAlias, columnName, columnAlias,
                                          userValue, dataType, columnFunction, query->pool);
  // The status of AddSelectColumn is folded into a bool, and a column refused by CreateQueryColumn
  // gives false.
  return column != nullptr && AddSelectColumn(query, column) == 1;
}
