// Result data: selection, cursor and reading values by column name; see resultdata.h.
#include "store/tables/resultdata.h"

#include <cstdlib>
#include <memory>

#include "agent/logging/logwriter.h"
#include "common/locklist.h"
#include "common/stringutils.h"
#include "store/base/entrytrace.h"
#include "store/tables/criteria.h"
#include "store/tables/tableregistry.h"

namespace {

// Lets a result that is still being built be released through FreeResultData on every early
// return. release() hands it to the caller only once the selection has succeeded.
struct ResultDataDeleter {
  void operator()(ResultData* resultData) const { FreeResultData(resultData); }
};
using ResultDataPtr = std::unique_ptr<ResultData, ResultDataDeleter>;

// The tree is declared after storeLock, so it is destroyed first. The parsed criteria are
// therefore released while the store's lock is still held.
struct CriteriaTreeDeleter {
  void operator()(CriteriaNode* tree) const { FreeCriteriaTree(tree); }
};
using CriteriaTreePtr = std::unique_ptr<CriteriaNode, CriteriaTreeDeleter>;

// A text for a log line that may be handed no text.
const char* Printable(const char* text) { return text != nullptr ? text : "(null)"; }

// The column vector holds ColumnDefn records for table results and ViewColumnDefn records
// otherwise, and the result's kind picks the cast. An empty element gives no name.
const char* ColumnNameAt(const ResultData* resultData, const VectorNode* node) {
  if (node->element == nullptr) return nullptr;
  if (resultData->kind == RESULT_FROM_TABLE) {
    return static_cast<const ColumnDefn*>(node->element)->name;
  }
  return static_cast<const ViewColumnDefn*>(node->element)->name;
}

// Walks the column list from its first node. Positions are bounded by the result's columnCount,
// not by the vector's count. A list shorter than the position gives null.
const VectorNode* ColumnNodeAt(const ResultData* resultData, int32_t position) {
  const Vector* columns = ResultColumns(resultData);
  if (columns == nullptr || position < 0 || position >= resultData->columnCount) return nullptr;
  const VectorNode* node = columns->first;
  for (int32_t i = 0; node != nullptr && i < position; ++i) node = node->next;
  return node;
}

// Adds every row of the table, in table order, on which keep is true.
template <typename Keep>
bool AddRowsWhere(const TableData* table, ResultData* resultData, Keep keep) {
  // Stops at the first failed append. The rows added so far stay in the result, which the caller's
  // ResultDataPtr releases.
  for (RowObject* row = table->firstRow; row != nullptr; row = row->next) {
    if (keep(row) && !AddRowToResultData(row, resultData)) return false;
  }
  return true;
}

ResultDataPtr SelectAllRows(const TableData* table) {
  ResultDataPtr result(CreateResultData(0, table->columnCount, table));
  if (result == nullptr) return nullptr;
  // No row is filtered out here: every row of the table is appended in list order.
  if (!AddRowsWhere(table, result.get(), [](const RowObject*) { return true; })) return nullptr;
  return result;
}

// Criteria select from tables only, and only from tables whose definition has columns.
bool CanApplyCriteria(const TableData* table) {
  // Custom view data never take criteria, and neither does a table whose definition has no columns
  // or an empty column vector.
  return table->kind == TABLE_DATA_TABLE && table->tableDefn != nullptr &&
         table->tableDefn->columns != nullptr && table->tableDefn->columns->count > 0;
}

ResultDataPtr SelectRowsByCriteria(const TableData* table, const char* criteria) {
  // The parse, the binding and the walk happen under the store's lock, so that a selection never
  // overlaps a table save.
  LockListGuard storeLock(&gv_tableStoreLock);
  CriteriaTreePtr tree(CreateCriteriaTree(criteria));
  // The text is parsed before the table is checked. A text that does not parse and a table that
  // cannot take criteria both end in null, and the tree is released either way.
  if (tree == nullptr || !CanApplyCriteria(table)) return nullptr;
  // Binds the tree to this table's column definitions before any row is evaluated against it.
  BindCriteriaColumns(table->tableDefn->columns, tree.get());
  ResultDataPtr result(CreateResultData(0, table->columnCount, table));
  if (result == nullptr) return nullptr;
  const CriteriaNode* bound = tree.get();
  if (!AddRowsWhere(table, result.get(),
                    [bound](const RowObject* row) { return EvaluateCriteria(row, bound); })) {
    // Only a failed append reaches this point; rows on which the criteria is false are simply
    // skipped.
    LogError("not able to Add row \n");
    return nullptr;
  }
  return result;
}

}  // namespace

