// The select-query model: constructors and list operations over the query's memory pool.
#include "store/db/selectquery.h"

#include <cstdlib>
#include <cstring>

#include "agent/logging/logwriter.h"
#include "common/locklist.h"
#include "common/status.h"
#include "common/stringutils.h"

namespace {

// A zero-filled record of type T from the pool, or none.
template <typename T>
T* AllocateRecord(MemPool* pool) {
  // A missing pool is refused before the allocator is asked. The zero fill below means every
  // pointer field of the new record starts as none and every number as 0, so constructors set only
  // what they were given. For example, a leaf QueryCriterion keeps left, right and parent as none.
  if (pool == nullptr) return nullptr;
  void* block = AllocateFromMemPool(pool, sizeof(T));
  if (block == nullptr) return nullptr;
  memset(block, 0, sizeof(T));
  return static_cast<T*>(block);
}

// Copies text into the pool; an absent text stays absent. False only when a copy failed.
bool CopyOptional(char** out, const char* text, MemPool* pool) {
  *out = nullptr;
  // *out is cleared before this check, so a caller never sees a stale pointer, whether the text is
  // absent or the copy fails.
  if (text == nullptr) return true;
  return AllocateAndSetPoolString(out, text, pool);
}

// Appends element to list with a node taken from pool.
uint8_t AppendPoolNode(Vector* list, void* element, MemPool* pool) {
  // A null list or element is refused before any pool memory is taken. The node comes zero-filled,
  // so its next link starts as none. Any AddElement result other than success becomes
  // KT_STATUS_FAILURE, and a node that could not be linked stays in the pool until the pool is
  // destroyed.
  if (list == nullptr || element == nullptr) return KT_STATUS_FAILURE;
  VectorNode* node = AllocateRecord<VectorNode>(pool);
  if (node == nullptr) return KT_STATUS_FAILURE;
  node->element = element;
  return AddElement(list, node) == KT_STATUS_SUCCESS ? KT_STATUS_SUCCESS : KT_STATUS_FAILURE;
}

// The texts are copied before the codes are checked, so a column refused for a bad code leaves its
// copies in the pool.
QueryColumn* BuildColumn(const char* tableName, const char* tableAlias, const char* columnName,
                         const char* columnAlias, int32_t userValue, uint8_t dataType,
                         uint8_t columnFunction, MemPool* pool) {
  QueryColumn* column = AllocateRecord<QueryColumn>(pool);
  if (column == nullptr) return nullptr;
  if (!CopyOptional(&column->tableName, tableName, pool) ||
      !CopyOptional(&column->tableAlias, tableAlias, pool) ||
      !CopyOptional(&column->columnName, columnName, pool) ||
      !CopyOptional(&column->columnAlias, columnAlias, pool)) {
    return nullptr;
  }
  // dataType is unsigned, so only the upper bound needs a check: 21 is accepted and 22 is refused.
  if (dataType > QUERY_LAST_DATA_TYPE) {
    LogError("\nInvalid Data Type\n");
    return nullptr;
  }
  // Function codes run from 0 (none) to 6 (AVG); 7 and above are refused.
  if (columnFunction > QUERY_FUNCTION_LAST) {
    LogError("\nInvalid Column Function\n");
    return nullptr;
  }
  column->dataType = dataType;
  column->userValue = userValue;
  column->columnFunction = columnFunction;
  return column;
}

// A nameless column, such as a bare function column, never matches. A column that has no table
// matches the name under any tableName, including none. A column that has a table needs an equal
// tableName. For example, column ID of table Users matches ("id", "USERS") but not ("id",
// nullptr), taking 0 from StringCompareNoCase as equal.
bool ColumnMatches(const QueryColumn* column, const char* columnName, const char* tableName) {
  if (column->columnName == nullptr) return false;
  if (StringCompareNoCase(column->columnName, columnName) != 0) return false;
  if (column->tableName == nullptr) return true;
  return tableName != nullptr && StringCompareNoCase(column->tableName, tableName) == 0;
}

// Both sides are required. The new node's column and value stay none from the zero fill, which is
// what marks it as an AND or OR node. Each child's parent is pointed at the new node.
QueryCriterion* CreateLogicalCriterion(QueryCriterion* left, QueryCriterion* right,
                                       uint8_t operator_, MemPool* pool) {
  if (left == nullptr || right == nullptr) {
    LogError("\nEmpty Criterion Assigned\n");
    return nullptr;
  }
  QueryCriterion* node = AllocateRecord<QueryCriterion>(pool);
  if (node == nullptr) return nullptr;
  node->operator_ = operator_;
  node->left = left;
  node->right = right;
  left->parent = node;
  right->parent = node;
  return node;
}

}  // namespace

