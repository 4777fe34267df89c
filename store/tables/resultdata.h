// Result data: the rows of a table or of custom view data that a selection picked, as an ordered
// list of references with a cursor, and the reading of values by column name at that cursor.
//
// A ResultData owns its list entries only. The rows stay in their table: releasing a result never
// touches them, and a row deleted from its table must not be read through a result taken before.
// The result borrows its column source (the table definition or the view definition) from the
// TableData it was taken from. The result keeps its last entry privately, so appending is
// constant-time whatever the cursor does.
//
// Sorting a result is in resultdatasort.h, the printed and text forms in resultdatatext.h.
//
// Threads: SelectRows with a criteria text holds gv_tableStoreLock from parsing the text until the
// tree is released. A result itself takes no lock: one thread at a time uses it.
#pragma once

#include <cstdint>

#include "store/records/tablerecords.h"

// One entry of a result: a borrowed row and the next entry.
struct ResultRowEntry {
  RowObject* row;
  ResultRowEntry* next;
};

// Kinds of ResultData: the same numbers as the TableData kinds it is taken from.
enum : uint8_t {
  RESULT_FROM_TABLE = TABLE_DATA_TABLE,
  RESULT_FROM_CUSTOM_VIEW = TABLE_DATA_CUSTOM_VIEW
};

struct ResultData {
  ResultRowEntry* rows;       // owned entries, in result order
  uint8_t kind;               // RESULT_FROM_TABLE or RESULT_FROM_CUSTOM_VIEW
  TableDefn* tableDefn;       // borrowed, for kind 1
  CustomViewDefn* viewDefn;   // borrowed, for kind 2
  int32_t rowCount;           // number of entries in rows
  int32_t columnCount;
  // The current entry; null means before the first row. While the result is being filled it
  // marks the last entry added.
  ResultRowEntry* cursor;
  // Private to this module and the sort: the last entry, so that appending is constant-time.
  ResultRowEntry* lastEntry;
};

// Selection and cursor.

// A new result holding the rows of the named table or custom view data, in table order: every
// row without a criteria text (rows marked deleted included), else the rows of a table on which
// the criteria is true. Null for an unknown name, a text that does not parse, a criteria on
// custom view data or on a table without columns, or lack of memory.
ResultData* SelectRows(const char* tableName, const char* criteria);
// A new empty result that takes its kind and column source from the TableData; callers pass 0
// as rowCount. Null for no TableData or lack of memory.
ResultData* CreateResultData(int32_t rowCount, int32_t columnCount, const TableData* tableData);
// Appends a reference to the row (constant time) and leaves the cursor on it. False for no row,
// no result, or lack of memory (the result is unchanged).
bool AddRowToResultData(RowObject* row, ResultData* resultData);
// Releases the entries and the record, never the rows. Nothing for a null result.
void FreeResultData(ResultData* resultData);
// Moves the cursor to the next row (the first when the cursor is before the first row) and
// answers it; null at the end, which puts the cursor before the first row again.
RowObject* GotoNextRowObject(ResultData* resultData);
// Puts the cursor before the first row.
void ResetResultDataCursor(ResultData* resultData);
// A new result holding the row at a 1-based position (0 or 1 mean the first row). Null for an
// unknown name or an index above the table's rowCount; an empty result when fewer rows are left
// than rowCount says.
ResultData* SelectRowByRowIdx(const char* tableName, int32_t index);

// Reading values.

// The value of the named column (letter case ignored) in the row at the cursor, borrowed from the
// row, with its stored width in *length. Null when there is no current row, no such column, or
// the value is the SQL null (*length then holds the row's width, 0).
void* GetColumnValueByName(const char* columnName, int32_t* length, ResultData* resultData);
// The named column's value, borrowed from the table, in the first row the criteria selects (every
// row without a text), with its width in *length. Null when nothing is selected or there is no
// value.
void* GetColumnValue(const char* tableName, const char* columnName, const char* criteria,
                     int32_t* length);
// The type code of the named column (letter case ignored), or 0.
uint8_t GetColumnTypeByName(const char* columnName, const ResultData* resultData);
// The name of the column at a 0-based position, borrowed, or null.
const char* GetColumnNameByIndex(int32_t index, const ResultData* resultData);
// The table's name (kind 1) or the view's first table name (kind 2), borrowed, or null.
const char* GetTableNameFromResultData(const ResultData* resultData);
// The first table name of the custom view data so named; for a table, or a name that is not in
// the registry, the given name itself.
const char* GetTableNameOfView(const char* name);

// Column lookup shared with the sort and the text forms.

// The columns of a result: the definition's ColumnDefn vector (kind 1) or the view's
// ViewColumnDefn vector (kind 2); null when there is none.
const Vector* ResultColumns(const ResultData* resultData);
// The position of the named column among the result's columns, letter case ignored; -1 when
// there is none.
int32_t FindResultColumnPosition(const ResultData* resultData, const char* columnName);
// The type code of the column at a position (a view column's is its source column's), or 0.
uint8_t ResultColumnTypeAt(const ResultData* resultData, int32_t position);
