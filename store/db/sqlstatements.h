// The statements of the SQL dialects: one SELECT skeleton, the UPDATE (of every column or of a set
// of columns), INSERT and DELETE of a row, the SELECT of the stored row under a row's key, and the
// CREATE TABLE of a table definition, shared by every dialect.
//
// Each statement is built in one growing text and handed to the caller as a new zero-filled heap
// string (released with free()); nothing is cut, whatever the length of names and values. Every
// value goes through the literal writer by its column's type. A statement that cannot be written
// whole is refused: the answer is none, with an [ERROR] line saying why. In particular an UPDATE
// or DELETE is refused for a table without a primary key and for a row whose key value is absent,
// since such a statement would change every row or none while the caller believes it changed one.
// The entry name, when given, is written as the statement's entry line. Owns nothing.
#pragma once

#include <cstdint>

#include "store/db/selectquery.h"
#include "store/db/sqlclauses.h"
#include "store/db/sqldialects.h"
#include "store/records/tablerecords.h"

char* GenerateSelectStatement(const SqlDialectSpec& dialect, const SqlClauseTable& clauses,
                              const SelectQuery* query);
char* GenerateUpdateStatement(const SqlDialectSpec& dialect, const char* entryName,
                              const char* tableName, const RowObject* row);
// The UPDATE of exactly the columns whose byte in columnSet is not 0 (one byte per definition
// column; none sets every column, as GenerateUpdateStatement does); an absent value is set to
// NULL. Key columns select the row and are never set; a set that leaves no column to set is
// refused.
char* GenerateColumnSetUpdateStatement(const SqlDialectSpec& dialect, const char* entryName,
                                       const char* tableName, const RowObject* row,
                                       const uint8_t* columnSet);
char* GenerateInsertStatement(const SqlDialectSpec& dialect, const char* entryName,
                              const char* tableName, const RowObject* row);
char* GenerateDeleteStatement(const SqlDialectSpec& dialect, const char* entryName,
                              const char* tableName, const RowObject* row);
// "select * from <table> where <key>=<value>[ and ...]": the stored row under the row's primary
// key, its columns in definition order. Refused, as UPDATE and DELETE are, for a table without a
// primary key and for a row whose key value is absent.
char* GenerateKeyLookupStatement(const SqlDialectSpec& dialect, const char* entryName,
                                 const char* tableName, const RowObject* row);
char* GenerateCreateStatement(const SqlDialectSpec& dialect, const char* entryName,
                              const char* tableName);
