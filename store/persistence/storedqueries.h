// Stored query definitions: SELECT statements kept as rows of fourteen definition tables in the
// database (QueryDetails, QueryvsColumns, ColumnDetails, QueryvsTables, TableDetails, QueryvsJoins,
// JoinDetails, QueryvsGB, GroupByDetails, QueryvsSort, SortDetails, QueryvsCriteria, BooleanExp,
// RelationalExp), turned back into a SelectQuery by query identifier.
//
// Holds no state. Each definition table is read over its own mapped connection, taken and given
// back around each statement. Every record made lives in the SelectQuery's pool.
#pragma once

#include <cstdint>

#include "common/mempool.h"
#include "store/db/providertable.h"
#include "store/db/selectquery.h"

// The six builders, always called in this order: columns, tables, joins, group-by, sort,
// criteria. Each answers true when its part was read (a missing definition leaves the part empty)
// and false when the part cannot be built (LoadQueryCriteria: a criteria entry that cannot be
// read, or a criteria tree that is broken, refers to itself or nests too deep, so that the query
// never runs unfiltered). A column or join whose column name is missing is left out with an
// [ERROR] line; the rest of the query is still built.
bool LoadQueryColumns(int32_t queryId, SelectQuery* query, MemPool* pool);
bool LoadQueryTables(int32_t queryId, SelectQuery* query, MemPool* pool);
bool LoadQueryJoins(int32_t queryId, SelectQuery* query, MemPool* pool);
bool LoadQueryGroupBy(int32_t queryId, SelectQuery* query, MemPool* pool);
bool LoadQuerySort(int32_t queryId, SelectQuery* query, MemPool* pool);
bool LoadQueryCriteria(int32_t queryId, SelectQuery* query, MemPool* pool);

// The criteria tree of an expression identifier (a BooleanExp row, else the RelationalExp row of
// the same number), read over connection; none when an identifier on the way names no row or
// repeats on its own path.
QueryCriterion* BuildBooleanExp(int32_t expressionId, MemPool* pool, ConnectionHandle* connection);
// The leaf of a RelationalExp row; none when there is no such row.
QueryCriterion* BuildRelationalExp(int32_t relationalId, MemPool* pool);
// Writes the stored criteria of the query to the log as one text; true.
bool PrintQueryCriteria(int32_t queryId, MemPool* pool);

// A new SelectQuery filled from the stored definition of queryId by the six builders in order;
// none with an [ERROR] line when the query is not stored in QueryDetails or a builder fails.
// Needs the store's root pool (InitializeMemPool). Release with FreeSelectQuery.
SelectQuery* BuildStoredSelectQuery(int32_t queryId);
