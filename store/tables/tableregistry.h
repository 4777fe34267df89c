// The registry of in-memory tables: every TableData (tables and custom view data) by name.
//
// Owns gv_tableDataVect and the TableData records in it, in the order of creation; a record's
// contents are released with FreeTableData (store/records/tablerecords.h) by the unloading
// operations, which also take it out of the registry. Names are unique without regard to letter
// case. Kept apart from the row operations so that the notification listeners, which the row
// operations call, can find a table without including them.
//
// Threads: walking the registry holds the vector's lock; creating a table holds the registry's
// own lock from the name check to the append, so two threads cannot create one name twice.
#pragma once

#include <cstdint>

#include "common/vector.h"
#include "store/records/tablerecords.h"

extern Vector gv_tableDataVect;

// Starts the registry empty, without an ordering function.
void InitTableDataVect();

// An empty table for a defined table. False when no definition has that name, when a TableData
// of that name exists, or when memory runs out.
bool CreateTable(const char* tableName);
// Empty custom view data that takes over viewDefn when it succeeds (on failure the view
// definition stays the caller's). False for a null name or definition, when a TableData of that
// name exists, or when memory runs out.
bool CreateCustomViewData(const char* viewName, CustomViewDefn* viewDefn);

// The first TableData whose name equals the given one without regard to letter case, or none.
TableData* GetTableDataByName(const char* tableName);

// Takes the table out of the registry (the record stays the caller's to free) and counts the
// removal; false when it is not registered.
bool RemoveTableData(TableData* tableData);
// How many tables have left the registry since the process started: work that keeps a TableData
// across calls that may run listeners (which may unload tables) compares this before trusting it.
uint64_t CountTableDataRemovals();

// Ordering of TableData nodes by name, letter case included: negative, zero or positive as a
// text comparison answers. The registry itself keeps creation order.
int8_t SortTableByName(VectorNode* first, VectorNode* second);

// Releases every table and view in the registry (contents and records) and leaves it empty, as
// at start. The store's unloading does this table by table; tests use it between cases.
void ResetTableDataVectForTesting();
