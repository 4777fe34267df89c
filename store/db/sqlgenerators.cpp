// The SQL generator tables of the four dialects. The statement writers of each dialect fill
// these slots as they are added; an empty slot produces no SQL text.
#include "store/db/sqlgenerators.h"

const SQLGenerator gv_pgsqlGenerator = {"PGSQL", nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr};
const SQLGenerator gv_mysqlGenerator = {"MYSQL", nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr};
const SQLGenerator gv_sqliteGenerator = {"SQLITE", nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr};
const SQLGenerator gv_firebirdGenerator = {"FIREBIRD", nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr};
