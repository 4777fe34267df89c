// The SQL generator and clause tables of the four dialects. Every entry is its dialect's name for
// a shared writer, called with the dialect's record; SQLite's row statements write no entry line.
#include "store/db/sqlgenerators.h"

#include "common/stringutils.h"
#include "store/base/entrytrace.h"
#include "store/db/sqlresultconversion.h"
#include "store/db/sqldialects.h"
#include "store/db/sqlstatements.h"

// ---- FIREBIRD

bool FirebirdGenerateColumnsStr(const Vector* columns, std::string* out) {
  // Each clause entry only binds gv_firebirdDialect to a shared writer and returns that writer's
  // flag unchanged, so Firebird's clause text differs from another dialect's only through the
  // fields of its record.
  return AppendColumnsClause(gv_firebirdDialect, columns, out);
}
bool FirebirdGenerateJoinsStr(const Vector* joins, std::string* out) {
  // Firebird's record has an empty join alias text and a single space before a table alias, so its
  // aliases carry no "as", while the other three records write "as ".
  return AppendJoinsClause(gv_firebirdDialect, joins, out);
}
bool FirebirdGenerateTableListStr(const Vector* tables, std::string* out) {
  return AppendTableListClause(gv_firebirdDialect, tables, out);
}
bool FirebirdGenerateCriteriaStr(const QueryCriterion* root, std::string* out) {
  // The root of the criteria goes through AppendWhereClause, while the next entry takes any node
  // through AppendCriteriaTree; both entries are kept in the clause table.
  return AppendWhereClause(gv_firebirdDialect, root, out);
}
bool FirebirdGenCriteriaString(const QueryCriterion* node, std::string* out) {
  return AppendCriteriaTree(gv_firebirdDialect, node, out);
}
bool FirebirdGenerateGroupByStr(const QueryGroupBy* groupBy, std::string* out) {
  return AppendGroupByClause(gv_firebirdDialect, groupBy, out);
}
bool FirebirdGenerateSortColumnStr(const QuerySort* sort, std::string* out) {
  return AppendSortClause(gv_firebirdDialect, sort, out);
}

// The table is filled by position, so the order has to follow SqlClauseTable's fields; the first
// three entries share one signature and the two criteria entries share another, so the compiler
// would not catch a swap among them.
const SqlClauseTable gv_firebirdClauses = {
    FirebirdGenerateColumnsStr,
    FirebirdGenerateJoinsStr,
    FirebirdGenerateTableListStr,
    FirebirdGenerateCriteriaStr,
    FirebirdGenCriteriaString,
    FirebirdGenerateGroupByStr,
    FirebirdGenerateSortColumnStr,
};

char* FirebirdGenSelectQuery(SelectQuery* query) {
  // Only the SELECT entries call LogEntry themselves; the row statements hand their name to the
  // shared writer instead.
  LogEntry("FirebirdGenSelectQuery");
  // The record and the clause table must be the same dialect's: the skeleton reads row limits and
  // the star-from text from the record, while each clause comes through the table's entries. For
  // Firebird the limit is written as first/skip after "select ".
  return GenerateSelectStatement(gv_firebirdDialect, gv_firebirdClauses, query);
}
char* FirebirdGenUpdateQuery(const char* tableName, RowObject* row) {
  // The text passed is the entry's own name, so each dialect's row writers name themselves.
  return GenerateUpdateStatement(gv_firebirdDialect, "FirebirdGenUpdateQuery", tableName, row);
}
char* FirebirdGenInsertQuery(const char* tableName, RowObject* row) {
  return GenerateInsertStatement(gv_firebirdDialect, "FirebirdGenInsertQuery", tableName, row);
}
char* FirebirdGenDeleteQuery(const char* tableName, RowObject* row) {
  return GenerateDeleteStatement(gv_firebirdDialect, "FirebirdGenDeleteQuery", tableName, row);
}
char* FirebirdGenCreateQuery(const char* tableName) {
  // The column type texts, the column line shapes and the closing "\n);\n\n" all come from the
  // record; dates use kBare, so their lines carry no default clause.
  return GenerateCreateStatement(gv_firebirdDialect, "FirebirdGenCreateQuery", tableName);
}
RowObject* FirebirdConvResultsetToRowobject(DBResultSet* resultSet, const char* tableName) {
  // The reader takes no dialect record. All four readers have the same body, and each dialect
  // keeps its own function so that IsStoreResultReader can tell them apart.
  return ConvertResultRowToRowObject(resultSet, tableName);
}

// ---- SQLITE

