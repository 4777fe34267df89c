// Result rows to row objects: the current row of a database result set as a RowObject of a table.
//
// The row is sized by the table's definition, whatever the query selected: each result column is
// matched to the definition's column of the same name without regard to letter case (engines
// answer names in their own case) and its value is converted to that column's stored form from
// the form the driver delivered it in (a column's deliveredType when set, else its type): numbers
// directly or from their text, exponent forms included; booleans from 1, 0, t, f, true or false;
// dates and times by their column type's pattern; blobs as their bytes. Columns the query did not
// select stay absent; result columns the table does not have are passed over. A value that the
// column cannot hold (a number out of its range, a fraction in an integer column, an unreadable
// text) refuses the row with an [ERROR] line, so that a later save never writes back a value
// other than the one the database holds. Owns nothing; the caller owns the new row.
#pragma once

#include <cstdint>
#include <vector>

#include "store/db/dbresultset.h"
#include "store/records/tablerecords.h"

// A new row with flags ROW_IN_DATABASE holding the result set's current row, or none (no current
// row, no definition of the table or one without columns, a value refused, no memory).
RowObject* ConvertResultRowToRowObject(DBResultSet* resultSet, const char* tableName);

// Internal to the store (loading tables): the conversion of many rows of one result set into rows
// of one table. The table's definition and the matching of result columns to its columns (the
// rule above) are found once, when prepared, instead of once per row.
class ResultRowConversion {
 public:
  // False, nothing prepared, for no result set, no definition of the table or one without
  // columns. The definition must outlive the conversion.
  bool Prepare(const DBResultSet* resultSet, const char* tableName);
  // The result set's current row, as ConvertResultRowToRowObject makes it; the result set must be
  // the one prepared for (or one with the same columns).
  RowObject* ConvertCurrentRow(const DBResultSet* resultSet) const;
  // The same row, taking over each delivered value block that already is the column's stored
  // form (same type, same width) instead of copying it; such values are left in the result set as
  // SQL NULLs, so a row is taken only once, and only from a result set read for that purpose.
  RowObject* TakeCurrentRow(DBResultSet* resultSet) const;

 private:
  RowObject* Convert(const DBResultSet* resultSet, bool takeValues) const;

  const TableDefn* table_ = nullptr;
  int32_t columnCount_ = 0;  // of the definition
  // Per result column: the definition column it fills and that column's position, or none and -1
  // for a result column that fills none (no such name, or a name an earlier column took).
  std::vector<const ColumnDefn*> targets_;
  std::vector<int32_t> positions_;
  std::vector<uint8_t> deliveredTypes_;  // per result column
};

// One delivered value in the stored form of a column type, converted as above: true with a new
// heap block (length bytes and a zero byte) in *stored and its width in *storedLength. False with
// *refused set when the column cannot hold the value, or with *refused clear when memory ran out.
// A null data is the SQL NULL: true with *stored none.
bool ConvertResultValueToStoredForm(const void* data, uint32_t length, uint8_t deliveredType,
                                    uint8_t columnType, void** stored, int32_t* storedLength,
                                    bool* refused);
