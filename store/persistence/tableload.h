// Loading tables from the database into the in-memory tables, and unloading them.
//
// A table is read through the connection and dialect its data source map entry names (or the
// only connection and the store's database kind when the map is not in use), converted row by
// row into RowObjects and kept in the table registry. A table loaded by a query remembers which
// definition columns the query delivered, so that saving it writes only those.
#pragma once

// Loads every table named in "loadtablelist.txt" (the store's configuration-file places); the
// result of each load is logged, not returned. False when the list cannot be opened.
bool LoadAllTables();
// The same for the list at path (only there).
bool LoadAllTablesFromFile(const char* path);
// Loads the whole table with "select * from <name>", after its definition is found (an undefined
// name never reaches the database); false when the database table has another number of
// columns, or the table is loaded already.
bool LoadTable(const char* tableName);
// Makes the table and fills it with the rows of query, each shaped by the definition (columns the
// query did not deliver absent); records in loadedColumns which definition columns the query
// delivered (left none when it delivered all). False when the query failed (the empty table is
// still made) or a row could not be converted.
bool LoadTableByQuery(const char* tableName, const char* query);
// Makes custom view data over the table's columns filled with the rows of query; false when the
// query failed (the empty view is still made).
bool LoadViewByQuery(const char* viewName, const char* tableName, const char* query);
// Unloads every in-memory table under gv_tableStoreLock; 1.
int UnLoadAllTable();
// Unloads one table under gv_tableStoreLock; false when it is not loaded.
bool UnLoadTable(const char* tableName);
// UnLoadAllTable, then LoadAllTables.
bool ReloadTableData();
