// The index tables of dominant tables: for a changed row, the entries of "<root>_IDX" that say
// which row of a dominant table it refers to through its chain of foreign keys.
#pragma once

#include <cstdint>

#include "common/vector.h"
#include "store/dictionary/dictionarymodel.h"
#include "store/records/tablerecords.h"

// Adds (new row) or removes (deleted row) the index entries of the row; 1 on success, 0 on failure.
int AddEntryToIndexTable(const char* tableName, RowObject* row);
// Follows the table's foreign keys (those whose local column is column, every one when column is
// null) to the ends of their chains and appends each end table's name to roots and the column
// reached to columns (texts owned by the vectors' elements; see the source for their release).
void FindRootTable(const char* tableName, const char* column, Vector* roots, Vector* columns);
// Position of the column with exactly this name in the definition, or -1.
int32_t GetColIndex(const char* column, const char* tableName, const TableDefn* tableDefn);