bool SqliteGenerateColumnsStr(const Vector* columns, std::string* out) {
  return AppendColumnsClause(gv_sqliteDialect, columns, out);
}
bool SqliteGenerateJoinsStr(const Vector* joins, std::string* out) {
  return AppendJoinsClause(gv_sqliteDialect, joins, out);
}
bool SqliteGenerateTableListStr(const Vector* tables, std::string* out) {
  return AppendTableListClause(gv_sqliteDialect, tables, out);
}
bool SqliteGenerateCriteriaStr(const QueryCriterion* root, std::string* out) {
  return AppendWhereClause(gv_sqliteDialect, root, out);
}
bool SqliteGenCriteriaString(const QueryCriterion* node, std::string* out) {
  return AppendCriteriaTree(gv_sqliteDialect, node, out);
}
bool SqliteGenerateGroupByStr(const QueryGroupBy* groupBy, std::string* out) {
  return AppendGroupByClause(gv_sqliteDialect, groupBy, out);
}
bool SqliteGenerateSortColumnStr(const QuerySort* sort, std::string* out) {
  return AppendSortClause(gv_sqliteDialect, sort, out);
}

const SqlClauseTable gv_sqliteClauses = {
    SqliteGenerateColumnsStr,
    SqliteGenerateJoinsStr,
    SqliteGenerateTableListStr,
    SqliteGenerateCriteriaStr,
    SqliteGenCriteriaString,
    SqliteGenerateGroupByStr,
    SqliteGenerateSortColumnStr,
};

char* SqliteGenSelectQuery(SelectQuery* query) {
  LogEntry("SqliteGenSelectQuery");
  return GenerateSelectStatement(gv_sqliteDialect, gv_sqliteClauses, query);
}
char* SqliteGenUpdateQuery(const char* tableName, RowObject* row) {
  // SQLite's row statements pass nullptr where the others pass their name.
  return GenerateUpdateStatement(gv_sqliteDialect, nullptr, tableName, row);
}
char* SqliteGenInsertQuery(const char* tableName, RowObject* row) {
  return GenerateInsertStatement(gv_sqliteDialect, nullptr, tableName, row);
}
char* SqliteGenDeleteQuery(const char* tableName, RowObject* row) {
  return GenerateDeleteStatement(gv_sqliteDialect, nullptr, tableName, row);
}
char* SqliteGenCreateQuery(const char* tableName) {
  return GenerateCreateStatement(gv_sqliteDialect, nullptr, tableName);
}
RowObject* SqliteConvResultsetToRowobject(DBResultSet* resultSet, const char* tableName) {
  return ConvertResultRowToRowObject(resultSet, tableName);
}

// ---- MYSQL

bool MysqlGenerateColumnsStr(const Vector* columns, std::string* out) {
  return AppendColumnsClause(gv_mysqlDialect, columns, out);
}
bool MysqlGenerateJoinsStr(const Vector* joins, std::string* out) {
  return AppendJoinsClause(gv_mysqlDialect, joins, out);
}
bool MysqlGenerateTableListStr(const Vector* tables, std::string* out) {
  return AppendTableListClause(gv_mysqlDialect, tables, out);
}
bool MysqlGenerateCriteriaStr(const QueryCriterion* root, std::string* out) {
  return AppendWhereClause(gv_mysqlDialect, root, out);
}
bool MysqlGenCriteriaString(const QueryCriterion* node, std::string* out) {
  return AppendCriteriaTree(gv_mysqlDialect, node, out);
}
bool MysqlGenerateGroupByStr(const QueryGroupBy* groupBy, std::string* out) {
  return AppendGroupByClause(gv_mysqlDialect, groupBy, out);
}
bool MysqlGenerateSortColumnStr(const QuerySort* sort, std::string* out) {
  return AppendSortClause(gv_mysqlDialect, sort, out);
}

const SqlClauseTable gv_mysqlClauses = {
    MysqlGenerateColumnsStr,
    MysqlGenerateJoinsStr,
    MysqlGenerateTableListStr,
    MysqlGenerateCriteriaStr,
    MysqlGenCriteriaString,
    MysqlGenerateGroupByStr,
    MysqlGenerateSortColumnStr,
};

