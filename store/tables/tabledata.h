// Row operations of the in-memory tables: adding a row (completed with generated identifiers and
// column defaults), updating one value, deleting a row, deleting the rows a criteria text
// selects, and deleting every row. Each change is announced to the notification listeners.
//
// The rows of a table form a singly linked list in the order they were added; the table keeps
// its last row privately, so appending is constant-time, and every removal goes through
// UnlinkRowObject so that the last row stays right. A row handed to AddNewRow belongs to the table
// once it is appended. The registry of tables (CreateTable, GetTableDataByName, ...) is in
// tableregistry.h, which this header brings along.
//
// Threads: row lists and values take no lock; a caller that changes a table while another thread
// reads it orders the two itself. DeleteRowObjectByCriteria holds gv_tableStoreLock while it
// parses and applies its criteria.
#pragma once

#include <cstdint>

#include "store/records/tablerecords.h"
#include "store/tables/tableregistry.h"

// Completes and appends a row. For a table and a row that is not ROW_IN_DATABASE, every absent
// value of a column with a generator gets the generator's next value at the column's stored width
// (4 bytes for INT, 8 for BIGINT, sign-extended), and every value still absent whose column has a
// default gets a copy of the default. A row read from the database is appended as it is, and so
// is a row of custom view data. The row's flags are not changed. False, with nothing appended and
// the row still the caller's: no row, no such table, a table without columns, a generator on a
// column that cannot hold its values, or no value from a generator (the values this call filled
// in are then removed again).
bool AddNewRow(const char* tableName, RowObject* row);
// Internal to the store (table loading, which appends many rows to one table): AddNewRow on a
// table already found, with every check, completion and notification of AddNewRow. tableName is
// the name the table is known by; no table is refused as AddNewRow refuses an unknown name.
bool AddNewRowToTable(TableData* table, const char* tableName, RowObject* row);

// Replaces one value with a copy of length bytes of value (a zero byte after them), sets
// ROW_UPDATED and notifies. No value means the SQL NULL (absent, length 0). False, the row
// unchanged: no such table, no row, a primary-key column of a table, an unknown column, a
// negative length, or no memory.
bool UpdateRowObject(const char* tableName, RowObject* row, const char* columnName,
                     const void* value, int32_t length);

// Deletes one row: a row in the database is only marked ROW_DELETED (true, no notification) and
// stays until saving; any other row is unlinked, announced and released. False for no row, no
// such table, or a row that is not in the table.
bool DeleteRowObject(const char* tableName, RowObject* row);

// Deletes, as DeleteRowObject does, every row of a table on which the criteria text is true.
// False for no text, no such table, custom view data, a table without columns, or a text that
// does not parse.
bool DeleteRowObjectByCriteria(const char* tableName, const char* criteria);

// Deletes every row as DeleteRowObject does. True for an empty table; false for no name, no such
// table, custom view data or a definition without columns.
bool DeleteAllTableRowObjects(const char* tableName);
