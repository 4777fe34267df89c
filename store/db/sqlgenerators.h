// The operation table of an SQL dialect, and the tables of the four dialects the store speaks.
//
// Each table names its dialect; its operations are written by that dialect's generator modules.
// An operation a table does not hold yet produces no SQL text. The dialect registry
// (store/db/dialectregistry.h) finds them by name.
#pragma once

#include "store/db/dbresultset.h"
#include "store/db/selectquery.h"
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