char* MysqlGenSelectQuery(SelectQuery* query) {
  LogEntry("MysqlGenSelectQuery");
  // MySQL's record writes its limit in the comma style, an offset before the count, both at the
  // end of the statement.
  return GenerateSelectStatement(gv_mysqlDialect, gv_mysqlClauses, query);
}
char* MysqlGenUpdateQuery(const char* tableName, RowObject* row) {
  return GenerateUpdateStatement(gv_mysqlDialect, "MysqlGenUpdateQuery", tableName, row);
}
char* MysqlGenInsertQuery(const char* tableName, RowObject* row) {
  return GenerateInsertStatement(gv_mysqlDialect, "MysqlGenInsertQuery", tableName, row);
}
char* MysqlGenDelteQuery(const char* tableName, RowObject* row) {
  // The text matches the function's name exactly as it is spelled, and gv_mysqlGenerator refers to
  // this same function.
  return GenerateDeleteStatement(gv_mysqlDialect, "MysqlGenDelteQuery", tableName, row);
}
char* MysqlGenCreateQuery(const char* tableName) {
  // MySQL is the only record whose CREATE TABLE ends with an ENGINE clause, and whose INSERT ends
  // with ")" and no semicolon.
  return GenerateCreateStatement(gv_mysqlDialect, "MysqlGenCreateQuery", tableName);
}
RowObject* MysqlConvResultsetToRowobject(DBResultSet* resultSet, const char* tableName) {
  return ConvertResultRowToRowObject(resultSet, tableName);
}

// ---- PGSQL

bool PgsqlGenerateColumnsStr(const Vector* columns, std::string* out) {
  return AppendColumnsClause(gv_pgsqlDialect, columns, out);
}
bool PgsqlGenerateJoinsStr(const Vector* joins, std::string* out) {
  return AppendJoinsClause(gv_pgsqlDialect, joins, out);
}
bool PgsqlGenerateTableListStr(const Vector* tables, std::string* out) {
  return AppendTableListClause(gv_pgsqlDialect, tables, out);
}
bool PgsqlGenerateCriteriaStr(const QueryCriterion* root, std::string* out) {
  return AppendWhereClause(gv_pgsqlDialect, root, out);
}
bool PgsqlGenCriteriaString(const QueryCriterion* node, std::string* out) {
  return AppendCriteriaTree(gv_pgsqlDialect, node, out);
}
bool PgsqlGenerateGroupByStr(const QueryGroupBy* groupBy, std::string* out) {
  return AppendGroupByClause(gv_pgsqlDialect, groupBy, out);
}
bool PgsqlGenerateSortColumnStr(const QuerySort* sort, std::string* out) {
  return AppendSortClause(gv_pgsqlDialect, sort, out);
}

const SqlClauseTable gv_pgsqlClauses = {
    PgsqlGenerateColumnsStr,
    PgsqlGenerateJoinsStr,
    PgsqlGenerateTableListStr,
    PgsqlGenerateCriteriaStr,
    PgsqlGenCriteriaString,
    PgsqlGenerateGroupByStr,
    PgsqlGenerateSortColumnStr,
};

char* PgsqlGenSelectQuery(SelectQuery* query) {
  LogEntry("PgsqlGenSelectQuery");
  // PostgreSQL shares the limit/offset style with SQLite.
  return GenerateSelectStatement(gv_pgsqlDialect, gv_pgsqlClauses, query);
}
char* PgsqlGenUpdateQuery(const char* tableName, RowObject* row) {
  return GenerateUpdateStatement(gv_pgsqlDialect, "PgsqlGenUpdateQuery", tableName, row);
}
char* PgsqlGenInsertQuery(const char* tableName, RowObject* row) {
  return GenerateInsertStatement(gv_pgsqlDialect, "PgsqlGenInsertQuery", tableName, row);
}
char* PgsqlGenDeleteQuery(const char* tableName, RowObject* row) {
  return GenerateDeleteStatement(gv_pgsqlDialect, "PgsqlGenDeleteQuery", tableName, row);
}
char* PgsqlGenCreateQuery(const char* tableName) {
  // PostgreSQL's record has varcharExtra 1, where the other three have 0, and uses bytea for blobs
  // and for type code 0.
  return GenerateCreateStatement(gv_pgsqlDialect, "PgsqlGenCreateQuery", tableName);
}
RowObject* PgsqlConvResultsetToRowobject(DBResultSet* resultSet, const char* tableName) {
  return ConvertResultRowToRowObject(resultSet, tableName);
}

// ---- The generator tables

const SQLGenerator gv_pgsqlGenerator = {
    "PGSQL",
    PgsqlGenSelectQuery,
    PgsqlGenUpdateQuery,
    PgsqlGenInsertQuery,
    PgsqlGenDeleteQuery,
    PgsqlGenCreateQuery,
    PgsqlConvResultsetToRowobject,
};

// The fields are filled by position in the order select, update, insert, delete, create, reader.
// The update, insert and delete entries share a signature, so a misordered table would still
// compile. Each name here matches the name of the same dialect in kRowWriters.
const SQLGenerator gv_mysqlGenerator = {
    "MYSQL",
    MysqlGenSelectQuery,
    MysqlGenUpdateQuery,
    MysqlGenInsertQuery,
    MysqlGenDelteQuery,
    MysqlGenCreateQuery,
    MysqlConvResultsetToRowobject,
};

