// Small builders that add columns and joins to a SelectQuery: column-name vectors, join column
// lists, a join on equally named columns, one select-list column.
//
// Holds no state. Every record, list and copied text is taken from the pool given (the query's own
// pool for the operations that take a query), so it goes away with the query.
#pragma once

#include <cstdint>

#include "common/mempool.h"
#include "common/vector.h"
#include "store/db/selectquery.h"

// A vector (in pool) of pool copies of the count names, in order; none when the pool gives no
// memory or a name is none.
Vector* MakeColumnVector(MemPool* pool, int32_t count, const char* const* names);
// A vector of QueryColumns of the table (no alias, a pool copy of each name, type 5, no function),
// one per name in order; none when a column cannot be made.
Vector* MakeColumnVectorForJoin(MemPool* pool, const char* tableName, int32_t count,
                                const char* const* names);
// Adds a join with the given values; false when the join cannot be made or added.
bool AddJoinToSelectQuery(SelectQuery* query, const char* baseTable, const char* baseAlias,
                          const char* refTable, const char* refAlias, uint8_t joinType,
                          Vector* baseColumns, Vector* refColumns);
// Adds a join that compares the equally named columns of the two tables; false when it cannot be
// made.
bool AddJoinOnColumns(SelectQuery* query, const char* baseTable, const char* baseAlias,
                      const char* refTable, const char* refAlias, uint8_t joinType, int32_t count,
                      const char* const* columnNames);
// Adds one select-list column; false when the column cannot be made.
bool AddColumnToSelectQuery(SelectQuery* query, const char* tableName, const char* tableAlias,
                            const char* columnName, const char* columnAlias, int32_t userValue,
                            uint8_t dataType, uint8_t columnFunction);
