// The printed and text forms of tables, custom view data and results, which the store writes to
// its log.
//
// Every form has one layout: the column names, each followed by a tab, and a line end; then for
// each row the text of each value in column order, each followed by a tab, and a line end. A
// value's text depends on its column's type code (a view column's is its source column's): "NULL"
// for an absent value, decimal integers (unsigned kinds as unsigned), "%f" for the floating kinds,
// the texts, the date-time text form, and nothing at all, not even the tab, for the kinds a form
// does not show (BIGINT shows only in PrintTableData, TEXT only in PrintTableData and
// PrintResultData). Texts are built to their full length, however long. Owns nothing; the text
// forms hand out new heap texts that the caller releases with free().
#pragma once

#include "store/tables/resultdata.h"

// Write a table (custom view data is handed to PrintCustomViewData), custom view data, or a
// result's rows in result order leaving out rows marked ROW_DELETED, to the log as [DEBUG] writes,
// one per column name, value text and line end. Nothing for a name that is not in the registry
// or a table without columns.
void PrintTableData(const char* tableName);
void PrintCustomViewData(const char* viewName);
void PrintResultData(const ResultData* resultData);

// The same layout of every row of a table (custom view data is handed to ToStringCustomViewData)
// or of custom view data as a new text, also written to the log as a [TRACE] line. Null for a
// name that is not in the registry, a table without columns, or lack of memory.
char* ToStringTableData(const char* tableName);
char* ToStringCustomViewData(const char* viewName);
