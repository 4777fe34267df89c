// The printed and text forms of tables, views and results; see resultdatatext.h.
#include "store/tables/resultdatatext.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "agent/logging/logwriter.h"
#include "store/base/entrytrace.h"
#include "store/tables/tableregistry.h"
#include "store/values/datetimevalues.h"
#include "store/values/storedintegers.h"
#include "store/values/typecodes.h"

namespace {

// Which of the kinds that only some forms show a form shows, and whether it skips deleted rows.
struct FormRules {
  bool showsBigint;
  bool showsText;
  bool skipsDeletedRows;
};

constexpr FormRules kPrintTableRules{true, true, false};
constexpr FormRules kPrintViewRules{false, false, false};
constexpr FormRules kPrintResultRules{false, true, true};
constexpr FormRules kTextFormRules{false, false, false};

struct FormColumn {
  const char* name;
  uint8_t type;
};

// The columns a form lays out: the definition's or the view's, at most columnCount of them.
std::vector<FormColumn> FormColumns(uint8_t kind, const TableDefn* tableDefn,
                                    const CustomViewDefn* viewDefn, int32_t columnCount) {
  std::vector<FormColumn> columns;
  const Vector* vector = nullptr;
  if (kind == TABLE_DATA_TABLE && tableDefn != nullptr) vector = tableDefn->columns;
  if (kind == TABLE_DATA_CUSTOM_VIEW && viewDefn != nullptr) vector = viewDefn->columns;
  if (vector == nullptr) return columns;
  for (const VectorNode* node = vector->first;
       node != nullptr && static_cast<int32_t>(columns.size()) < columnCount; node = node->next) {
    FormColumn column{"", 0};
    if (node->element != nullptr && kind == TABLE_DATA_TABLE) {
      const ColumnDefn* defn = static_cast<const ColumnDefn*>(node->element);
      column = {defn->name, defn->dataType};
    } else if (node->element != nullptr) {
      const ViewColumnDefn* defn = static_cast<const ViewColumnDefn*>(node->element);
      column = {defn->name, defn->sourceColumn != nullptr ? defn->sourceColumn->dataType
                                                          : static_cast<uint8_t>(0)};
    }
    if (column.name == nullptr) column.name = "";
    columns.push_back(column);
  }
  return columns;
}

std::vector<FormColumn> FormColumnsOf(const TableData* table) {
  return FormColumns(table->kind, table->tableDefn, table->viewDefn, table->columnCount);
}

// printf into a text of whatever length the value needs ("%f" of a large double is long).
std::string Format(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  va_list copy;
  va_copy(copy, arguments);
  const int length = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  if (length > 0) {
    text.resize(static_cast<size_t>(length) + 1);
    vsnprintf(text.data(), text.size(), format, arguments);
    text.resize(static_cast<size_t>(length));
  }
  va_end(arguments);
  return text;
}

// The integer of an integer or BOOLEAN value at its type's width (a narrower value at the width
// it has), as decimal text.
std::string IntegerText(const unsigned char* bytes, int32_t length, uint8_t type) {
  // BOOLEAN is read as one byte. A value shorter than its type's width is read at its own length,
  // so a short stored integer prints what its bytes hold rather than reading past them.
  const int typeWidth = type == VEL_SQL_BOOLEAN ? 1 : IntegerTypeWidth(type);
  const int width = length < typeWidth ? length : typeWidth;
  const uint64_t bits = LoadStoredPrefix(bytes, width);
  if (IsUnsignedIntegerType(type) || type == VEL_SQL_BOOLEAN) {
    return Format("%llu", static_cast<unsigned long long>(bits));
  }
  return Format("%lld", static_cast<long long>(SignExtendStored(bits, width)));
}

// The text of one value followed by its tab; false when the form shows nothing for the column.
bool AppendValueText(const void* value, int32_t length, uint8_t type, const FormRules& rules,
                     std::string* piece) {
  // The test relies on the numeric order of the type codes. The two ranges take in every kind
  // between their ends; only UNSIGNED_SMALLINT is cut out of the first one.
  const bool shown = (type >= VEL_SQL_TINYINT && type <= VEL_SQL_UNSIGNED_INT &&
                      type != VEL_SQL_UNSIGNED_SMALLINT) ||
                     (type == VEL_SQL_BIGINT && rules.showsBigint) || type == VEL_SQL_FLOAT ||
                     type == VEL_SQL_DOUBLE || type == VEL_SQL_CHAR || type == VEL_SQL_VARCHAR ||
                     (type == VEL_SQL_TEXT && rules.showsText) ||
                     (type >= VEL_SQL_DATE && type <= VEL_SQL_BOOLEAN);
  if (!shown) return false;
  const unsigned char* bytes = static_cast<const unsigned char*>(value);
  const int32_t width = length > 0 ? length : 0;
  // A missing pointer is NULL for every kind. A zero length is NULL except for the three text
  // kinds, which print an empty text followed by its tab.
  if (bytes == nullptr || (width == 0 && type != VEL_SQL_CHAR && type != VEL_SQL_VARCHAR &&
                           type != VEL_SQL_TEXT)) {
    *piece = "NULL\t";
    return true;
  }
  switch (type) {
    case VEL_SQL_FLOAT: {
      // A float value too short for a float prints NULL instead of a partial read; the double and
      // date-time cases below do the same.
      if (width < static_cast<int32_t>(sizeof(float))) { *piece = "NULL\t"; return true; }
      float single = 0;
      memcpy(&single, bytes, sizeof(single));
      *piece = Format("%f\t", static_cast<double>(single));
      return true;
    }
    case VEL_SQL_DOUBLE: {
      if (width < static_cast<int32_t>(sizeof(double))) { *piece = "NULL\t"; return true; }
      double number = 0;
      memcpy(&number, bytes, sizeof(number));
      *piece = Format("%f\t", number);
      return true;
    }
    case VEL_SQL_CHAR:
    case VEL_SQL_VARCHAR:
    case VEL_SQL_TEXT:
      // strnlen stops at the first zero byte or at width, whichever comes first. The value
      // therefore needs no terminator, and text after an embedded zero is not printed.
      piece->assign(reinterpret_cast<const char*>(bytes),
                    strnlen(reinterpret_cast<const char*>(bytes), static_cast<size_t>(width)));
      *piece += '\t';
      return true;
    case VEL_SQL_DATE:
    case VEL_SQL_TIME:
    case VEL_SQL_DATETIME: {
      if (width < VEL_DATETIME_WIDTH) { *piece = "NULL\t"; return true; }
      VelDateTime record;
      memcpy(&record, bytes, sizeof(record));
      // The returned text is copied into piece and then released with free(). A null result gives
      // an empty text before the tab.
      char* text = VelDateTimeToString(&record);
      *piece = text != nullptr ? text : "";
      free(text);
      *piece += '\t';
      return true;
    }
    // Only the integer kinds and BOOLEAN reach this case, because every other shown kind has its
    // own case above.
    default:
      *piece = IntegerText(bytes, width, type) + '\t';
      return true;
  }
}

// Lays the columns and rows out piece by piece, handing each piece to emit.
template <typename Rows, typename Emit>
void LayOut(const std::vector<FormColumn>& columns, Rows forEachRow, const FormRules& rules,
            Emit emit) {
  // The header names every column, including those whose values the rules hide, so a row line can
  // hold fewer tab-separated fields than the header.
  for (const FormColumn& column : columns) emit(std::string(column.name) + '\t');
  emit(std::string("\n"));
  std::string piece;
  forEachRow([&](const RowObject* row) {
    // Only result printing skips rows marked ROW_DELETED. piece is reused for every value of every
    // row.
    if (rules.skipsDeletedRows && (row->flags & ROW_DELETED) != 0) return;
    for (size_t position = 0; position < columns.size(); ++position) {
      // A row without a value array prints NULL for each shown column. Each row's arrays are
      // indexed by column position, so they must hold at least columns.size() entries.
      const void* value = row->values != nullptr ? row->values[position] : nullptr;
      const int32_t length = row->lengths != nullptr ? row->lengths[position] : 0;
      // A hidden kind emits nothing, not even its tab.
      if (AppendValueText(value, length, columns[position].type, rules, &piece)) emit(piece);
    }
    emit(std::string("\n"));
  });
}

auto TableRows(const TableData* table) {
  // Returns a walker that visits the table's rows from firstRow along next, in list order, without
  // taking any lock.
  return [table](auto visit) {
    for (const RowObject* row = table->firstRow; row != nullptr; row = row->next) visit(row);
  };
}

// Each piece is a separate [DEBUG] write, so one row spans several log entries.
void LogPiece(const std::string& piece) { LogDebug("%s", piece.c_str()); }

// Finds a TableData of the wanted kind that has columns to lay out.
const TableData* PrintableTable(const char* name, uint8_t kind) {
  const TableData* table = GetTableDataByName(name);
  // Refuses a table whose columnCount is zero or negative, as well as a name whose entry is of
  // another kind.
  if (table == nullptr || table->kind != kind || table->columnCount <= 0) return nullptr;
  return table;
}

// The text form of a table or view, logged and handed out as a new heap text.
char* TextFormOf(const TableData* table, const FormRules& rules) {
  // The list is empty when the kind has no matching definition or the definition has no column
  // nodes.
  const std::vector<FormColumn> columns = FormColumnsOf(table);
  if (columns.empty()) return nullptr;
  std::string text;
  LayOut(columns, TableRows(table), rules, [&text](const std::string& piece) { text += piece; });
  // The whole text goes to the log as one [TRACE] line before it is copied.
  LogTrace("String Value of Relvar Data\n %s\n", text.c_str());
  // The copy includes the terminating zero. The caller owns it and releases it with free().
  char* copy = static_cast<char*>(malloc(text.size() + 1));
  if (copy == nullptr) {
    LogError("Unable to allocate memory\n");
    return nullptr;
  }
  memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

}  // namespace

void PrintTableData(const char* tableName) {
  LogEntry("PrintTableData");
  const TableData* table = GetTableDataByName(tableName);
  // Custom view data goes to PrintCustomViewData, which uses the view rules instead of the table
  // rules.
  if (table == nullptr) return;
  if (table->kind == TABLE_DATA_CUSTOM_VIEW) {
    PrintCustomViewData(tableName);
    return;
  }
  const std::vector<FormColumn> columns = FormColumnsOf(table);
  // FormColumns also returns nothing when columnCount is zero or less, because its loop stops
  // before the first node.
  if (columns.empty()) return;
  // The table rules are the only ones that show BIGINT values, and they print deleted rows as
  // well.
  LayOut(columns, TableRows(table), kPrintTableRules, LogPiece);
}

void PrintCustomViewData(const char* viewName) {
  LogEntry("PrintCustomViewData");
  const TableData* view = PrintableTable(viewName, TABLE_DATA_CUSTOM_VIEW);
  if (view == nullptr) return;
  const std::vector<FormColumn> columns = FormColumnsOf(view);
  if (columns.empty()) return;
  LayOut(columns, TableRows(view), kPrintViewRules, LogPiece);
}

void PrintResultData(const ResultData* resultData) {
  LogTrace("\t@@@@@ Inside PrintResultData() @@@@@\n");
  if (resultData == nullptr) return;
  // A result's columns come from its own kind and definitions, so it is laid out like the table or
  // view it was read from.
  const std::vector<FormColumn> columns = FormColumns(
      resultData->kind, resultData->tableDefn, resultData->viewDefn, resultData->columnCount);
  if (columns.empty()) return;
  auto resultRows = [resultData](auto visit) {
    // Entries are visited in the result's list order, which SortResultSet may have changed;
    // entries without a row are passed over.
    for (const ResultRowEntry* entry = resultData->rows; entry != nullptr; entry = entry->next) {
      if (entry->row != nullptr) visit(entry->row);
    }
  };
  // The result rules hide BIGINT, show TEXT and leave out rows marked ROW_DELETED.
  LayOut(columns, resultRows, kPrintResultRules, LogPiece);
}

char* ToStringTableData(const char* tableName) {
  LogEntry("ToStringTableData");
  const TableData* table = GetTableDataByName(tableName);
  if (table == nullptr) return nullptr;
  if (table->kind == TABLE_DATA_CUSTOM_VIEW) return ToStringCustomViewData(tableName);
  // The text forms use kTextFormRules, which hides both BIGINT and TEXT values, even for a table.
  return TextFormOf(table, kTextFormRules);
}

char* ToStringCustomViewData(const char* viewName) {
  LogEntry("ToStringCustomViewData");
  const TableData* view = PrintableTable(viewName, TABLE_DATA_CUSTOM_VIEW);
  if (view == nullptr) return nullptr;
  // A view with no columnCount or of another kind has already been refused by PrintableTable, so
  // null here can come only from there, an empty column list or a failed allocation.
  return TextFormOf(view, kTextFormRules);
}
