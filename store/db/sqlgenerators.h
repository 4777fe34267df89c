// The SQL generator tables of the four dialects the store speaks.
//
// Each table names its dialect; its operations are written by that dialect's generator modules.
// An operation a table does not hold yet produces no SQL text.
#pragma once

#include "store/db/dbprovider.h"

extern const SQLGenerator gv_pgsqlGenerator;
extern const SQLGenerator gv_mysqlGenerator;
extern const SQLGenerator gv_sqliteGenerator;
extern const SQLGenerator gv_firebirdGenerator;
