// Construction and release of the shared table records; see tablerecords.h.
#include "store/records/tablerecords.h"

#include <cstdlib>

#include "agent/logging/logwriter.h"
#include "store/base/entrytrace.h"

RowObject* CreateNewRowObject(void** values, int32_t* lengths) {
  LogEntry("CreateNewRowObject");
  // calloc zeroes the record, so next is null and insertOutcomeUnknown is 0; only the three fields
  // below need setting.
  RowObject* row = static_cast<RowObject*>(calloc(1, sizeof(RowObject)));
  if (row == nullptr) {
    LogError("Unable to allocate memory\n");
    // The arrays were not taken over on this path, so the caller still owns and frees them.
    return nullptr;
  }
  row->values = values;
  row->lengths = lengths;
  row->flags = ROW_NEW;
  return row;
}

void FreeRowObject(RowObject* row, int32_t columnCount) {
  LogEntry("FreeRowObject");
  if (row == nullptr) return;
  if (row->values != nullptr) {
    // Only the first columnCount entries are freed; free of an absent (null) value does nothing,
    // so SQL nulls need no check.
    for (int32_t i = 0; i < columnCount; ++i) free(row->values[i]);
  }
  free(row->values);
  free(row->lengths);
  free(row);
}

void AppendRowObject(TableData* tableData, RowObject* row) {
  // Cleared first so the list stays terminated even if the row still pointed into another list.
  row->next = nullptr;
  if (tableData->firstRow == nullptr) {
    tableData->firstRow = row;
  } else {
    // A table whose rows were linked by hand has no tail yet: find it once.
    if (tableData->lastRow == nullptr) {
      RowObject* last = tableData->firstRow;
      while (last->next != nullptr) last = last->next;
      tableData->lastRow = last;
    }
    tableData->lastRow->next = row;
  }
  tableData->lastRow = row;
}

void UnlinkRowObject(TableData* tableData, RowObject* previous, RowObject* row) {
  if (previous == nullptr) {
    tableData->firstRow = row->next;
  } else {
    previous->next = row->next;
  }
  // Removing the tail moves it back to previous; removing the only row leaves firstRow and lastRow
  // both null, because that row's next was null.
  if (tableData->lastRow == row) tableData->lastRow = previous;
  row->next = nullptr;
}

CustomViewDefn* CreateCustomViewDefn(uint8_t tableCount, char** tableNames, Vector* columns) {
  LogTrace("\t@@@@@ Inside CreateCustomViewDefn() @@@@@\n");
  CustomViewDefn* viewDefn = static_cast<CustomViewDefn*>(calloc(1, sizeof(CustomViewDefn)));
  if (viewDefn == nullptr) {
    LogError("Could not allocate memory for CustomViewDefn\n");
    return nullptr;
  }
  viewDefn->tableCount = tableCount;
  viewDefn->tableNames = tableNames;
  viewDefn->columns = columns;
  return viewDefn;
}

ViewColumnDefn* CreateViewColumnDefn(const char* name, ColumnDefn* sourceColumn) {
  LogTrace("\t@@@@@ Inside CreateViewColumnDefn() @@@@@\n");
  // Checked before allocating, so a null source leaves nothing to release.
  if (sourceColumn == nullptr) return nullptr;
  ViewColumnDefn* column = static_cast<ViewColumnDefn*>(calloc(1, sizeof(ViewColumnDefn)));
  if (column == nullptr) {
    LogError("Could not allocate memory for ViewColumnDefn\n");
    return nullptr;
  }
  // The cast only fits the field; the name stays borrowed and FreeCustomViewDefn never frees it.
  column->name = const_cast<char*>(name);
  column->sourceColumn = sourceColumn;
  return column;
}

void FreeCustomViewDefn(CustomViewDefn* viewDefn) {
  LogTrace("\t@@@@@ Inside FreeCustomViewDefn() @@@@@\n");
  if (viewDefn == nullptr) return;
  if (viewDefn->columns != nullptr) {
    for (VectorNode* node = viewDefn->columns->first; node != nullptr; node = node->next) {
      // Each element is a ViewColumnDefn record; freeing it releases only the record, not the name
      // or column it borrows.
      free(node->element);
    }
    FreeVector(viewDefn->columns);
    free(viewDefn->columns);
    viewDefn->columns = nullptr;
  }
  if (viewDefn->tableNames != nullptr) {
    // tableCount bounds the loop, so it must equal the length of the array handed to
    // CreateCustomViewDefn.
    for (uint8_t i = 0; i < viewDefn->tableCount; ++i) free(viewDefn->tableNames[i]);
    free(viewDefn->tableNames);
    viewDefn->tableNames = nullptr;
  }
  // With the pointers nulled and the count zero, a second call finds nothing to free.
  viewDefn->tableCount = 0;
}

void FreeTableData(TableData* tableData) {
  LogTrace("\t@@@@@ Inside FreeTableData() @@@@@\n");
  if (tableData == nullptr) return;
  LogTrace("\t %s is being freed\n", tableData->name != nullptr ? tableData->name : "");
  RowObject* row = tableData->firstRow;
  while (row != nullptr) {
    // Read before the row is freed, since FreeRowObject releases the record that holds next.
    RowObject* next = row->next;
    // Each row is freed with the table's columnCount, so every row's values array must hold at
    // least that many entries.
    FreeRowObject(row, tableData->columnCount);
    row = next;
  }
  tableData->firstRow = nullptr;
  tableData->lastRow = nullptr;
  if (tableData->viewDefn != nullptr) {
    FreeCustomViewDefn(tableData->viewDefn);
    // FreeCustomViewDefn keeps the record itself, so it is freed here.
    free(tableData->viewDefn);
    tableData->viewDefn = nullptr;
  }
  free(tableData->loadedColumns);
  tableData->loadedColumns = nullptr;
  free(tableData->name);
  tableData->name = nullptr;
}
