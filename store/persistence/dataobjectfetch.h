// Fetching data objects: from a select query and its result set, by one row unit, by a criterion.
//
// Every fetched value is converted to the stored form of its column's type (the form every
// consumer reads), a SQL NULL stays absent, and each distinct table of the query gives one
// collection whose units are its distinct rows by primary key. A result row whose key columns of
// a table are all NULL (a left join without a match) gives that table no unit. Owns the select
// queries and result sets it makes, and frees them.
#pragma once

#include "common/mempool.h"
#include "common/vector.h"
#include "store/db/dbresultset.h"
#include "store/db/selectquery.h"
#include "store/persistence/dataobject.h"
#include "store/persistence/dataobjectcolumns.h"

// A new object with the query's rows, or none with an [ERROR] line (unknown tables or columns,
// a select-list column without a name, no connection, a failed SELECT, a value its column cannot
// hold). The object refers to the query (the caller's) without owning it.
DataObject* GetDataObject(SelectQuery* query);
// A new object from a result set of the query; frees the result set, also on failure.
DataObject* CreateDataObjectFromResultSet(DBResultSet* resultSet, SelectQuery* query);
// The query's tables as the result row holds them: the first join's base table, each join's
// joined table, then every table of the FROM list (a table may appear twice). A list in pool.
Vector* CreateTableListForDO(SelectQuery* query, MemPool* pool);
// The table's collection of the result set, added to nothing; none with an [ERROR] line.
RowCollection* CreateRowCollectionFromResultSet(const char* tableName, DBResultSet* resultSet,
                                                SelectQuery* query, DataObject* dataObject);
// One unit of state 1 from a result row (the result set gives each column's delivered type):
// the value at each result position converted to the type of the definition column at the same
// index of definitionPositions. None with an [ERROR] line for a position past the row's values
// or a value the column cannot hold.
RowUnit* CreateRowUnitFromResultSet(const char* tableName, ResultRow* row, DBResultSet* resultSet,
                                    SelectQuery* query, ColumnPositions* definitionPositions,
                                    ColumnPositions* resultPositions, MemPool* pool);

// The rows of the listed tables that belong to the unit's row: the unit's own table by its key,
// each other table through its chain of foreign keys up to the unit's table, each with its own
// SELECT. The unit must hold every column of its table in definition order.
DataObject* GetDataObjectByRowUnit(Vector* tableNames, RowUnit* unit);
// The rows of the listed tables under a criterion (copied: the caller keeps its own).
DataObject* GetDataObjectByCriteria(Vector* tableNames, QueryCriterion* criterion);
// Sets *found when table.column reaches targetTable.targetColumn by following, from the column,
// only the foreign key of that column, table by table (each table visited once).
void CompareRootRefTable(const char* tableName, const char* columnName, const char* targetTable,
                         const char* targetColumn, bool* found);
