// Row operations of the in-memory tables; see tabledata.h.
#include "store/tables/tabledata.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "agent/logging/logwriter.h"
#include "common/stringutils.h"
#include "common/locklist.h"
#include "store/base/entrytrace.h"
#include "store/db/seqgen.h"
#include "store/dictionary/dictionarymodel.h"
#include "store/tables/criteria.h"
#include "store/tables/notifications.h"
#include "store/values/storedintegers.h"

namespace {

constexpr const char* kNoRowMessage = "\t@@@@@ rowPtr passed as parameter in NULL @@@@@ \n";

// The positions AddNewRow filled in, so that a refused row goes back to the caller as it came.
class FilledPositions {
 public:
  explicit FilledPositions(RowObject* row) : row_(row) {}
  void Add(int32_t position) {
    if (count_ < inline_.size()) {
      inline_[count_++] = position;
    } else {
      overflow_.push_back(position);
    }
  }
  void Undo() {
    for (size_t i = 0; i < count_; ++i) Clear(inline_[i]);
    for (int32_t position : overflow_) Clear(position);
    count_ = 0;
    overflow_.clear();
  }

 private:
  void Clear(int32_t position) {
    free(row_->values[position]);
    row_->values[position] = nullptr;
    row_->lengths[position] = 0;
  }
  RowObject* row_;
  std::array<int32_t, 8> inline_{};
  size_t count_ = 0;
  std::vector<int32_t> overflow_;
};

// A stored integer of the given width, little-endian and sign-extended, in a block with the zero
// byte every stored value ends with; none without memory.
void* NewStoredInteger(int64_t value, int32_t width) {
  unsigned char* block = static_cast<unsigned char*>(calloc(static_cast<size_t>(width) + 1, 1));
  if (block == nullptr) return nullptr;
  StoreInteger(static_cast<uint64_t>(value), width, block);
  return block;
}

void* CopyValue(const void* value, int32_t length) {
  void* block = calloc(static_cast<size_t>(length) + 1, 1);
  if (block != nullptr && length > 0) memcpy(block, value, static_cast<size_t>(length));
  return block;
}

// Gives the absent value at a generated column the generator's next number; false, with an
// [ERROR] line, when the column cannot hold it or no number can be had.
bool FillGeneratedValue(const char* tableName, const ColumnDefn* column, RowObject* row,
                        int32_t position) {
  const int32_t width = GeneratedIdentifierWidth(column->dataType);
  if (width == 0) {
    LogError("Column %s of table %s cannot hold the values of generator %s; the row is not "
             "added\n",
             column->name, tableName, column->generatorName);
    return false;
  }
  const int32_t generated = GenerateID(tableName, column);
  if (generated < 0) {
    LogError("Generator %s gave no value for column %s of table %s; the row is not added\n",
             column->generatorName, column->name, tableName);
    return false;
  }
  void* stored = NewStoredInteger(generated, width);
  if (stored == nullptr) {
    LogError("Unable to allocate memory\n");
    LogError("Generator %s gave no value for column %s of table %s; the row is not added\n",
             column->generatorName, column->name, tableName);
    return false;
  }
  row->values[position] = stored;
  row->lengths[position] = width;
  return true;
}

// Fills a new row's absent generated values and defaults, column by column. On failure the
// values filled so far are removed again.
bool CompleteNewRow(const TableData* table, const char* tableName, RowObject* row) {
  FilledPositions filled(row);
  int32_t position = 0;
  for (VectorNode* node = table->tableDefn->columns->first;
       node != nullptr && position < table->columnCount; node = node->next, ++position) {
    const ColumnDefn* column = static_cast<const ColumnDefn*>(node->element);
    if (column == nullptr || row->values[position] != nullptr) continue;
    if (column->generatorName != nullptr) {
      if (!FillGeneratedValue(tableName, column, row, position)) {
        filled.Undo();
        return false;
      }
      filled.Add(position);
      continue;
    }
    if (column->defaultValue != nullptr && column->defaultValueLength >= 0) {
      // A default that cannot be copied leaves the value absent, as the row came.
      void* copy = CopyValue(column->defaultValue, column->defaultValueLength);
      if (copy == nullptr) {
        LogError("Unable to allocate memory\n");
        continue;
      }
      row->values[position] = copy;
      row->lengths[position] = column->defaultValueLength;
      filled.Add(position);
    }
  }
  return true;
}

// The position of a column among the table's columns, without regard to letter case; -1 when
// there is none.
int32_t FindColumnPosition(const TableData* table, const char* columnName) {
  const Vector* columns = table->kind == TABLE_DATA_TABLE
                              ? (table->tableDefn != nullptr ? table->tableDefn->columns : nullptr)
                              : (table->viewDefn != nullptr ? table->viewDefn->columns : nullptr);
  if (columns == nullptr) return -1;
  int32_t position = 0;
  for (VectorNode* node = columns->first; node != nullptr && position < table->columnCount;
       node = node->next, ++position) {
    const char* name = nullptr;
    if (table->kind == TABLE_DATA_TABLE) {
      const ColumnDefn* column = static_cast<const ColumnDefn*>(node->element);
      name = column != nullptr ? column->name : nullptr;
    } else {
      const ViewColumnDefn* column = static_cast<const ViewColumnDefn*>(node->element);
      name = column != nullptr ? column->name : nullptr;
    }
    if (name != nullptr && StringCompareNoCase(name, columnName) == 0) return position;
  }
  return -1;
}

bool IsPrimaryKeyColumn(const TableData* table, const char* columnName) {
  if (table->kind != TABLE_DATA_TABLE || table->tableDefn == nullptr) return false;
  const ConstraintDefn* constraints = table->tableDefn->constraints;
  if (constraints == nullptr || constraints->primaryKeyColumns == nullptr) return false;
  for (int32_t i = 0; i < constraints->primaryKeyCount; ++i) {
    const char* key = constraints->primaryKeyColumns[i];
    if (key != nullptr && StringCompareNoCase(key, columnName) == 0) return true;
  }
  return false;
}

bool HasDefinedColumns(const TableData* table) {
  return table->kind == TABLE_DATA_TABLE && table->tableDefn != nullptr &&
         table->tableDefn->columns != nullptr && table->tableDefn->columns->count > 0;
}

// Takes a row that is not in the database out of its table (previous is the row before it, none
// for the first), announces it and releases it. rowCount stays.
void RemoveNewRow(TableData* table, const char* tableName, RowObject* previous, RowObject* row) {
  UnlinkRowObject(table, previous, row);
  SendNotification(row, tableName);
  FreeRowObject(row, table->columnCount);
}

// A new row whose INSERT was sent but never answered may have been committed: it is deleted like
// a persisted row, so that the next save removes it from the database as well.
bool MayBeInDatabase(const RowObject* row) {
  return (row->flags & ROW_IN_DATABASE) != 0 || row->insertOutcomeUnknown != 0;
}

void MarkDeleted(RowObject* row) {
  if (row->insertOutcomeUnknown != 0) {
    row->flags = ROW_IN_DATABASE;
    row->insertOutcomeUnknown = 0;
  }
  row->flags |= ROW_DELETED;
}

// Deletes, as DeleteRowObject does, each row the predicate selects, in one walk that keeps the
// row before the current one: rows in the database are marked, the others removed. Deleting every
// row and deleting by criteria both walk through here, so neither searches the list per row.
template <typename Selects>
void DeleteRowsWhere(TableData* table, const char* tableName, Selects selects) {
  RowObject* previous = nullptr;
  RowObject* row = table->firstRow;
  while (row != nullptr) {
    RowObject* next = row->next;
    if (!selects(row)) {
      previous = row;
    } else {
      LogEntry("DeleteRowObject");
      if (MayBeInDatabase(row)) {
        MarkDeleted(row);
        previous = row;
      } else {
        RemoveNewRow(table, tableName, previous, row);
      }
    }
    row = next;
  }
}

// The entry line of AddNewRow and its refusal of no row.
bool EnterAddNewRow(const RowObject* row) {
  LogEntry("AddNewRow");
  if (row == nullptr) {
    LogError("%s", kNoRowMessage);
    return false;
  }
  return true;
}

// Appends a row to a table found by the caller: the checks, completion and notification of
// AddNewRow after its entry line.
bool AppendNewRow(TableData* table, const char* tableName, RowObject* row) {
  if (table == nullptr || table->columnCount <= 0) return false;
  if (row->values == nullptr || row->lengths == nullptr) {
    LogError("AddNewRow: the row for table %s has no value arrays\n", tableName);
    return false;
  }
  if (table->kind == TABLE_DATA_TABLE && (row->flags & ROW_IN_DATABASE) == 0 &&
      HasDefinedColumns(table) && !CompleteNewRow(table, tableName, row)) {
    return false;
  }
  AppendRowObject(table, row);
  ++table->rowCount;
  SendNotification(row, tableName);
  return true;
}

}  // namespace

