// The operation table of an SQL dialect, and the tables of the four dialects the store speaks.
//
// Each table names its dialect; its entries carry the dialect's own names and call the shared
// statement writers (sqlstatements) and result reader (sqlresultconversion) with the dialect's
// record (sqldialects). The SELECT clause builders of each dialect are a second table, under their
// dialect's names, through which the SELECT skeleton writes its clauses. The dialect registry
// (store/db/dialectregistry.h) finds the tables by name.
#pragma once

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
