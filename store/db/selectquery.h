// The select-query model: a dialect-free description of one SELECT statement.
//
// A SelectQuery owns one memory pool; every record of the query (columns, tables, joins, criteria,
// group-by and sort lists), their list nodes and every text handed to a constructor are taken from
// that pool and go away together in FreeSelectQuery. Constructors copy the texts they are given;
// the set operations replace an earlier value, which stays in the pool. A query belongs to the
// thread that builds it; the pool takes no lock.
#pragma once

#include <cstdint>

#include "common/mempool.h"
#include "common/vector.h"

// Function codes of a column; the generators print the name in front of the parenthesised column.
enum : uint8_t {
  QUERY_FUNCTION_NONE = 0,
  QUERY_FUNCTION_DISTINCT = 1,
  QUERY_FUNCTION_COUNT = 2,
  QUERY_FUNCTION_MIN = 3,
  QUERY_FUNCTION_MAX = 4,
  QUERY_FUNCTION_SUM = 5,
  QUERY_FUNCTION_AVG = 6,
  QUERY_FUNCTION_LAST = QUERY_FUNCTION_AVG,
};

// Comparison and logical operator codes, shared with the criteria expressions.
enum : uint8_t {
  QUERY_OPERATOR_INVALID = 0,
  QUERY_OPERATOR_LESS = 1,
  QUERY_OPERATOR_GREATER = 2,
  QUERY_OPERATOR_LESS_EQUAL = 3,
  QUERY_OPERATOR_GREATER_EQUAL = 4,
  QUERY_OPERATOR_EQUAL = 5,
  QUERY_OPERATOR_NOT_EQUAL = 6,
  QUERY_OPERATOR_AND = 7,
  QUERY_OPERATOR_OR = 8,
  QUERY_OPERATOR_LIKE = 9,
  QUERY_OPERATOR_BETWEEN = 10,
  QUERY_OPERATOR_LAST = QUERY_OPERATOR_BETWEEN,
};

// Join types.
enum : uint8_t { QUERY_INNER_JOIN = 0, QUERY_LEFT_JOIN = 1 };

// The highest column type code a query column accepts (VEL_SQL_CLOB).
enum : uint8_t { QUERY_LAST_DATA_TYPE = 21 };

struct QueryColumn {
  char* tableName;
  char* tableAlias;
  char* columnName;     // none only in a select-list column that carries a function
  char* columnAlias;
  int32_t userValue;    // kept for the caller; nothing reads it
  uint8_t dataType;     // column type code, 0 to 21
  uint8_t columnFunction;
};

struct QueryTable {
  char* tableName;
  char* tableAlias;
};

struct QueryJoin {
  char* baseTableName;
  char* baseTableAlias;
  char* refTableName;
  char* refTableAlias;
  uint8_t joinType;     // QUERY_INNER_JOIN or QUERY_LEFT_JOIN
  Vector* baseColumns;  // of QueryColumn, paired by position with refColumns
  Vector* refColumns;
};

struct QueryCriterion {
  QueryColumn* column;      // none in an AND or OR node
  char* value;              // valueLength bytes followed by one zero byte
  uint32_t valueLength;
  uint8_t operator_;        // "operator" is a C++ keyword
  QueryCriterion* left;
  QueryCriterion* right;
  QueryCriterion* parent;
};

struct QueryGroupBy {
  Vector* columns;
  QueryCriterion* having;
};

struct QuerySort {
  Vector* columns;
  uint8_t ascending;
};

struct SelectQuery {
  MemPool* pool;
  Vector columns;             // of QueryColumn; empty selects every column
  Vector joins;               // of QueryJoin
  QueryCriterion* criteria;
  QueryGroupBy* groupBy;
  QuerySort* sort;
  Vector tables;              // of QueryTable
  int32_t limit;              // 0: no limit
  int32_t offset;             // 0: none
};

// Needs the store's root pool (InitializeMemPool). None when memory runs out.
SelectQuery* CreateSelectQuery();
// Releases the query's pool (every record, node and text of the query) and the record.
void FreeSelectQuery(SelectQuery* query);

QueryColumn* CreateQueryColumn(const char* tableName, const char* tableAlias,
                               const char* columnName, const char* columnAlias, int32_t userValue,
                               uint8_t dataType, uint8_t columnFunction, MemPool* pool);
// A column of a join, group-by or sort list: a column name is always required.
QueryColumn* CreateListColumn(const char* tableName, const char* tableAlias,
                              const char* columnName, const char* columnAlias, int32_t userValue,
                              uint8_t dataType, uint8_t columnFunction, MemPool* pool);
uint8_t AddSelectColumn(SelectQuery* query, QueryColumn* column);
// Unlinks every select column of that name (and table, when the column names one); the records
// stay in the pool.
uint8_t RemoveSelectColumn(SelectQuery* query, const char* columnName, const char* tableName);

QueryTable* CreateQueryTable(const char* tableName, const char* tableAlias, MemPool* pool);
uint8_t AddQueryTable(SelectQuery* query, QueryTable* table);

Vector* CreateColumnList(MemPool* pool);
uint8_t AddColumnToList(MemPool* pool, QueryColumn* column, Vector* list);

QueryJoin* CreateQueryJoin(const char* baseTableName, const char* baseTableAlias,
                           const char* refTableName, const char* refTableAlias, uint8_t joinType,
                           Vector* baseColumns, Vector* refColumns, MemPool* pool);
uint8_t AddQueryJoin(SelectQuery* query, QueryJoin* join);

// A leaf comparing column with exactly valueLength bytes of value.
QueryCriterion* CreateQueryCriterion(QueryColumn* column, const void* value, uint32_t valueLength,
                                     uint8_t operator_, MemPool* pool);
QueryCriterion* CreateAndCriterion(QueryCriterion* left, QueryCriterion* right, MemPool* pool);
QueryCriterion* CreateOrCriterion(QueryCriterion* left, QueryCriterion* right, MemPool* pool);
SelectQuery* SetQueryCriteria(SelectQuery* query, QueryCriterion* criterion);

QueryGroupBy* CreateQueryGroupBy(Vector* columns, QueryCriterion* having, MemPool* pool);
uint8_t SetQueryGroupBy(SelectQuery* query, QueryGroupBy* groupBy);
QuerySort* CreateQuerySort(Vector* columns, uint8_t ascending, MemPool* pool);
uint8_t SetQuerySort(SelectQuery* query, QuerySort* sort);