// Any kind other than the two result kinds, or a missing definition, gives no columns.
const Vector* ResultColumns(const ResultData* resultData) {
  if (resultData == nullptr) return nullptr;
  if (resultData->kind == RESULT_FROM_TABLE) {
    return resultData->tableDefn != nullptr ? resultData->tableDefn->columns : nullptr;
  }
  if (resultData->kind == RESULT_FROM_CUSTOM_VIEW) {
    return resultData->viewDefn != nullptr ? resultData->viewDefn->columns : nullptr;
  }
  return nullptr;
}

// Stops at columnCount even when the vector holds more columns. With columnCount 3 and five
// columns, only positions 0 to 2 can be found. A column without a name is skipped but still
// counted.
int32_t FindResultColumnPosition(const ResultData* resultData, const char* columnName) {
  const Vector* columns = ResultColumns(resultData);
  if (columns == nullptr || columnName == nullptr) return -1;
  int32_t position = 0;
  for (const VectorNode* node = columns->first;
       node != nullptr && position < resultData->columnCount; node = node->next, ++position) {
    const char* name = ColumnNameAt(resultData, node);
    if (name != nullptr && StringCompareNoCase(name, columnName) == 0) return position;
  }
  return -1;
}

// A view column's type is its source column's type; a view column without a source gives 0.
uint8_t ResultColumnTypeAt(const ResultData* resultData, int32_t position) {
  const VectorNode* node = ColumnNodeAt(resultData, position);
  if (node == nullptr || node->element == nullptr) return 0;
  if (resultData->kind == RESULT_FROM_TABLE) {
    return static_cast<const ColumnDefn*>(node->element)->dataType;
  }
  const ColumnDefn* source = static_cast<const ViewColumnDefn*>(node->element)->sourceColumn;
  return source != nullptr ? source->dataType : 0;
}

ResultData* CreateResultData(int32_t rowCount, int32_t columnCount, const TableData* tableData) {
  LogEntry("CreateResultData");
  (void)rowCount;  // a new result is empty whatever the caller expects to add
  if (tableData == nullptr) return nullptr;
  ResultData* resultData = static_cast<ResultData*>(calloc(1, sizeof(ResultData)));
  if (resultData == nullptr) {
    LogError("Unable to allocate memory\n");
    return nullptr;
  }
  // The kind is copied as it is, since the result kinds use the same numbers as the TableData
  // kinds.
  resultData->kind = tableData->kind;
  resultData->tableDefn = tableData->tableDefn;
  resultData->viewDefn = tableData->viewDefn;
  resultData->columnCount = columnCount;
  return resultData;
}

// Appends through lastEntry, so the list is never walked. Because the cursor is left on the new
// entry, selections clear it before handing the result out.
bool AddRowToResultData(RowObject* row, ResultData* resultData) {
  LogEntry("AddRowToResultData");
  if (row == nullptr || resultData == nullptr) return false;
  ResultRowEntry* entry = static_cast<ResultRowEntry*>(malloc(sizeof(ResultRowEntry)));
  if (entry == nullptr) {
    LogError("Unable to allocate memory\n");
    return false;
  }
  entry->row = row;
  entry->next = nullptr;
  // lastEntry is read only once rows is non-null, so its value in a new calloc'd result never
  // matters.
  if (resultData->rows == nullptr) {
    resultData->rows = entry;
  } else {
    resultData->lastEntry->next = entry;
  }
  resultData->lastEntry = entry;
  resultData->cursor = entry;
  ++resultData->rowCount;
  return true;
}

// Frees only the list entries and the record; the rows still belong to their table.
void FreeResultData(ResultData* resultData) {
  LogEntry("FreeResultData");
  if (resultData == nullptr) return;
  ResultRowEntry* entry = resultData->rows;
  while (entry != nullptr) {
    ResultRowEntry* next = entry->next;
    free(entry);
    entry = next;
  }
  free(resultData);
}

RowObject* GotoNextRowObject(ResultData* resultData) {
  LogEntry("GotoNextRowObject");
  if (resultData == nullptr) return nullptr;
  // A null cursor means before the first row. At the end the cursor becomes null again, so the
  // reading restarts. With two rows, successive calls answer row 1, row 2, null, then row 1.
  resultData->cursor =
      resultData->cursor == nullptr ? resultData->rows : resultData->cursor->next;
  return resultData->cursor != nullptr ? resultData->cursor->row : nullptr;
}

void ResetResultDataCursor(ResultData* resultData) {
  LogEntry("ResetResultDataCursor");
  if (resultData != nullptr) resultData->cursor = nullptr;
}