bool AddNewRow(const char* tableName, RowObject* row) {
  if (!EnterAddNewRow(row)) return false;
  return AppendNewRow(GetTableDataByName(tableName), tableName, row);
}

bool AddNewRowToTable(TableData* table, const char* tableName, RowObject* row) {
  if (!EnterAddNewRow(row)) return false;
  return AppendNewRow(table, tableName, row);
}

bool UpdateRowObject(const char* tableName, RowObject* row, const char* columnName,
                     const void* value, int32_t length) {
  LogEntry("UpdateRowObject");
  TableData* table = GetTableDataByName(tableName);
  if (table == nullptr) return false;
  if (row == nullptr) {
    LogError("%s", kNoRowMessage);
    return false;
  }
  if (columnName == nullptr) return false;
  if (IsPrimaryKeyColumn(table, columnName)) {
    LogError("@@@ UpdateRowObject Failed as PrimaryKey is being updated @@@\n");
    return false;
  }
  const int32_t position = FindColumnPosition(table, columnName);
  if (position < 0 || row->values == nullptr || row->lengths == nullptr) return false;
  // A table loaded by a query saves only the columns the query delivered; a change to another
  // column could never reach the database.
  if (table->loadedColumns != nullptr && table->loadedColumns[position] == 0) {
    LogError("UpdateRowObject: column %s of table %s was not loaded by its query\n", columnName,
             tableName);
    return false;
  }
  if (length < 0) {
    LogError("UpdateRowObject: length %d for column %s of table %s is negative\n", length,
             columnName, tableName);
    return false;
  }
  void* copy = nullptr;
  int32_t storedLength = 0;
  if (value != nullptr) {
    copy = CopyValue(value, length);
    if (copy == nullptr) {
      LogError("Unable to allocate memory\n");
      return false;
    }
    storedLength = length;
  }
  void* old = row->values[position];
  row->values[position] = copy;
  row->lengths[position] = storedLength;
  row->flags |= ROW_UPDATED;
  SendNotification(row, tableName);
  free(old);
  return true;
}

