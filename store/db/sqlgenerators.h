// The operation table of an SQL dialect, and the tables of the four dialects the store speaks.
//
// Each table names its dialect; its entries carry the dialect's own names and call the shared
// statement writers (sqlstatements) and result reader (sqlresultconversion) with the dialect's
// record (sqldialects). The SELECT clause builders of each dialect are a second table, under their
// dialect's names, through which the SELECT skeleton writes its clauses. The dialect registry
// (store/db/dialectregistry.h) finds the tables by name.
#pragma once

#include <cstdint>
#include <string>

#include "store/db/dbresultset.h"
#include "store/db/selectquery.h"
#include "store/db/sqlclauses.h"
#include "store/records/tablerecords.h"

// Every text result is a new heap string that the caller frees; a missing operation writes none.
struct SQLGenerator {
  const char* name;
  char* (*generateSelect)(SelectQuery* query);
  char* (*generateUpdate)(const char* tableName, RowObject* row);
  char* (*generateInsert)(const char* tableName, RowObject* row);
  char* (*generateDelete)(const char* tableName, RowObject* row);
  char* (*generateCreate)(const char* tableName);
  RowObject* (*convertResultSet)(DBResultSet* resultSet, const char* tableName);
};

extern const SQLGenerator gv_pgsqlGenerator;
extern const SQLGenerator gv_mysqlGenerator;
extern const SQLGenerator gv_sqliteGenerator;
extern const SQLGenerator gv_firebirdGenerator;

extern const SqlClauseTable gv_firebirdClauses;
extern const SqlClauseTable gv_sqliteClauses;
extern const SqlClauseTable gv_mysqlClauses;
extern const SqlClauseTable gv_pgsqlClauses;

// The store's own row writers of a dialect, beside its SQLGenerator table and found by the same
// name; internal to the store (table saving, data objects), so the generator table keeps its six
// operations. Every text result is a new heap string that the caller frees.
struct SQLRowWriters {
  const char* name;
  // UPDATE of the columns whose byte in columnSet (one per definition column) is not 0; none
  // writes every column, as generateUpdate does. Absent values are written NULL.
  char* (*generateUpdateForColumns)(const char* tableName, RowObject* row,
                                    const uint8_t* columnSet);
  // SELECT of every column of the stored row under the row's primary key.
  char* (*generateKeyLookup)(const char* tableName, RowObject* row);
};

// The row writers of the dialect of that name (MYSQL, PGSQL, FIREBIRD, SQLITE, any letter case);
// none for another name.
const SQLRowWriters* GetSQLRowWriters(const char* dialectName);

char* FirebirdGenUpdateQueryForColumns(const char* tableName, RowObject* row,
                                       const uint8_t* columnSet);
char* FirebirdGenKeyLookupQuery(const char* tableName, RowObject* row);
char* SqliteGenUpdateQueryForColumns(const char* tableName, RowObject* row,
                                     const uint8_t* columnSet);
char* SqliteGenKeyLookupQuery(const char* tableName, RowObject* row);
char* MysqlGenUpdateQueryForColumns(const char* tableName, RowObject* row,
                                    const uint8_t* columnSet);
char* MysqlGenKeyLookupQuery(const char* tableName, RowObject* row);
char* PgsqlGenUpdateQueryForColumns(const char* tableName, RowObject* row,
                                    const uint8_t* columnSet);
char* PgsqlGenKeyLookupQuery(const char* tableName, RowObject* row);

// Whether a generator's result reader is one of the four dialects' own, which all read rows with
// ConvertResultRowToRowObject (store/db/sqlresultconversion.h); a reader of another's making may
// read rows its own way.
bool IsStoreResultReader(RowObject* (*convertResultSet)(DBResultSet*, const char*));

// The entries of the four generator tables.
char* FirebirdGenSelectQuery(SelectQuery* query);
char* FirebirdGenUpdateQuery(const char* tableName, RowObject* row);
char* FirebirdGenInsertQuery(const char* tableName, RowObject* row);
char* FirebirdGenDeleteQuery(const char* tableName, RowObject* row);
char* FirebirdGenCreateQuery(const char* tableName);
RowObject* FirebirdConvResultsetToRowobject(DBResultSet* resultSet, const char* tableName);