const SQLGenerator gv_sqliteGenerator = {
    "SQLITE",
    SqliteGenSelectQuery,
    SqliteGenUpdateQuery,
    SqliteGenInsertQuery,
    SqliteGenDeleteQuery,
    SqliteGenCreateQuery,
    SqliteConvResultsetToRowobject,
};

const SQLGenerator gv_firebirdGenerator = {
    "FIREBIRD",
    FirebirdGenSelectQuery,
    FirebirdGenUpdateQuery,
    FirebirdGenInsertQuery,
    FirebirdGenDeleteQuery,
    FirebirdGenCreateQuery,
    FirebirdConvResultsetToRowobject,
};

// ---- The row writers beside the generator tables

char* FirebirdGenUpdateQueryForColumns(const char* tableName, RowObject* row,
                                       const uint8_t* columnSet) {
  // The columnSet pointer is passed through untouched; how it selects columns is up to the shared
  // writer.
  return GenerateColumnSetUpdateStatement(gv_firebirdDialect, "FirebirdGenUpdateQueryForColumns",
                                          tableName, row, columnSet);
}
char* FirebirdGenKeyLookupQuery(const char* tableName, RowObject* row) {
  // Like every row writer, this passes the dialect record and its own name, and returns the shared
  // writer's string as it is.
  return GenerateKeyLookupStatement(gv_firebirdDialect, "FirebirdGenKeyLookupQuery", tableName,
                                    row);
}
char* SqliteGenUpdateQueryForColumns(const char* tableName, RowObject* row,
                                     const uint8_t* columnSet) {
  // SQLite's row writers, too, pass nullptr in place of a name.
  return GenerateColumnSetUpdateStatement(gv_sqliteDialect, nullptr, tableName, row, columnSet);
}
char* SqliteGenKeyLookupQuery(const char* tableName, RowObject* row) {
  return GenerateKeyLookupStatement(gv_sqliteDialect, nullptr, tableName, row);
}
char* MysqlGenUpdateQueryForColumns(const char* tableName, RowObject* row,
                                    const uint8_t* columnSet) {
  return GenerateColumnSetUpdateStatement(gv_mysqlDialect, "MysqlGenUpdateQueryForColumns",
                                          tableName, row, columnSet);
}
char* MysqlGenKeyLookupQuery(const char* tableName, RowObject* row) {
  return GenerateKeyLookupStatement(gv_mysqlDialect, "MysqlGenKeyLookupQuery", tableName, row);
}
char* PgsqlGenUpdateQueryForColumns(const char* tableName, RowObject* row,
                                    const uint8_t* columnSet) {
  return GenerateColumnSetUpdateStatement(gv_pgsqlDialect, "PgsqlGenUpdateQueryForColumns",
                                          tableName, row, columnSet);
}
char* PgsqlGenKeyLookupQuery(const char* tableName, RowObject* row) {
  return GenerateKeyLookupStatement(gv_pgsqlDialect, "PgsqlGenKeyLookupQuery", tableName, row);
}

namespace {

// These names must match those of the generator tables, because a caller that holds an
// SQLGenerator finds its row writers by the same name.
const SQLRowWriters kRowWriters[] = {
    {"PGSQL", PgsqlGenUpdateQueryForColumns, PgsqlGenKeyLookupQuery},
    {"MYSQL", MysqlGenUpdateQueryForColumns, MysqlGenKeyLookupQuery},
    {"SQLITE", SqliteGenUpdateQueryForColumns, SqliteGenKeyLookupQuery},
    {"FIREBIRD", FirebirdGenUpdateQueryForColumns, FirebirdGenKeyLookupQuery},
};

}  // namespace

const SQLRowWriters* GetSQLRowWriters(const char* dialectName) {
  // A null name finds no writers and is never compared.
  if (dialectName == nullptr) return nullptr;
  for (const SQLRowWriters& writers : kRowWriters) {
    // The comparison ignores letter case, so "pgsql" finds the PGSQL entry. The four names are
    // distinct, so the order of the array changes no result.
    if (StringCompareNoCase(writers.name, dialectName) == 0) return &writers;
  }
  // An unknown name returns null rather than a default dialect, so the caller must check the
  // result.
  return nullptr;
}

bool IsStoreResultReader(RowObject* (*convertResultSet)(DBResultSet*, const char*)) {
  // This compares function addresses, not behaviour: a reader from elsewhere that also calls
  // ConvertResultRowToRowObject still returns false.
  return convertResultSet == PgsqlConvResultsetToRowobject ||
         convertResultSet == MysqlConvResultsetToRowobject ||
         convertResultSet == SqliteConvResultsetToRowobject ||
         convertResultSet == FirebirdConvResultsetToRowobject;
}
