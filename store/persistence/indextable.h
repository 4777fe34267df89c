// The index tables of dominant tables: for a changed row, the entries of "<root>_IDX" that say
// which row of a dominant table it refers to through its chain of foreign keys.
//
// Holds no state. The walk of foreign-key chains keeps the (table, column) pairs of the chain it
// is on, so a cycle of foreign keys ends instead of looping; a chain ends at the first table none
// of whose foreign keys starts from the column the chain arrived by, and that table is the
// chain's root.
#pragma once

#include <cstdint>

#include "common/vector.h"
#include "store/db/sqlliteral.h"
#include "store/dictionary/dictionarymodel.h"
#include "store/records/tablerecords.h"

// Adds (new row) or removes (deleted row) the index entries of the row; 1 on success, 0 on failure.
// Other row states need no entry (1). A root is indexed when it is a dominant table with a
// one-column primary key that its chain reaches through that column; the key value is the row's
// value in the local column of the foreign key the chain started with, read at its column's
// width. An absent value gives no entry.
int AddEntryToIndexTable(const char* tableName, RowObject* row);
// Follows the table's foreign keys (those whose local column is column, every one when column is
// null) to the ends of their chains and appends each end table's name to roots and the column
// reached to columns (none for the table itself when it has no foreign key to follow), one entry
// per chain, in foreign-key order.
// The elements are borrowed from the dictionary (a TableDefn's name, a ForeignKeyDefn's reference
// column) and stay valid while the definitions do: release only the vectors' nodes
// (FreeVector), never the elements.
void FindRootTable(const char* tableName, const char* column, Vector* roots, Vector* columns);
// FindRootTable that also appends to foreignKeys, for each root, the ForeignKeyDefn of the table
// itself its chain started with (borrowed from the dictionary; none for the table itself), so a
// root can be paired with the key it came from.
void FindRootTableWithKeys(const char* tableName, const char* column, Vector* roots,
                           Vector* columns, Vector* foreignKeys);
// The connection that holds the index table of a dominant table: while the data source map is in
// use, the table's own connection (*connectionName borrowed from the map; false, with an [ERROR]
// line, when the table has no entry), else the only connection (*connectionName none).
bool GetIndexTableConnectionName(const char* dominantTable, const char** connectionName);
// The SQL dialect of that connection (none: the store's one dialect); false for none known.
bool GetIndexTableDialect(const char* connectionName, SqlDialect* dialect);
// Position of the column with exactly this name in the definition (looked up by tableName when
// none is given), or -1.
int32_t GetColIndex(const char* column, const char* tableName, const TableDefn* tableDefn);