// The record comes from calloc rather than a pool, because it holds the pool. The zero fill leaves
// criteria, groupBy and sort as none and limit and offset as 0. If the pool cannot be made, the
// vectors hold nothing yet, so freeing the record is all the cleanup needed.
SelectQuery* CreateSelectQuery() {
  SelectQuery* query = static_cast<SelectQuery*>(calloc(1, sizeof(SelectQuery)));
  if (query == nullptr) return nullptr;
  InitVector(&query->columns, nullptr);
  InitVector(&query->joins, nullptr);
  InitVector(&query->tables, nullptr);
  if (CreateMemPool(&query->pool, nullptr, nullptr) != 1) {
    LogError("\nMEMORY ALLOCATION FOR SELECTQUERYPTR FAILED\n");
    free(query);
    return nullptr;
  }
  return query;
}

void FreeSelectQuery(SelectQuery* query) {
  if (query == nullptr) return;
  // Destroying the pool at once keeps a long-running store from collecting empty pools under
  // its root pool.
  DestroyMemPool(query->pool);
  free(query);
}

QueryColumn* CreateQueryColumn(const char* tableName, const char* tableAlias,
                               const char* columnName, const char* columnAlias, int32_t userValue,
                               uint8_t dataType, uint8_t columnFunction, MemPool* pool) {
  // A null name is allowed only together with a function code. For example, COUNT with no column
  // is accepted, while QUERY_FUNCTION_NONE with no name is refused.
  if (columnName == nullptr && columnFunction == QUERY_FUNCTION_NONE) {
    LogError("\nColumn Name is NULL\n");
    return nullptr;
  }
  return BuildColumn(tableName, tableAlias, columnName, columnAlias, userValue, dataType,
                     columnFunction, pool);
}

QueryColumn* CreateListColumn(const char* tableName, const char* tableAlias,
                              const char* columnName, const char* columnAlias, int32_t userValue,
                              uint8_t dataType, uint8_t columnFunction, MemPool* pool) {
  // Unlike CreateQueryColumn, a name is needed here whatever the function code.
  if (columnName == nullptr) {
    LogError("\nColumn Name is NULL\n");
    return nullptr;
  }
  return BuildColumn(tableName, tableAlias, columnName, columnAlias, userValue, dataType,
                     columnFunction, pool);
}

// A null column is refused by AppendPoolNode.
uint8_t AddSelectColumn(SelectQuery* query, QueryColumn* column) {
  if (query == nullptr) return KT_STATUS_FAILURE;
  return AppendPoolNode(&query->columns, column, query->pool);
}

// The whole list is walked under its lock, and every match is unlinked. previous moves forward
// only past kept nodes, so adjacent matches unlink correctly. For example, removing A from A, B, A
// leaves first and last both at B and count at 1.
uint8_t RemoveSelectColumn(SelectQuery* query, const char* columnName, const char* tableName) {
  bool removed = false;
  if (query != nullptr && columnName != nullptr) {
    // Nodes live in the pool, so they are unlinked here rather than released by the Vector.
    Vector* list = &query->columns;
    LockListGuard lock(list);
    VectorNode* previous = nullptr;
    VectorNode* node = list->first;
    while (node != nullptr) {
      VectorNode* next = node->next;
      if (ColumnMatches(static_cast<QueryColumn*>(node->element), columnName, tableName)) {
        // With no kept node yet, the match is the head, so first moves past it.
        if (previous == nullptr)
          list->first = next;
        else
          previous->next = next;
        // When the tail is removed, last falls back to the last kept node, or to none when nothing
        // was kept.
        if (list->last == node) list->last = previous;
        --list->count;
        removed = true;
      } else {
        previous = node;
      }
      node = next;
    }
  }
  // A null query or column name also ends here and is logged as an invalid name.
  if (!removed) LogError("Invalid Column Name");
  return removed ? KT_STATUS_SUCCESS : KT_STATUS_FAILURE;
}

// Both names are optional, so a table with no name or alias can be made.
QueryTable* CreateQueryTable(const char* tableName, const char* tableAlias, MemPool* pool) {
  QueryTable* table = AllocateRecord<QueryTable>(pool);
  if (table == nullptr) return nullptr;
  if (!CopyOptional(&table->tableName, tableName, pool) ||
      !CopyOptional(&table->tableAlias, tableAlias, pool)) {
    return nullptr;
  }
  return table;
}

uint8_t AddQueryTable(SelectQuery* query, QueryTable* table) {
  if (query == nullptr) return KT_STATUS_FAILURE;
  return AppendPoolNode(&query->tables, table, query->pool);
}