char* SqliteGenSelectQuery(SelectQuery* query);
char* SqliteGenUpdateQuery(const char* tableName, RowObject* row);
char* SqliteGenInsertQuery(const char* tableName, RowObject* row);
char* SqliteGenDeleteQuery(const char* tableName, RowObject* row);
char* SqliteGenCreateQuery(const char* tableName);
RowObject* SqliteConvResultsetToRowobject(DBResultSet* resultSet, const char* tableName);

char* MysqlGenSelectQuery(SelectQuery* query);
char* MysqlGenUpdateQuery(const char* tableName, RowObject* row);
char* MysqlGenInsertQuery(const char* tableName, RowObject* row);
char* MysqlGenDelteQuery(const char* tableName, RowObject* row);
char* MysqlGenCreateQuery(const char* tableName);
RowObject* MysqlConvResultsetToRowobject(DBResultSet* resultSet, const char* tableName);

char* PgsqlGenSelectQuery(SelectQuery* query);
char* PgsqlGenUpdateQuery(const char* tableName, RowObject* row);
char* PgsqlGenInsertQuery(const char* tableName, RowObject* row);
char* PgsqlGenDeleteQuery(const char* tableName, RowObject* row);
char* PgsqlGenCreateQuery(const char* tableName);
RowObject* PgsqlConvResultsetToRowobject(DBResultSet* resultSet, const char* tableName);

// The entries of the four clause tables.
bool FirebirdGenerateColumnsStr(const Vector* columns, std::string* out);
bool FirebirdGenerateJoinsStr(const Vector* joins, std::string* out);
bool FirebirdGenerateTableListStr(const Vector* tables, std::string* out);
bool FirebirdGenerateCriteriaStr(const QueryCriterion* root, std::string* out);
bool FirebirdGenCriteriaString(const QueryCriterion* node, std::string* out);
bool FirebirdGenerateGroupByStr(const QueryGroupBy* groupBy, std::string* out);
bool FirebirdGenerateSortColumnStr(const QuerySort* sort, std::string* out);

bool SqliteGenerateColumnsStr(const Vector* columns, std::string* out);
bool SqliteGenerateJoinsStr(const Vector* joins, std::string* out);
bool SqliteGenerateTableListStr(const Vector* tables, std::string* out);
bool SqliteGenerateCriteriaStr(const QueryCriterion* root, std::string* out);
bool SqliteGenCriteriaString(const QueryCriterion* node, std::string* out);
bool SqliteGenerateGroupByStr(const QueryGroupBy* groupBy, std::string* out);
bool SqliteGenerateSortColumnStr(const QuerySort* sort, std::string* out);

bool MysqlGenerateColumnsStr(const Vector* columns, std::string* out);
bool MysqlGenerateJoinsStr(const Vector* joins, std::string* out);
bool MysqlGenerateTableListStr(const Vector* tables, std::string* out);
bool MysqlGenerateCriteriaStr(const QueryCriterion* root, std::string* out);
bool MysqlGenCriteriaString(const QueryCriterion* node, std::string* out);
bool MysqlGenerateGroupByStr(const QueryGroupBy* groupBy, std::string* out);
bool MysqlGenerateSortColumnStr(const QuerySort* sort, std::string* out);

bool PgsqlGenerateColumnsStr(const Vector* columns, std::string* out);
bool PgsqlGenerateJoinsStr(const Vector* joins, std::string* out);
bool PgsqlGenerateTableListStr(const Vector* tables, std::string* out);
bool PgsqlGenerateCriteriaStr(const QueryCriterion* root, std::string* out);
bool PgsqlGenCriteriaString(const QueryCriterion* node, std::string* out);
bool PgsqlGenerateGroupByStr(const QueryGroupBy* groupBy, std::string* out);
bool PgsqlGenerateSortColumnStr(const QuerySort* sort, std::string* out);
