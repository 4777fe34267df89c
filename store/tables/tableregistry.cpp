// The registry of in-memory tables; see tableregistry.h.
#include "store/tables/tableregistry.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "agent/logging/logwriter.h"
#include "common/locklist.h"
#include "common/stringutils.h"
#include "store/base/entrytrace.h"
#include "store/dictionary/dictionarymodel.h"

// Holds heap-allocated TableData records in creation order; CreateTable and CreateCustomViewData
// append to it, RemoveTableData and ResetTableDataVectForTesting take records out.
Vector gv_tableDataVect = {};

namespace {

// Held from a creation's name check to its append. The vector's own lock cannot serve: the
// append takes it, and locks are not recursive.
const char gv_registryLock = 0;

// A definition without a column vector yields a zero column count rather than a null dereference.
int32_t ColumnCountOf(const Vector* columns) { return columns != nullptr ? columns->count : 0; }

// Appends a new record; false (nothing kept, the name copy released) without memory.
bool RegisterTableData(const char* name, uint8_t kind, TableDefn* tableDefn,
                       CustomViewDefn* viewDefn, int32_t columnCount) {
  // calloc zeroes every field, so a record whose name copy fails has nothing else to release.
  TableData* tableData = static_cast<TableData*>(calloc(1, sizeof(TableData)));
  if (tableData == nullptr || AllocateAndSetString(&tableData->name, name) != 1) {
    LogError("Unable to allocate memory\n");
    free(tableData);
    return false;
  }
  tableData->kind = kind;
  tableData->tableDefn = tableDefn;
  tableData->viewDefn = viewDefn;
  tableData->columnCount = columnCount;
  // If the append fails, both the name copy and the record are freed, so the registry never holds
  // a half-registered entry.
  if (AddElementData(&gv_tableDataVect, tableData) != 1) {
    LogError("Unable to allocate memory\n");
    free(tableData->name);
    free(tableData);
    return false;
  }
  return true;
}

}  // namespace

void InitTableDataVect() { InitVector(&gv_tableDataVect, nullptr); }

bool CreateTable(const char* tableName) {
  LogEntry("CreateTable");
  if (tableName == nullptr) return false;
  TableDefn* tableDefn = GetTableDefnByName(tableName);
  if (tableDefn == nullptr) return false;
  // Taken after the definition lookup and held across the name check and the append.
  // GetTableDataByName takes the vector's lock, which is a different lock, so nesting them here
  // does not lock one lock twice.
  LockListGuard lock(&gv_registryLock);
  // The check ignores letter case, so an existing "Orders" blocks creating "ORDERS".
  if (GetTableDataByName(tableName) != nullptr) return false;
  return RegisterTableData(tableName, TABLE_DATA_TABLE, tableDefn, nullptr,
                           ColumnCountOf(tableDefn->columns));
}

bool CreateCustomViewData(const char* viewName, CustomViewDefn* viewDefn) {
  LogEntry("CreateCustomViewData");
  if (viewName == nullptr || viewDefn == nullptr) return false;
  LockListGuard lock(&gv_registryLock);
  if (GetTableDataByName(viewName) != nullptr) return false;
  return RegisterTableData(viewName, TABLE_DATA_CUSTOM_VIEW, nullptr, viewDefn,
                           ColumnCountOf(viewDefn->columns));
}

TableData* GetTableDataByName(const char* tableName) {
  LogEntry("GetTableDataByName");
  if (tableName == nullptr) return nullptr;
  LockListGuard lock(&gv_tableDataVect);
  for (VectorNode* node = gv_tableDataVect.first; node != nullptr; node = node->next) {
    TableData* tableData = static_cast<TableData*>(node->element);
    if (tableData != nullptr && tableData->name != nullptr &&
        StringCompareNoCase(tableData->name, tableName) == 0) {
      return tableData;
    }
  }
  return nullptr;
}

// A null node, element or name compares as the empty string and sorts first. strcmp is
// case-sensitive, so "B" orders before "a".
int8_t SortTableByName(VectorNode* first, VectorNode* second) {
  LogEntry("SortTableByName");
  const TableData* a = first != nullptr ? static_cast<const TableData*>(first->element) : nullptr;
  const TableData* b = second != nullptr ? static_cast<const TableData*>(second->element) : nullptr;
  const char* nameA = a != nullptr && a->name != nullptr ? a->name : "";
  const char* nameB = b != nullptr && b->name != nullptr ? b->name : "";
  const int order = strcmp(nameA, nameB);
  return static_cast<int8_t>(order < 0 ? -1 : (order > 0 ? 1 : 0));
}

namespace {
std::atomic<uint64_t> gv_tableDataRemovals{0};
}  // namespace

bool RemoveTableData(TableData* tableData) {
  if (tableData == nullptr || !DeleteLCDVector(&gv_tableDataVect, tableData)) return false;
  // Counted only after DeleteLCDVector confirms the record was in the registry.
  ++gv_tableDataRemovals;
  return true;
}

uint64_t CountTableDataRemovals() { return gv_tableDataRemovals.load(); }

void ResetTableDataVectForTesting() {
  // Bumped once per reset, even when the registry is empty, so any count saved earlier no longer
  // matches.
  ++gv_tableDataRemovals;
  for (VectorNode* node = gv_tableDataVect.first; node != nullptr; node = node->next) {
    TableData* tableData = static_cast<TableData*>(node->element);
    // FreeTableData releases the record's contents and free releases the record itself. FreeVector
    // then drops the nodes.
    FreeTableData(tableData);
    free(tableData);
  }
  FreeVector(&gv_tableDataVect);
  InitVector(&gv_tableDataVect, nullptr);
}
