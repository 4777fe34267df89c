// Column lists and positions of data-object collections.
//
// A column list is a Vector of column names whose record, nodes and names live in a pool (never
// given to FreeVector). Position lists are a count with an array of positions in a pool: the
// positions of named columns in a table's definition, and the positions of a table's columns in a
// result row. Owns nothing beyond what it makes in the caller's pool.
#pragma once

#include <cstdint>

#include "common/mempool.h"
#include "common/vector.h"
#include "store/db/selectquery.h"

struct ColumnPositions {
  int32_t count;
  int32_t* positions;
};

// The table's columns of the query: its select-list entries of that table (compared without
// regard to letter case, under any alias) that name a column, in select-list order, each once;
// for a query without a select list, every column of the table's definition. None with an
// [ERROR] line for a null query or an unknown table.
Vector* GetColumnListFromSelectQuery(SelectQuery* query, const char* tableName, MemPool* pool);
// The definition position of each listed name the definition has; names it lacks are left out.
// None with [ERROR] "No Table Definition found for table %s.\n".
ColumnPositions* GetColumnIndex(Vector* columnList, const char* tableName, MemPool* pool);
// The result-row positions of the table's listed columns, at the table's first place in the
// query (tableList: the object's unsorted table list): for a query without a select list, the
// place after every column of the tables before it; otherwise the select-list index of each
// entry of the table whose column is listed. None with an [ERROR] line.
ColumnPositions* GetResultColumnPositions(SelectQuery* query, Vector* columnList,
                                          const char* tableName, Vector* tableList,
                                          MemPool* pool);