// The Vector record itself is taken from the pool, so it lives and dies with the pool.
Vector* CreateColumnList(MemPool* pool) {
  Vector* list = AllocateRecord<Vector>(pool);
  if (list == nullptr) return nullptr;
  InitVector(list, nullptr);
  return list;
}

uint8_t AddColumnToList(MemPool* pool, QueryColumn* column, Vector* list) {
  return AppendPoolNode(list, column, pool);
}

// The two column vectors are kept by pointer, not copied, so they must outlive the join. joinType
// is stored without any range check.
QueryJoin* CreateQueryJoin(const char* baseTableName, const char* baseTableAlias,
                           const char* refTableName, const char* refTableAlias, uint8_t joinType,
                           Vector* baseColumns, Vector* refColumns, MemPool* pool) {
  QueryJoin* join = AllocateRecord<QueryJoin>(pool);
  if (join == nullptr) return nullptr;
  if (!CopyOptional(&join->baseTableName, baseTableName, pool) ||
      !CopyOptional(&join->baseTableAlias, baseTableAlias, pool) ||
      !CopyOptional(&join->refTableName, refTableName, pool) ||
      !CopyOptional(&join->refTableAlias, refTableAlias, pool)) {
    return nullptr;
  }
  join->joinType = joinType;
  join->baseColumns = baseColumns;
  join->refColumns = refColumns;
  return join;
}

uint8_t AddQueryJoin(SelectQuery* query, QueryJoin* join) {
  if (query == nullptr) return KT_STATUS_FAILURE;
  return AppendPoolNode(&query->joins, join, query->pool);
}

QueryCriterion* CreateQueryCriterion(QueryColumn* column, const void* value, uint32_t valueLength,
                                     uint8_t operator_, MemPool* pool) {
  if (column == nullptr) {
    LogError("\nEmpty Column Assigned\n");
    return nullptr;
  }
  if (operator_ > QUERY_OPERATOR_LAST) {
    LogError("\nInvalid Operator\n");
    return nullptr;
  }
  // The cap keeps the int conversion below from going negative; a length of 2147483648 would
  // otherwise become a negative int. A null value is accepted only with length 0.
  if (valueLength > INT32_MAX || (value == nullptr && valueLength > 0)) {
    LogError("\nInvalid Criterion Value\n");
    return nullptr;
  }
  QueryCriterion* criterion = AllocateRecord<QueryCriterion>(pool);
  if (criterion == nullptr) return nullptr;
  criterion->column = column;
  if (!AllocateAndSetPoolNString(&criterion->value, static_cast<const char*>(value),
                                 static_cast<int>(valueLength), pool)) {
    return nullptr;
  }
  criterion->valueLength = valueLength;
  criterion->operator_ = operator_;
  return criterion;
}

QueryCriterion* CreateAndCriterion(QueryCriterion* left, QueryCriterion* right, MemPool* pool) {
  return CreateLogicalCriterion(left, right, QUERY_OPERATOR_AND, pool);
}

QueryCriterion* CreateOrCriterion(QueryCriterion* left, QueryCriterion* right, MemPool* pool) {
  return CreateLogicalCriterion(left, right, QUERY_OPERATOR_OR, pool);
}

// Unlike the other setters, this returns the query itself, or none when given none, rather than a
// status. A null criterion clears the criteria.
SelectQuery* SetQueryCriteria(SelectQuery* query, QueryCriterion* criterion) {
  if (query != nullptr) query->criteria = criterion;
  return query;
}

// The columns and having are kept by pointer, and either may be none.
QueryGroupBy* CreateQueryGroupBy(Vector* columns, QueryCriterion* having, MemPool* pool) {
  QueryGroupBy* groupBy = AllocateRecord<QueryGroupBy>(pool);
  if (groupBy == nullptr) return nullptr;
  groupBy->columns = columns;
  groupBy->having = having;
  return groupBy;
}

uint8_t SetQueryGroupBy(SelectQuery* query, QueryGroupBy* groupBy) {
  if (query == nullptr) return KT_STATUS_FAILURE;
  query->groupBy = groupBy;
  return KT_STATUS_SUCCESS;
}

// ascending is stored as given, without any check.
QuerySort* CreateQuerySort(Vector* columns, uint8_t ascending, MemPool* pool) {
  QuerySort* sort = AllocateRecord<QuerySort>(pool);
  if (sort == nullptr) return nullptr;
  sort->columns = columns;
  sort->ascending = ascending;
  return sort;
}

uint8_t SetQuerySort(SelectQuery* query, QuerySort* sort) {
  if (query == nullptr) return KT_STATUS_FAILURE;
  query->sort = sort;
  return KT_STATUS_SUCCESS;
}
