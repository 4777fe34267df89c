// SQL dialects: the registry of SQLGenerator tables, the choice of dialect for a statement, the
// statements written in it, and the creation of databases and tables.
//
// Owns the list of SQLGenerator tables (borrowed pointers, found by name without regard to
// letter case) and the two dialect choice settings: whether a statement's dialect follows the
// data source map (per table) or one global dialect index. The store's shut-down empties the
// list (DeInitSQLGenerators) and keeps the settings.
#pragma once

#include <cstdint>

#include "store/db/dbresultset.h"
#include "store/db/selectquery.h"
#include "store/db/sqlgenerators.h"
#include "store/records/tablerecords.h"

// Generator registry. InitSQLGenerators adds PGSQL, MYSQL, SQLITE and FIREBIRD in that order.
void InitSQLGenerators();
void DeInitSQLGenerators();
bool AddSQLGenerator(const SQLGenerator* generator);
const SQLGenerator* GetSQLGenerator(const char* dialectName);

// Status 1: each statement's dialect follows the map. Status 0: one global dialect, index 0 MYSQL,
// 1 PGSQL, 2 FIREBIRD, 3 SQLITE (a higher index is refused), and its provider is loaded if one of
// that name is known. Any other status is refused.
void SetDSNMapValid(uint8_t status, uint8_t dialectIndex);
uint8_t GetDSNMapValid();
uint8_t GetDialectIndex();
// The dialect name at an index of the global dialect table, or none above 3.
const char* GetDialectNameAt(uint8_t dialectIndex);

// SQL text in the dialect chosen for the table (the data source map's, or the global one).
char* GenerateSelectQuery(SelectQuery* query);
char* GenerateUpdateQuery(const char* tableName, RowObject* row);
char* GenerateInsertQuery(const char* tableName, RowObject* row);
char* GenerateDeleteQuery(const char* tableName, RowObject* row);
char* GenerateCreateTableQuery(const char* tableName);
// Internal to the store (table saving, data objects): the UPDATE of exactly the columns whose byte
// in columnSet is not 0, one byte per definition column (none: every column, as
// GenerateUpdateQuery); an absent value is written NULL, and the row is selected by its primary
// key as GenerateUpdateQuery does. None when the dialect has no such writer or the statement is
// refused.
char* GenerateUpdateQueryForColumns(const char* tableName, RowObject* row,
                                    const uint8_t* columnSet);
// Internal to the store (table saving): the SELECT of every column of the stored row under the
// row's primary key, in the table's dialect; none for a table without a primary key or a row
// without its key values.
char* GenerateKeyLookupQuery(const char* tableName, RowObject* row);
RowObject* ConvertResultSetToRowObject(DBResultSet* resultSet, const char* dialectName,
                                       const char* tableName);
// Receives one converted row, which is the sink's from then on whatever it answers; false stops
// the conversion.
typedef bool (*RowObjectSink)(RowObject* row, void* context);
// Internal to the store (table loading): converts every remaining row of the result set as
// ConvertResultSetToRowObject does, row after row in order, and hands each to sink. The dialect's
// reader and, for the dialects' own readers, the table's definition and the column matching are
// found once for all rows. False at the first row that cannot be made or that the sink refuses
// (the rows handed over before stay the sink's); true when every row went over, or there was none.
// The rows take over the result's value blocks that already are their columns' stored form, which
// leaves those values SQL NULLs in the result set: it is spent for any other reading.
bool ConvertResultSetRowsToRowObjects(DBResultSet* resultSet, const char* dialectName,
                                      const char* tableName, RowObjectSink sink, void* context);

// Creates every table of the dictionary over the connection its map entry names. A table whose
// CREATE fails is probed with a SELECT that reads no row: one that answers exists already and is
// passed over ([DEBUG] line), any other failure is logged at [ERROR]; either way the walk goes on
// to the next table. True only when every table was created now (a new database).
bool CreateAllTables();
// CreateAllTables that also counts, in *missingTables (when given), the tables that could be
// neither created nor found: a database in which the store cannot work.
bool CreateAllTablesCountingMissing(int32_t* missingTables);
bool CreateTableInDB(const char* tableName, const char* connectionName);
// Creates a database; the name must be a plain identifier (letters, digits, underscores).
bool CreateDB(const char* databaseName);

const char* GetConnectionNameForTable(const char* tableName);
const char* GetProviderNameForConnection(const char* connectionName);
const char* GetDialectNameForConnection(const char* connectionName);

// Empties the generator list and puts both dialect choice settings back to 0. For tests.
void ResetSQLDialectsForTesting();
