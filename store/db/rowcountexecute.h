// Statements that report how many rows they changed.
//
// The provider table has a fixed set of operations, and its update operation answers only
// whether the statement ran. Work that must know whether its statement changed a row (a
// compare-and-set UPDATE that another process may have beaten) asks here instead: a provider
// registers, by its name, an execute that also hands back the changed row count. This module owns
// that small registry of executes; the providers own the functions. The statement dispatch
// (dbstatements.h) runs them.
#pragma once

#include <cstdint>

#include "store/db/providertable.h"

// Runs sql on the handle in the connection's current commit mode; answers 1 with *changedRows set
// to the number of rows the statement changed, else 0.
typedef int (*RowCountingExecute)(ConnectionHandle* handle, const char* sql, int64_t* changedRows);

// Registers the execute of the provider with this exact name, replacing an earlier one. False for
// a null argument or when the registry is full.
bool RegisterRowCountingExecute(const char* providerName, RowCountingExecute execute);
// The execute registered for a provider name, or none.
RowCountingExecute FindRowCountingExecute(const char* providerName);