ResultData* SelectRows(const char* tableName, const char* criteria) {
  LogEntry("SelectRows");
  const TableData* table = GetTableDataByName(tableName);
  if (table == nullptr) return nullptr;
  ResultDataPtr result = criteria == nullptr ? SelectAllRows(table)
                                             : SelectRowsByCriteria(table, criteria);
  if (result == nullptr) return nullptr;
  // Filling left the cursor on the last row added. Clearing it makes the first GotoNextRowObject
  // answer the first row.
  result->cursor = nullptr;
  return result.release();
}

ResultData* SelectRowByRowIdx(const char* tableName, int32_t index) {
  LogEntry("SelectRowByRowIdx");
  const TableData* table = GetTableDataByName(tableName);
  // Only an index above rowCount is refused. An index of 0 or below never enters the walk, so it
  // selects the first row. An index of 3 steps twice, to the third row.
  if (table == nullptr || table->rowCount < index) return nullptr;
  ResultDataPtr result(CreateResultData(0, table->columnCount, table));
  if (result == nullptr) return nullptr;
  RowObject* row = table->firstRow;
  for (int32_t position = 1; row != nullptr && position < index; ++position) row = row->next;
  // A list shorter than rowCount leaves row null; the caller then gets an empty result rather than
  // null.
  if (row != nullptr && !AddRowToResultData(row, result.get())) return nullptr;
  result->cursor = nullptr;
  return result.release();
}

void* GetColumnValueByName(const char* columnName, int32_t* length, ResultData* resultData) {
  LogTrace("\t@@@@@ GetColumnValueByName() @@@@@\n");
  // A fresh selection has its cursor before the first row, so GotoNextRowObject must be called
  // before any value can be read.
  if (resultData == nullptr || resultData->cursor == nullptr) return nullptr;
  const int32_t position = FindResultColumnPosition(resultData, columnName);
  const RowObject* row = resultData->cursor->row;
  if (position < 0 || row == nullptr || row->values == nullptr) return nullptr;
  // The width comes from the row's lengths array at the column's position, or 0 when the row keeps
  // no lengths.
  if (length != nullptr) *length = row->lengths != nullptr ? row->lengths[position] : 0;
  return row->values[position];
}

void* GetColumnValue(const char* tableName, const char* columnName, const char* criteria,
                     int32_t* length) {
  LogEntry("GetColumnValue");
  // The result is released on return, but the value stays readable because it is borrowed from the
  // row in the table, not from the result.
  ResultDataPtr result(SelectRows(tableName, criteria));
  if (result == nullptr) {
    LogError("Error in executing SelectRows(%s,%s)\n", Printable(tableName), Printable(criteria));
    return nullptr;
  }
  // Only the first selected row is read; any further rows are ignored.
  if (GotoNextRowObject(result.get()) == nullptr) {
    LogTrace("No such row available in the %s for %s", Printable(tableName), Printable(criteria));
    return nullptr;
  }
  void* value = GetColumnValueByName(columnName, length, result.get());
  if (value == nullptr) LogError("columnValue is NULL for :%s\n", Printable(columnName));
  return value;
}

uint8_t GetColumnTypeByName(const char* columnName, const ResultData* resultData) {
  LogEntry("GetColumnTypeByName");
  // An unknown column gives position -1, which ColumnNodeAt refuses, so the answer is 0.
  return ResultColumnTypeAt(resultData, FindResultColumnPosition(resultData, columnName));
}

const char* GetColumnNameByIndex(int32_t index, const ResultData* resultData) {
  LogEntry("GetColumnNameByIndex");
  const VectorNode* node = ColumnNodeAt(resultData, index);
  return node != nullptr ? ColumnNameAt(resultData, node) : nullptr;
}

const char* GetTableNameFromResultData(const ResultData* resultData) {
  LogEntry("GetTableNameFromResultData");
  if (resultData == nullptr) return nullptr;
  // For a table result the name is the one held by its borrowed definition.
  if (resultData->kind == RESULT_FROM_TABLE) {
    return resultData->tableDefn != nullptr ? resultData->tableDefn->name : nullptr;
  }
  const CustomViewDefn* view = resultData->viewDefn;
  // Kinds other than the two known ones also give null here.
  if (resultData->kind != RESULT_FROM_CUSTOM_VIEW || view == nullptr || view->tableCount == 0 ||
      view->tableNames == nullptr) {
    return nullptr;
  }
  return view->tableNames[0];
}

const char* GetTableNameOfView(const char* name) {
  LogEntry("GetTableNameOfView");
  const TableData* table = GetTableDataByName(name);
  // Anything that is not custom view data, including a name not in the registry, answers the given
  // pointer itself.
  if (table == nullptr || table->kind != TABLE_DATA_CUSTOM_VIEW) return name;
  const CustomViewDefn* view = table->viewDefn;
  if (view == nullptr || view->tableCount == 0 || view->tableNames == nullptr) return name;
  return view->tableNames[0];
}
