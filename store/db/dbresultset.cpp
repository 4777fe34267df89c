// Database result sets: building, cursor, lookups by column name, printing and release.
#include "store/db/dbresultset.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "agent/logging/logwriter.h"
#include "common/stringutils.h"
#include "store/values/typecodes.h"
#include "store/values/valueconversion.h"

namespace {

// PrintResultSet writes nothing while GetLogLevel() answers less than this, so building the text
// costs nothing at lower levels.
constexpr uint8_t kDebugLevel = 3;

// Links node at the end of the list whose head is list; answers the head.
template <typename Node>
Node* LinkLast(Node* list, Node* node) {
  // An empty list makes the node the head, and the head's last pointer points at itself.
  if (list == nullptr) {
    node->last = node;
    return node;
  }
  // Only the head's last pointer is kept up to date; the last fields of later nodes are stale and
  // are never read.
  Node* tail = list->last != nullptr ? list->last : list;
  while (tail->next != nullptr) tail = tail->next;  // a list not built by these operations
  tail->next = node;
  list->last = node;
  return list;
}

// Every code in the closed range from VEL_SQL_TINYINT to VEL_SQL_DOUBLE counts as numeric.
bool IsNumericType(uint8_t type) { return type >= VEL_SQL_TINYINT && type <= VEL_SQL_DOUBLE; }

// The text PrintResultSet shows for one value.
std::string ValueText(const ResultValue* value, uint8_t type) {
  if (value == nullptr || value->data == nullptr) return "NULL";
  // A blob is shown by its size only; a 12-byte value prints as "<12 bytes>".
  if (type == VEL_SQL_BLOB) return "<" + std::to_string(value->length) + " bytes>";
  // Unsupported or out-of-range codes have no converter, so their raw bytes are printed as they
  // stand.
  if (type == VEL_SQL_NOT_SUPPORTED_TYPE || type > VEL_SQL_LAST_TYPE) {
    return std::string(static_cast<const char*>(value->data), value->length);
  }
  // The converter answers a heap string that is freed here; a failed conversion shows as "?".
  char* text = ConvertToStringFromColumnValue(value->data, type);
  if (text == nullptr) return "?";
  std::string result(text);
  free(text);
  return result;
}

}  // namespace

ResultValue* AppendOwnedResultValue(ResultValue* list, uint32_t length, void* data) {
  ResultValue* node = static_cast<ResultValue*>(calloc(1, sizeof(ResultValue)));
  // The node could not be made, so the block the caller handed over is freed here; the caller
  // never frees it after this call.
  if (node == nullptr) {
    free(data);
    return nullptr;
  }
  node->data = data;
  // A value without data always has length 0, whatever length was passed.
  node->length = data != nullptr ? length : 0;
  return LinkLast(list, node);
}

ResultValue* AppendResultValue(ResultValue* list, uint32_t length, const void* bytes) {
  void* data = nullptr;
  if (bytes != nullptr) {
    // The length is widened before the +1 so that, where size_t is wider than 32 bits, a length of
    // UINT32_MAX does not wrap. The extra zero byte lets text be read as a C string; "abc" becomes
    // a 4-byte block.
    data = malloc(static_cast<size_t>(length) + 1);
    if (data == nullptr) {
      LogError("Unable to allocate memory\n");
      // Nothing was linked, so the list is as it was.
      return nullptr;
    }
    memcpy(data, bytes, length);
    static_cast<char*>(data)[length] = '\0';
  }
  return AppendOwnedResultValue(list, length, data);
}

ResultRow* AppendResultRow(ResultRow* list, ResultValue* values) {
  ResultRow* row = static_cast<ResultRow*>(calloc(1, sizeof(ResultRow)));
  if (row == nullptr) return nullptr;
  row->values = values;
  return LinkLast(list, row);
}

DBResultSet* CreateResultSet(ResultRow* rows, ResultColumn* columns, int32_t columnCount) {
  DBResultSet* resultSet = static_cast<DBResultSet*>(calloc(1, sizeof(DBResultSet)));
  if (resultSet == nullptr) return nullptr;
  int32_t count = 0;
  // The row count is found by walking the whole list, so it matches the rows passed in.
  for (ResultRow* row = rows; row != nullptr; row = row->next) ++count;
  resultSet->rowCount = count;
  resultSet->columnCount = columnCount;
  resultSet->columns = columns;
  resultSet->rows = rows;
  // With no cursor, the first NextResultRow answers the first row.
  resultSet->cursor = nullptr;
  return resultSet;
}

