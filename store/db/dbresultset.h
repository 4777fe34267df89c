// Database result sets: the rows a query returned, converted into the store's stored value forms.
//
// A DBResultSet owns its column names and types, every row and value node and every value block;
// FreeResultSet releases all of it. Values are in the stored form of their column's type code,
// each in a heap block of its length plus one zero byte; an absent block is the SQL NULL. Lists
// keep, in their first node, a pointer to their last node, so appending is constant-time. A
// result set is built whole by a provider and then only its cursor moves; it has no lock.
#pragma once

#include <cstdint>

struct ResultColumn {
  char* name;      // as the database reports it
  uint8_t type;    // column type code
  // The type code whose stored form the column's values are in, where that differs from type
  // because the driver's type maps to a narrower or other kind (a TINYINT reported as BOOLEAN
  // arrives as a TINYINT); 0 when the values are in the stored form of type.
  uint8_t deliveredType;
};

struct ResultValue {
  uint32_t length;     // 0 for the SQL NULL
  void* data;          // length bytes and a zero byte, or none for the SQL NULL
  ResultValue* next;
  ResultValue* last;   // in the first node of a list: the list's last node
};

struct ResultRow {
  ResultValue* values; // one per column, in column order
  ResultRow* next;
  ResultRow* last;     // in the first node of a list: the list's last node
};

struct DBResultSet {
  int32_t columnCount;
  int32_t rowCount;
  ResultColumn* columns;
  ResultRow* rows;
  ResultRow* cursor;   // none before the first row and after the last
};

// Appends a copy of length bytes (none: an SQL NULL) and answers the list's head, or none when
// memory runs out (the list is then unchanged).
ResultValue* AppendResultValue(ResultValue* list, uint32_t length, const void* bytes);
// Like AppendResultValue, but takes over data, a heap block of length + 1 bytes ending in a zero
// byte (none: an SQL NULL). On failure the block is freed.
ResultValue* AppendOwnedResultValue(ResultValue* list, uint32_t length, void* data);
// Appends a row holding values and answers the list's head, or none (values stay the caller's).
ResultRow* AppendResultRow(ResultRow* list, ResultValue* values);
// Takes over rows and columns; none when memory runs out (they then stay the caller's).
DBResultSet* CreateResultSet(ResultRow* rows, ResultColumn* columns, int32_t columnCount);

ResultRow* NextResultRow(DBResultSet* resultSet);
void ResetResultCursor(DBResultSet* resultSet);
const void* GetResultValue(const char* columnName, uint32_t* length, DBResultSet* resultSet);
uint8_t GetResultColumnType(const char* columnName, DBResultSet* resultSet);
const char* GetResultColumnName(int32_t index, DBResultSet* resultSet);
// Writes the column names and every row to the log at DEBUG level.
void PrintResultSet(DBResultSet* resultSet);

void FreeResultSet(DBResultSet* resultSet);
void FreeResultRows(ResultRow* rows);
void FreeResultValues(ResultValue* values);
void FreeResultColumns(ResultColumn* columns, int32_t columnCount);
