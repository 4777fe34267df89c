// The records of the in-memory tables that several layers share: TableData, RowObject with its
// state flags, and the custom view definitions (CustomViewDefn, ViewColumnDefn).
//
// They sit below both the database layer (whose SQL writers and result readers read and build
// rows) and the table operations (which keep rows in tables), so that neither has to reach the
// other. This module owns the records' construction and release: a TableData owns its name, its
// rows and (custom view data) its view definition, never its TableDefn; a row owns its two arrays
// and every value in them; a view definition owns its table names, its column vector and the
// ViewColumnDefn records, never the names and column definitions they borrow.
#pragma once

#include <cstdint>

#include "common/vector.h"
#include "store/dictionary/dictionarymodel.h"

// Row state flags, combined by bitwise or.
enum : uint8_t {
  ROW_IN_DATABASE = 1,  // the row exists in the database
  ROW_NEW = 2,          // created in memory, not yet in the database
  ROW_UPDATED = 4,      // a value changed since the row was loaded or created
  ROW_DELETED = 8,      // in the database, deleted in memory, waiting for saving
};

// Kinds of TableData.
enum : uint8_t { TABLE_DATA_TABLE = 1, TABLE_DATA_CUSTOM_VIEW = 2 };

struct RowObject {
  void** values;        // columnCount stored values; an absent entry is the SQL null
  int32_t* lengths;     // columnCount stored widths
  uint8_t flags;        // ROW_* bits
  RowObject* next;      // next row of the same table
  // Private to saving: set while an INSERT of this row may have been committed although its
  // reply was lost; kept in memory only, never written anywhere.
  uint8_t insertOutcomeUnknown;
};

// A column of custom view data: its name and type come from the source column's definition.
struct ViewColumnDefn {
  char* name;                 // borrowed from sourceColumn
  ColumnDefn* sourceColumn;   // borrowed from the dictionary
};

struct CustomViewDefn {
  uint8_t tableCount;
  char** tableNames;          // tableCount owned texts; the first is the view's main table
  Vector* columns;            // of ViewColumnDefn, owned
};

struct TableData {
  char* name;
  uint8_t kind;               // TABLE_DATA_TABLE or TABLE_DATA_CUSTOM_VIEW
  TableDefn* tableDefn;       // borrowed, for a table
  CustomViewDefn* viewDefn;   // owned, for custom view data
  int32_t columnCount;        // fixed at creation
  int32_t rowCount;           // rows ever added; removing rows does not lower it
  RowObject* firstRow;        // owned; rows in the order they were added
  // Private to the row operations: the last row of the list, kept so that appending is
  // constant-time. Every operation that unlinks rows goes through UnlinkRowObject.
  RowObject* lastRow;
  // Private to loading and saving: for a table loaded by a query, one byte per definition column,
  // 1 where the query delivered that column (owned); null when the table holds every column.
  uint8_t* loadedColumns;
};

// A new row that takes over the two arrays, with flags ROW_NEW and no next row; null without
// memory (the arrays then stay the caller's).
RowObject* CreateNewRowObject(void** values, int32_t* lengths);
// Releases the first columnCount values, both arrays and the row. Nothing for a null row.
void FreeRowObject(RowObject* row, int32_t columnCount);

// Appends a row after the table's last row (constant time); does not touch rowCount.
void AppendRowObject(TableData* tableData, RowObject* row);
// Unlinks a row from its table, given the row before it (null for the first row); keeps the
// table's last-row field right. The row's next field is cleared; the row stays the caller's.
void UnlinkRowObject(TableData* tableData, RowObject* previous, RowObject* row);

// A new view definition that takes over the array and the vector; null without memory.
CustomViewDefn* CreateCustomViewDefn(uint8_t tableCount, char** tableNames, Vector* columns);
// A new view column borrowing the source column and its name; null for a null source column or
// without memory.
ViewColumnDefn* CreateViewColumnDefn(const char* name, ColumnDefn* sourceColumn);
// Releases the view columns (not the names and columns they borrow), the column vector, every
// table name and the name array. The record itself stays: FreeTableData releases it.
void FreeCustomViewDefn(CustomViewDefn* viewDefn);

// Releases a table's name, all its rows and, for custom view data, its view definition (the
// CustomViewDefn record included). The TableData record itself stays the caller's, and it is not
// removed from any registry.
void FreeTableData(TableData* tableData);