ResultRow* NextResultRow(DBResultSet* resultSet) {
  if (resultSet == nullptr) return nullptr;
  // For two rows, successive calls answer row 1, row 2, none, and then row 1 again, because
  // running past the end puts the cursor back to none.
  resultSet->cursor = resultSet->cursor == nullptr ? resultSet->rows : resultSet->cursor->next;
  return resultSet->cursor;
}

void ResetResultCursor(DBResultSet* resultSet) {
  if (resultSet != nullptr) resultSet->cursor = nullptr;
}

const void* GetResultValue(const char* columnName, uint32_t* length, DBResultSet* resultSet) {
  // Before the first NextResultRow, or after the last row, there is no current row, so lookups
  // answer none.
  if (resultSet == nullptr || columnName == nullptr || resultSet->cursor == nullptr) {
    return nullptr;
  }
  ResultValue* value = resultSet->cursor->values;
  // Values are walked in step with columns. A row with fewer values than columns stops early, and
  // the first column whose name matches wins.
  for (int32_t i = 0; i < resultSet->columnCount && value != nullptr; ++i, value = value->next) {
    const char* name = resultSet->columns[i].name;
    if (name != nullptr && StringCompareNoCase(name, columnName) == 0) {
      // For an SQL NULL this is set to 0 and the answer is none, which looks the same as a column
      // that is not there.
      if (length != nullptr) *length = value->length;
      return value->data;
    }
  }
  return nullptr;
}

uint8_t GetResultColumnType(const char* columnName, DBResultSet* resultSet) {
  // 0 is the answer both for missing arguments and for a name that matches no column.
  if (resultSet == nullptr || columnName == nullptr) return 0;
  for (int32_t i = 0; i < resultSet->columnCount; ++i) {
    const char* name = resultSet->columns[i].name;
    if (name != nullptr && StringCompareNoCase(name, columnName) == 0) {
      return resultSet->columns[i].type;
    }
  }
  return 0;
}

const char* GetResultColumnName(int32_t index, DBResultSet* resultSet) {
  // The index must lie in 0..columnCount-1.
  if (resultSet == nullptr || index < 0 || index >= resultSet->columnCount) return nullptr;
  return resultSet->columns[index].name;
}

void PrintResultSet(DBResultSet* resultSet) {
  if (resultSet == nullptr || GetLogLevel() < kDebugLevel) return;
  std::string line;
  for (int32_t i = 0; i < resultSet->columnCount; ++i) {
    line += resultSet->columns[i].name != nullptr ? resultSet->columns[i].name : "";
    line += '\t';
  }
  LogDebug("%s\n", line.c_str());
  for (ResultRow* row = resultSet->rows; row != nullptr; row = row->next) {
    line.clear();
    ResultValue* value = row->values;
    for (int32_t i = 0; i < resultSet->columnCount; ++i) {
      const ResultColumn& column = resultSet->columns[i];
      // The value blocks hold deliveredType's stored form when it is set, so they must be
      // converted by that type.
      const uint8_t type = column.deliveredType != 0 ? column.deliveredType : column.type;
      if ((value == nullptr || value->data == nullptr) && IsNumericType(type)) {
        line += "NULL";
      } else {
        line += ValueText(value, type);
      }
      line += '\t';
      // A row with fewer values than columns prints NULL for the columns that have no value.
      if (value != nullptr) value = value->next;
    }
    LogDebug("%s\n", line.c_str());
  }
}

void FreeResultValues(ResultValue* values) {
  while (values != nullptr) {
    ResultValue* next = values->next;
    free(values->data);
    free(values);
    values = next;
  }
}

void FreeResultRows(ResultRow* rows) {
  while (rows != nullptr) {
    ResultRow* next = rows->next;
    FreeResultValues(rows->values);
    free(rows);
    rows = next;
  }
}

void FreeResultColumns(ResultColumn* columns, int32_t columnCount) {
  if (columns == nullptr) return;
  // Each of the columnCount names is freed before the array that holds them.
  for (int32_t i = 0; i < columnCount; ++i) free(columns[i].name);
  free(columns);
}

void FreeResultSet(DBResultSet* resultSet) {
  if (resultSet == nullptr) return;
  // Columns, then every row with its values, then the set itself, so nothing is left that points
  // into freed memory.
  FreeResultColumns(resultSet->columns, resultSet->columnCount);
  FreeResultRows(resultSet->rows);
  free(resultSet);
}