bool DeleteRowObject(const char* tableName, RowObject* row) {
  LogEntry("DeleteRowObject");
  if (row == nullptr) {
    LogError("%s", kNoRowMessage);
    return false;
  }
  if (MayBeInDatabase(row)) {
    MarkDeleted(row);
    return true;
  }
  TableData* table = GetTableDataByName(tableName);
  if (table == nullptr) return false;
  RowObject* previous = nullptr;
  for (RowObject* current = table->firstRow; current != nullptr; current = current->next) {
    if (current == row) {
      RemoveNewRow(table, tableName, previous, row);
      return true;
    }
    previous = current;
  }
  return false;
}

bool DeleteAllTableRowObjects(const char* tableName) {
  LogEntry("DeleteAllTableRowObjects");
  if (tableName == nullptr) {
    LogError("\t tableName NULL \n");
    return false;
  }
  TableData* table = GetTableDataByName(tableName);
  if (table == nullptr) {
    LogError("\t GetTableDataByName returned NULL \n");
    return false;
  }
  if (!HasDefinedColumns(table)) return false;
  DeleteRowsWhere(table, tableName, [](const RowObject*) { return true; });
  return true;
}

bool DeleteRowObjectByCriteria(const char* tableName, const char* criteria) {
  LogEntry("DeleteRowObjectByCriteria");
  if (criteria == nullptr) return false;
  TableData* table = GetTableDataByName(tableName);
  if (table == nullptr) return false;
  LockListGuard storeLock(&gv_tableStoreLock);
  CriteriaNode* tree = CreateCriteriaTree(criteria);
  if (tree == nullptr) return false;
  if (!HasDefinedColumns(table)) {
    FreeCriteriaTree(tree);
    return false;
  }
  BindCriteriaColumns(table->tableDefn->columns, tree);
  DeleteRowsWhere(table, tableName, [tree](const RowObject* row) {
    return EvaluateCriteria(row, tree);
  });
  FreeCriteriaTree(tree);
  return true;
}
