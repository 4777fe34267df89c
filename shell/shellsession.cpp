// The shell's commands; see shellsession.h.
#include "shell/shellsession.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "agent/logging/logwriter.h"
#include "shell/codepage.h"
#include "shell/criteriatext.h"
#include "shell/progress.h"
#include "shell/shellhelp.h"
#include "shell/shelloptions.h"
#include "shell/valuetext.h"
#include "store/db/connectionpool.h"
#include "store/db/dbresultset.h"
#include "store/db/dbstatements.h"
#include "store/db/dialectregistry.h"
#include "store/persistence/dataobject.h"
#include "store/persistence/personalitydataobjects.h"
#include "store/persistence/storedqueries.h"
#include "store/persistence/tablelists.h"
#include "store/persistence/tableload.h"
#include "store/persistence/tablesave.h"
#include "store/tables/resultdata.h"
#include "store/tables/resultdatasort.h"
#include "store/tables/tabledata.h"
#include "store/values/storedintegers.h"
#include "store/values/typecodes.h"

namespace {

// Name of the table that holds stored queries. Queries uses it to pick a pooled connection, and
// Query falls back to it when a built query names no table.
constexpr const char kStoredQueryTable[] = "QueryDetails";

// These deleters let std::unique_ptr call the store's own release function for each kind of
// object, so every early return in a command frees what it holds.
struct ResultFree {
  void operator()(ResultData* result) const { FreeResultData(result); }
};
using OwnedResult = std::unique_ptr<ResultData, ResultFree>;
struct ResultSetFree {
  void operator()(DBResultSet* result) const { FreeResultSet(result); }
};
using OwnedResultSet = std::unique_ptr<DBResultSet, ResultSetFree>;
struct QueryFree {
  void operator()(SelectQuery* query) const { FreeSelectQuery(query); }
};
using OwnedQuery = std::unique_ptr<SelectQuery, QueryFree>;
struct ObjectFree {
  void operator()(DataObject* object) const { FreeDataObject(object); }
};
using OwnedObject = std::unique_ptr<DataObject, ObjectFree>;
// OwnedText releases with free(), so it only suits text that the caller must free, such as the SQL
// from GenerateSelectQuery here.
struct TextFree {
  void operator()(char* text) const { free(text); }
};
using OwnedText = std::unique_ptr<char, TextFree>;

// A pooled connection of a table, given back when the object goes.
class TableConnection {
 public:
  // When the DSN map is valid (GetDSNMapValid() == 1), the connection is the one mapped to the
  // table, and an unmapped table leaves both members null with no connection taken. Otherwise
  // name_ is null and GetDBConnection(nullptr) is asked for one.
  explicit TableConnection(const char* tableName)
      : name_(GetDSNMapValid() == 1 ? GetConnectionNameForTable(tableName) : nullptr),
        handle_(GetDSNMapValid() == 1 && name_ == nullptr ? nullptr : GetDBConnection(name_)) {}
  // The connection is given back by name, and only when one was actually obtained.
  ~TableConnection() {
    if (handle_ != nullptr) ReleaseDBConnection(name_);
  }
  // Copying is deleted because two copies would both release the same pooled connection.
  TableConnection(const TableConnection&) = delete;
  TableConnection& operator=(const TableConnection&) = delete;
  ConnectionHandle* handle() const { return handle_; }

 private:
  // name_ must stay declared before handle_: members are initialised in declaration order, and
  // handle_'s initialiser reads name_.
  const char* name_;
  ConnectionHandle* handle_;
};

// What saving would do with a row: anything but nothing.
bool RowIsUnsaved(uint8_t flags) {
  // A stored row marked deleted is unsaved, because saving would remove it from the database.
  if ((flags & (ROW_IN_DATABASE | ROW_DELETED)) == (ROW_IN_DATABASE | ROW_DELETED)) return true;
  // Only these exact flag sets count. For example, ROW_NEW | ROW_DELETED fails the first test (it
  // lacks ROW_IN_DATABASE) and matches none of these, so a new row deleted before saving is not
  // unsaved. ROW_IN_DATABASE alone is not unsaved either.
  return flags == ROW_NEW || flags == (ROW_NEW | ROW_UPDATED) ||
         flags == (ROW_IN_DATABASE | ROW_UPDATED);
}

// Walks the table's whole row list, so the count costs one pass over every row, deleted ones
// included.
int CountUnsaved(const TableData* table) {
  int count = 0;
  for (const RowObject* row = table->firstRow; row != nullptr; row = row->next) {
    if (RowIsUnsaved(row->flags)) ++count;
  }
  return count;
}

// Rows marked deleted are still in the list, so the visible count skips them.
int CountShown(const TableData* table) {
  int count = 0;
  for (const RowObject* row = table->firstRow; row != nullptr; row = row->next) {
    if ((row->flags & ROW_DELETED) == 0) ++count;
  }
  return count;
}

// Flattens the definition's linked column list into a vector. The order is kept, so an index here
// is the same index into a row's values and lengths. A null table or column list gives an empty
// vector.
std::vector<const ColumnDefn*> ColumnsOf(const TableDefn* table) {
  std::vector<const ColumnDefn*> columns;
  if (table == nullptr || table->columns == nullptr) return columns;
  for (const VectorNode* node = table->columns->first; node != nullptr; node = node->next) {
    columns.push_back(static_cast<const ColumnDefn*>(node->element));
  }
  return columns;
}

// The match ignores case and the first match wins. -1 means the table has no such column.
int ColumnPosition(const TableDefn* table, const std::string& name) {
  const std::vector<const ColumnDefn*> columns = ColumnsOf(table);
  for (size_t i = 0; i < columns.size(); ++i) {
    if (strcasecmp(columns[i]->name, name.c_str()) == 0) return static_cast<int>(i);
  }
  return -1;
}

// Compares against the primary key's column names, ignoring case. A table with no constraints has
// no key columns.
bool IsKeyColumn(const TableDefn* table, const char* name) {
  if (table->constraints == nullptr) return false;
  for (int32_t i = 0; i < table->constraints->primaryKeyCount; ++i) {
    if (strcasecmp(table->constraints->primaryKeyColumns[i], name) == 0) return true;
  }
  return false;
}

// Shorthands for grid cells; a number is stored as its decimal text and marked as a number so the
// formatter can treat it as one.
GridCell Text(const std::string& text) { return GridCell{text, CellKind::kText}; }
GridCell Number(int64_t number) { return GridCell{std::to_string(number), CellKind::kNumber}; }

// The row's values in the definition's column order.
std::vector<GridCell> RowCells(const RowObject* row, const std::vector<uint8_t>& types) {
  std::vector<GridCell> cells;
  // Pairs the i-th type with the i-th stored value, so the row must have at least types.size()
  // values.
  for (size_t i = 0; i < types.size(); ++i) {
    cells.push_back(StoredValueToCell(row->values[i], row->lengths[i], types[i]));
  }
  return cells;
}

// Fills the caller's types vector in the same column order as the grid headers, so RowCells can be
// fed the same vector afterwards.
Grid GridOfTableColumns(const TableDefn* table, std::vector<uint8_t>* types) {
  Grid grid;
  for (const ColumnDefn* column : ColumnsOf(table)) {
    grid.columns.push_back(Windows1252ToUtf8(column->name));
    grid.kinds.push_back(CellKindOfType(column->dataType));
    types->push_back(column->dataType);
  }
  return grid;
}

// The user's text in the store's code page; false (reported) when a character has no byte.
bool ToStoreText(const std::string& utf8, const char* what, std::string* bytes) {
  // Fail always returns false, so returning it both reports the error and fails the conversion.
  std::string error;
  if (Utf8ToWindows1252(utf8, bytes, &error)) return true;
  return ShellSession::Fail(std::string(what) + ": " + error);
}

// The loaded table of that name, or a failure naming why there is none. Views only when allowed.
TableData* LoadedTable(const std::string& name, bool viewAllowed) {
  // Tells apart a table that is defined but not loaded from a name that is not defined at all, so
  // the message can suggest the right next command.
  TableData* table = GetTableDataByName(name.c_str());
  if (table == nullptr) {
    if (GetTableDefnByName(name.c_str()) != nullptr) {
      ShellSession::Fail("table " + name + " is not loaded (load " + name + " loads it)");
    } else {
      ShellSession::Fail("no table " + name + " (tables lists them)");
    }
    return nullptr;
  }
  // With viewAllowed false, any kind other than TABLE_DATA_TABLE is refused, because the callers
  // change or save rows.
  if (!viewAllowed && table->kind != TABLE_DATA_TABLE) {
    ShellSession::Fail(name + " is view data, which cannot be changed or saved");
    return nullptr;
  }
  return table;
}

// The criteria in the store's code page, checked against the table.
bool TableCriteria(const ShellCommand& command, const TableData* table, std::string* criteria) {
  // Without criteria the output stays empty and true is returned; callers then pass nullptr to
  // SelectRows instead of the string.
  if (!command.hasCriteria) return true;
  if (table->kind != TABLE_DATA_TABLE) {
    return ShellSession::Fail("criteria on view data " + std::string(table->name) +
                              " are not supported");
  }
  if (!ToStoreText(command.criteria, "criteria", criteria)) return false;
  std::string error;
  // The criteria are checked against the table definition before any rows are selected, so a bad
  // column name fails here rather than inside the store.
  if (!CheckTableCriteria(*criteria, table->tableDefn, &error)) return ShellSession::Fail(error);
  return true;
}

// A stored value made from an assignment, owned until handed on.
struct ConvertedValue {
  // position is the column's index in definition order. value stays null for a NULL assignment,
  // and length stays 0 then.
  int position = -1;
  const ColumnDefn* column = nullptr;
  void* value = nullptr;
  int32_t length = 0;
};

// Frees every value still owned when the conversion set goes out of scope. Insert nulls the values
// it hands to the row, so those become free(nullptr).
struct ConvertedValues {
  std::vector<ConvertedValue> values;
  ~ConvertedValues() {
    for (ConvertedValue& value : values) free(value.value);
  }
};

// Resolves each assignment to a column, rejects repeats, checks NULL against nullability, and
// converts text into the column's stored form. The first problem stops it with a reported failure.
bool ConvertAssignments(const ShellCommand& command, const TableDefn* table,
                        ConvertedValues* converted) {
  const std::vector<const ColumnDefn*> columns = ColumnsOf(table);
  for (const ShellAssignment& assignment : command.assignments) {
    const int position = ColumnPosition(table, assignment.column);
    if (position < 0) {
      return ShellSession::Fail("table " + std::string(table->name) + " has no column " +
                                assignment.column);
    }
    // The repeat check runs on resolved positions, and names match without regard to case. For
    // example, "a=1 A=2" puts position 0 in the list for the first assignment and then fails with
    // "given twice" on the second.
    for (const ConvertedValue& earlier : converted->values) {
      if (earlier.position == position) {
        return ShellSession::Fail("column " + assignment.column + " is given twice");
      }
    }
    ConvertedValue value;
    value.position = position;
    value.column = columns[position];
    // The entry is pushed before it is converted, so a value made by a conversion that then fails
    // is still freed by ConvertedValues' destructor.
    converted->values.push_back(value);
    if (assignment.isNull) {
      if (!value.column->isNullable) {
        return ShellSession::Fail("column " + std::string(value.column->name) +
                                  " may not be NULL");
      }
      continue;
    }
    std::string error;
    // The conversion must write into the vector's element, because the local `value` is only a
    // copy that nothing frees.
    ConvertedValue& slot = converted->values.back();
    if (!TextToStoredValue(assignment.value, value.column->dataType, value.column->maxSize,
                           &slot.value, &slot.length, &error)) {
      return ShellSession::Fail("column " + std::string(value.column->name) + ": " + error);
    }
  }
  return true;
}

// The first integer column of a result row, whatever stored form the driver gave it.
bool ReadInteger(const DBResultSet* result, const ResultValue* value, int64_t* number) {
  // A NULL value gives false, so the caller skips that row. The type the driver delivered is
  // preferred over the declared one.
  if (value == nullptr || value->data == nullptr) return false;
  const uint8_t type = result->columns[0].deliveredType != 0 ? result->columns[0].deliveredType
                                                             : result->columns[0].type;
  // Integer forms are read by their byte width. Any other form is taken as decimal text that must
  // parse completely: "12" gives 12 and true, "12a" and "" give false.
  if (IsIntegerType(type)) {
    *number = LoadStoredSigned(value->data, IntegerTypeWidth(type));
    return true;
  }
  const std::string text(static_cast<const char*>(value->data), value->length);
  char* stop = nullptr;
  *number = strtoll(text.c_str(), &stop, 10);
  return !text.empty() && *stop == '\0';
}

// Each row's values form a linked list. When a list is shorter than columnCount, the remaining
// cells are empty, not read past its end.
Grid GridOfResultSet(DBResultSet* result) {
  Grid grid;
  std::vector<uint8_t> types;
  for (int32_t i = 0; i < result->columnCount; ++i) {
    const ResultColumn& column = result->columns[i];
    grid.columns.push_back(Windows1252ToUtf8(column.name != nullptr ? column.name : ""));
    types.push_back(column.deliveredType != 0 ? column.deliveredType : column.type);
    grid.kinds.push_back(CellKindOfType(types.back()));
  }
  for (const ResultRow* row = result->rows; row != nullptr; row = row->next) {
    std::vector<GridCell> cells;
    const ResultValue* value = row->values;
    for (int32_t i = 0; i < result->columnCount; ++i) {
      cells.push_back(value != nullptr ? StoredValueToCell(value->data, value->length, types[i])
                                       : GridCell{});
      if (value != nullptr) value = value->next;
    }
    grid.rows.push_back(std::move(cells));
  }
  return grid;
}

// Turns newlines, carriage returns and tabs into spaces and trims trailing spaces, without
// collapsing runs. For example, "SELECT a\n FROM t\n" becomes "SELECT a  FROM t".
std::string OneLine(const char* sql) {
  std::string text = sql != nullptr ? sql : "";
  for (char& c : text) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return Windows1252ToUtf8(text);
}

// Returns true when the list is empty. Otherwise it reports, for example, "unsaved changes in T (2
// rows): save first, or unload -f to drop them" and returns false.
bool RefuseUnsaved(const std::vector<std::pair<std::string, int>>& tables, const char* verb) {
  if (tables.empty()) return true;
  return ShellSession::Fail("unsaved changes in " + ShellSession::DescribeUnsaved(tables) +
                            ": save first, or " + verb + " -f to drop them");
}

// Compares the UTF-8 names from UnsavedTables with the user's name, ignoring case.
std::vector<std::pair<std::string, int>> UnsavedOf(const std::string& name) {
  std::vector<std::pair<std::string, int>> found;
  for (const auto& entry : ShellSession::UnsavedTables()) {
    if (strcasecmp(entry.first.c_str(), name.c_str()) == 0) found.push_back(entry);
  }
  return found;
}

// The line of loadtablelist.txt for the table, if it names it.
bool ListedLoad(const std::string& name, LoadListEntry* entry) {
  std::string text, folder;
  if (!ReadListFile("loadtablelist.txt", false, &text, &folder)) return false;
  for (const LoadListEntry& listed : ParseLoadTableList(text)) {
    if (strcasecmp(listed.tableName.c_str(), name.c_str()) == 0) {
      *entry = listed;
      return true;
    }
  }
  return false;
}

}  // namespace

ShellSession::ShellSession(OutputFormat format, bool showProgress)
    : format_(format), showProgress_(showProgress) {}

// Every message goes to stderr with a "tessel: " prefix and is flushed at once, so it appears in
// step with output already written.
bool ShellSession::Fail(const std::string& message) {
  fprintf(stderr, "tessel: %s\n", message.c_str());
  fflush(stderr);
  return false;
}

// Adds the log file's path when the logger knows one, since the store's failures are detailed only
// there.
bool ShellSession::FailSeeLog(const std::string& message) {
  const char* log = GetLogFullPath();
  return Fail(message + (log != nullptr ? std::string("; see ") + log : std::string()));
}

// Notes go to stderr without a prefix, so stdout carries only the emitted grids and help text.
void ShellSession::Note(const std::string& text) {
  fprintf(stderr, "%s\n", text.c_str());
  fflush(stderr);
}

// Both a short write and a failed flush count as failure, so output lost on a closed pipe is
// reported.
bool ShellSession::Emit(const std::string& text) {
  const bool written = fwrite(text.data(), 1, text.size(), stdout) == text.size();
  if (fflush(stdout) != 0 || !written) return Fail("cannot write the output");
  return true;
}

// Each verb maps to one method, and the method's result is the command's success. kFormat accepts
// "csv" and "json", and any other target selects the table form. kQuit only sets quit_; stopping
// the loop is up to the caller. The final Fail is reached only for a verb value outside the enum.
bool ShellSession::Run(const ShellCommand& command) {
  switch (command.verb) {
    case ShellVerb::kNothing: return true;
    case ShellVerb::kTables: return Tables();
    case ShellVerb::kPersonalities: return Personalities();
    case ShellVerb::kQueries: return Queries();
    case ShellVerb::kDescribe: return Describe(command);
    case ShellVerb::kSelect: return Select(command);
    case ShellVerb::kInsert: return Insert(command);
    case ShellVerb::kUpdate: return Update(command);
    case ShellVerb::kDelete: return Delete(command);
    case ShellVerb::kSave: return Save(command);
    case ShellVerb::kLoad: return Load(command);
    case ShellVerb::kUnload: return Unload(command);
    case ShellVerb::kReload: return Reload(command);
    case ShellVerb::kFetch: return Fetch(command);
    case ShellVerb::kQuery: return Query(command);
    case ShellVerb::kLog: return Log(command);
    case ShellVerb::kHelp: return Help(command);
    case ShellVerb::kFormat:
      format_ = command.target == "csv"    ? OutputFormat::kCsv
                : command.target == "json" ? OutputFormat::kJson
                                           : OutputFormat::kTable;
      return true;
    case ShellVerb::kQuit:
      quit_ = true;
      return true;
  }
  return Fail("unknown command");
}

// Only plain tables are counted, since views cannot be saved. Names come out in UTF-8 with their
// unsaved row counts, and tables with nothing unsaved are left out.
std::vector<std::pair<std::string, int>> ShellSession::UnsavedTables() {
  std::vector<std::pair<std::string, int>> tables;
  for (const VectorNode* node = gv_tableDataVect.first; node != nullptr; node = node->next) {
    const TableData* table = static_cast<const TableData*>(node->element);
    if (table->kind != TABLE_DATA_TABLE) continue;
    const int count = CountUnsaved(table);
    if (count > 0) tables.emplace_back(Windows1252ToUtf8(table->name), count);
  }
  return tables;
}

// For example, {("A",1),("B",3)} gives "A (1 row), B (3 rows)".
std::string ShellSession::DescribeUnsaved(
    const std::vector<std::pair<std::string, int>>& tables) {
  std::string text;
  for (const auto& [name, count] : tables) {
    text += (text.empty() ? "" : ", ") + name + " (" + std::to_string(count) +
            (count == 1 ? " row)" : " rows)");
  }
  return text;
}

// Each table is converted back to store bytes and saved in turn. A failure does not stop the
// others, and one progress summary covers them all. A name with no store bytes is passed over
// without marking the result failed.
bool ShellSession::SaveTables(const std::vector<std::pair<std::string, int>>& tables) {
  ProgressDisplay progress(showProgress_);
  bool saved = true;
  for (const auto& entry : tables) {
    std::string name;
    if (!Utf8ToWindows1252(entry.first, &name, nullptr)) continue;
    if (!SaveTable(name.c_str())) {
      saved = false;
      // A Ctrl-C stop is reported apart from other failures, because only other failures leave
      // details in the log.
      if (progress.stopped()) {
        Fail("saving " + entry.first + " was stopped by Ctrl-C; its unsaved rows stay unsaved");
      } else {
        FailSeeLog("saving " + entry.first + " failed; its unsaved rows stay unsaved");
      }
    }
  }
  Note(progress.Summary("saved"));
  return saved;
}

// Lists every defined table first, with empty number cells for tables not loaded, and then appends
// each loaded custom view marked "view" with 0 unsaved rows.
bool ShellSession::Tables() {
  Grid grid;
  grid.columns = {"TABLE", "LOADED", "ROWS", "UNSAVED"};
  grid.kinds = {CellKind::kText, CellKind::kText, CellKind::kNumber, CellKind::kNumber};
  for (const VectorNode* node = GetTableDefnVector() != nullptr ? GetTableDefnVector()->first
                                                                : nullptr;
       node != nullptr; node = node->next) {
    const TableDefn* definition = static_cast<const TableDefn*>(node->element);
    const TableData* table = GetTableDataByName(definition->name);
    grid.rows.push_back({Text(Windows1252ToUtf8(definition->name)), Text(table ? "yes" : "no"),
                         table ? Number(CountShown(table)) : GridCell{std::nullopt, CellKind::kNumber},
                         table ? Number(CountUnsaved(table)) : GridCell{std::nullopt, CellKind::kNumber}});
  }
  for (const VectorNode* node = gv_tableDataVect.first; node != nullptr; node = node->next) {
    const TableData* table = static_cast<const TableData*>(node->element);
    if (table->kind != TABLE_DATA_CUSTOM_VIEW) continue;
    grid.rows.push_back({Text(Windows1252ToUtf8(table->name)), Text("view"),
                         Number(CountShown(table)), Number(0)});
  }
  return Emit(FormatGrid(grid, format_));
}

bool ShellSession::Personalities() {
  Grid grid;
  grid.columns = {"PERSONALITY", "DOMINANT", "CONSTITUENTS", "DESCRIPTION"};
  grid.kinds.assign(4, CellKind::kText);
  // A null personality vector gives an empty grid rather than a failure.
  for (const VectorNode* node = gv_personalityDefnVect != nullptr ? gv_personalityDefnVect->first
                                                                  : nullptr;
       node != nullptr; node = node->next) {
    const PersonalityDefn* personality = static_cast<const PersonalityDefn*>(node->element);
    std::string constituents;
    for (const VectorNode* part = personality->constituentTables != nullptr
                                      ? personality->constituentTables->first
                                      : nullptr;
         part != nullptr; part = part->next) {
      const ConstituentTableDefn* table = static_cast<const ConstituentTableDefn*>(part->element);
      constituents += (constituents.empty() ? "" : ", ") +
                      Windows1252ToUtf8(table->tableName != nullptr ? table->tableName : "");
    }
    // A missing name, dominant table or description becomes an empty cell rather than empty text.
    auto text = [](const char* value) {
      return value != nullptr ? Text(Windows1252ToUtf8(value)) : GridCell{};
    };
    grid.rows.push_back({text(personality->name), text(personality->dominantTable),
                         Text(constituents), text(personality->description)});
  }
  return Emit(FormatGrid(grid, format_));
}

bool ShellSession::Queries() {
  std::vector<int64_t> ids;
  {
    TableConnection connection(kStoredQueryTable);
    if (connection.handle() == nullptr) {
      return FailSeeLog("no database connection for the stored queries");
    }
    OwnedResultSet result(
        ExecuteQuery(connection.handle(), "SELECT QUERY_ID FROM QueryDetails ORDER BY QUERY_ID"));
    if (result == nullptr) return FailSeeLog("the stored queries cannot be read");
    for (const ResultRow* row = result->rows; row != nullptr; row = row->next) {
      int64_t id = 0;
      // A row whose QUERY_ID cannot be read as an integer is left out of the list.
      if (ReadInteger(result.get(), row->values, &id)) ids.push_back(id);
    }
  }
  Grid grid;
  grid.columns = {"QUERY_ID", "SQL"};
  grid.kinds = {CellKind::kNumber, CellKind::kText};
  for (int64_t id : ids) {
    // Each id is narrowed to int32_t for the builder. A query that cannot be built or written
    // still gets a row, with an empty SQL cell.
    OwnedQuery query(BuildStoredSelectQuery(static_cast<int32_t>(id)));
    OwnedText sql(query != nullptr ? GenerateSelectQuery(query.get()) : nullptr);
    grid.rows.push_back({Number(id), sql != nullptr ? Text(OneLine(sql.get())) : GridCell{}});
  }
  return Emit(FormatGrid(grid, format_));
}

bool ShellSession::Describe(const ShellCommand& command) {
  std::string name;
  if (!ToStoreText(command.target, "table name", &name)) return false;
  // Works from the definition alone, so the table need not be loaded.
  const TableDefn* table = GetTableDefnByName(name.c_str());
  if (table == nullptr) return Fail("no table " + command.target + " (tables lists them)");
  Grid grid;
  grid.columns = {"COLUMN", "TYPE", "SIZE", "KEY", "NULL", "DEFAULT", "GENERATOR", "REFERENCES"};
  grid.kinds = {CellKind::kText, CellKind::kText, CellKind::kNumber, CellKind::kText,
                CellKind::kText, CellKind::kText, CellKind::kText, CellKind::kText};
  for (const ColumnDefn* column : ColumnsOf(table)) {
    // The const_cast is needed only because GetForeignKeyDefn takes a non-const definition.
    const ForeignKeyDefn* key = GetForeignKeyDefn(const_cast<TableDefn*>(table), column->name);
    GridCell defaultCell =
        StoredValueToCell(column->defaultValue, column->defaultValueLength, column->dataType);
    // The default is shown as text whatever the column's type, since the DEFAULT column mixes
    // types.
    defaultCell.kind = CellKind::kText;
    grid.rows.push_back(
        {Text(Windows1252ToUtf8(column->name)), Text(TypeName(column->dataType)),
         column->maxSize > 0 ? Number(column->maxSize) : GridCell{std::nullopt, CellKind::kNumber},
         Text(IsKeyColumn(table, column->name) ? "yes" : ""),
         Text(column->isNullable ? "yes" : "no"), defaultCell,
         column->generatorName != nullptr ? Text(Windows1252ToUtf8(column->generatorName))
                                          : GridCell{},
         key != nullptr ? Text(Windows1252ToUtf8(std::string(key->referenceTableName) + "." +
                                                 key->referenceColumn))
                        : GridCell{}});
  }
  return Emit(FormatGrid(grid, format_));
}

bool ShellSession::Select(const ShellCommand& command) {
  std::string name, criteria, sortColumn;
  if (!ToStoreText(command.target, "table name", &name)) return false;
  // Views are allowed here because selecting does not change rows.
  TableData* table = LoadedTable(command.target, true);
  if (table == nullptr || !TableCriteria(command, table, &criteria)) return false;
  OwnedResult result(SelectRows(name.c_str(), command.hasCriteria ? criteria.c_str() : nullptr));
  if (result == nullptr) return FailSeeLog("selecting from " + command.target + " failed");
  if (!command.sortColumn.empty()) {
    if (!ToStoreText(command.sortColumn, "column name", &sortColumn)) return false;
    // The sort column is checked first so an unknown name gets a clear failure. Descending passes
    // 0 as the flags, ascending passes SORT_ASCENDING.
    if (FindResultColumnPosition(result.get(), sortColumn.c_str()) < 0) {
      return Fail(command.target + " has no column " + command.sortColumn);
    }
    SortResultSet(result.get(), sortColumn.c_str(), command.descending ? 0 : SORT_ASCENDING);
  }
  Grid grid;
  std::vector<uint8_t> types;
  for (int32_t i = 0; i < result->columnCount; ++i) {
    const char* column = GetColumnNameByIndex(i, result.get());
    grid.columns.push_back(Windows1252ToUtf8(column != nullptr ? column : ""));
    types.push_back(ResultColumnTypeAt(result.get(), i));
    grid.kinds.push_back(CellKindOfType(types.back()));
  }
  // The cursor is reset so the walk starts at the first row of the result.
  ResetResultDataCursor(result.get());
  for (const RowObject* row = GotoNextRowObject(result.get()); row != nullptr;
       row = GotoNextRowObject(result.get())) {
    if ((row->flags & ROW_DELETED) == 0) grid.rows.push_back(RowCells(row, types));
  }
  return Emit(FormatGrid(grid, format_));
}

bool ShellSession::Insert(const ShellCommand& command) {
  std::string name;
  if (!ToStoreText(command.target, "table name", &name)) return false;
  TableData* table = LoadedTable(command.target, false);
  if (table == nullptr) return false;
  ConvertedValues converted;
  if (!ConvertAssignments(command, table->tableDefn, &converted)) return false;
  const int32_t columnCount = table->columnCount;
  // calloc zeroes the arrays, so every column not assigned starts NULL with length 0. At least one
  // slot is allocated even for a table with no columns.
  void** values = static_cast<void**>(calloc(columnCount > 0 ? columnCount : 1, sizeof(void*)));
  int32_t* lengths =
      static_cast<int32_t*>(calloc(columnCount > 0 ? columnCount : 1, sizeof(int32_t)));
  RowObject* row = values != nullptr && lengths != nullptr ? CreateNewRowObject(values, lengths)
                                                           : nullptr;
  // When the row could not be made, the arrays are still owned here and are freed before failing.
  if (row == nullptr) {
    free(values);
    free(lengths);
    return Fail("out of memory");
  }
  for (ConvertedValue& value : converted.values) {
    // A position past the data's column count is not placed in the row, and its value stays owned
    // by ConvertedValues, which frees it.
    if (value.position < columnCount) {
      row->values[value.position] = value.value;
      row->lengths[value.position] = value.length;
      value.value = nullptr;   // the row owns it now
    }
  }
  if (!AddNewRow(name.c_str(), row)) {
    // Once AddNewRow refuses the row, the row and the values already moved into it are freed
    // together.
    FreeRowObject(row, columnCount);
    return FailSeeLog("the store refused the new row of " + command.target);
  }
  // Generators and defaults have filled what they could; a NOT NULL column still empty would
  // only fail at saving, so the row is taken back now.
  const std::vector<const ColumnDefn*> columns = ColumnsOf(table->tableDefn);
  for (size_t i = 0; i < columns.size(); ++i) {
    // Assumes the row holds at least as many values as the definition has columns.
    if (!columns[i]->isNullable && row->values[i] == nullptr) {
      DeleteRowObject(name.c_str(), row);
      return Fail("column " + std::string(columns[i]->name) + " may not be NULL; give " +
                  columns[i]->name + "=VALUE");
    }
  }
  // The inserted row is echoed back with any generated and default values it received.
  std::vector<uint8_t> types;
  Grid grid = GridOfTableColumns(table->tableDefn, &types);
  grid.rows.push_back(RowCells(row, types));
  Note("inserted 1 row into " + command.target + " (not saved yet)");
  return Emit(FormatGrid(grid, format_));
}

bool ShellSession::Update(const ShellCommand& command) {
  std::string name, criteria;
  if (!ToStoreText(command.target, "table name", &name)) return false;
  TableData* table = LoadedTable(command.target, false);
  if (table == nullptr) return false;
  ConvertedValues converted;
  if (!ConvertAssignments(command, table->tableDefn, &converted)) return false;
  // Key columns are refused before any row is selected or changed, so a refused update changes
  // nothing.
  for (const ConvertedValue& value : converted.values) {
    if (IsKeyColumn(table->tableDefn, value.column->name)) {
      return Fail("column " + std::string(value.column->name) +
                  " is part of the key and cannot be changed");
    }
  }
  if (!TableCriteria(command, table, &criteria)) return false;
  OwnedResult result(SelectRows(name.c_str(), command.hasCriteria ? criteria.c_str() : nullptr));
  if (result == nullptr) return FailSeeLog("selecting from " + command.target + " failed");
  int updated = 0;
  ResetResultDataCursor(result.get());
  // Every assignment is applied to each matched row in turn. A failure stops at once, and rows
  // already updated keep their changes, as the reported count tells.
  for (RowObject* row = GotoNextRowObject(result.get()); row != nullptr;
       row = GotoNextRowObject(result.get())) {
    if ((row->flags & ROW_DELETED) != 0) continue;
    for (const ConvertedValue& value : converted.values) {
      if (!UpdateRowObject(name.c_str(), row, value.column->name, value.value, value.length)) {
        return FailSeeLog("updating a row of " + command.target + " failed after " +
                          std::to_string(updated) + " rows");
      }
    }
    ++updated;
  }
  Note("updated " + std::to_string(updated) + (updated == 1 ? " row" : " rows") + " of " +
       command.target + " (not saved yet)");
  return true;
}

bool ShellSession::Delete(const ShellCommand& command) {
  std::string name, criteria;
  if (!ToStoreText(command.target, "table name", &name)) return false;
  TableData* table = LoadedTable(command.target, false);
  if (table == nullptr || !TableCriteria(command, table, &criteria)) return false;
  std::vector<RowObject*> rows;
  {
    OwnedResult result(SelectRows(name.c_str(), command.hasCriteria ? criteria.c_str() : nullptr));
    if (result == nullptr) return FailSeeLog("selecting from " + command.target + " failed");
    ResetResultDataCursor(result.get());
    for (RowObject* row = GotoNextRowObject(result.get()); row != nullptr;
         row = GotoNextRowObject(result.get())) {
      if ((row->flags & ROW_DELETED) == 0) rows.push_back(row);
    }
  }
  int deleted = 0;
  // Deletion stops at the first refusal, and rows already deleted stay deleted; the message gives
  // how many.
  for (RowObject* row : rows) {
    if (!DeleteRowObject(name.c_str(), row)) {
      return FailSeeLog("deleting a row of " + command.target + " failed after " +
                        std::to_string(deleted) + " rows");
    }
    ++deleted;
  }
  Note("deleted " + std::to_string(deleted) + (deleted == 1 ? " row" : " rows") + " of " +
       command.target + " (not saved yet)");
  return true;
}

bool ShellSession::Save(const ShellCommand& command) {
  // A single table is first checked to be a loaded plain table. The 0 paired with its name is an
  // unsaved count that SaveTables does not read.
  if (!command.all) {
    if (LoadedTable(command.target, false) == nullptr) return false;
    return SaveTables({{command.target, 0}});
  }
  // Saving everything is one store call, so the progress summary and the Ctrl-C check cover all
  // tables at once.
  ProgressDisplay progress(showProgress_);
  const bool saved = SaveAllTables();
  Note(progress.Summary("saved"));
  if (saved) return true;
  if (progress.stopped()) return Fail("saving was stopped by Ctrl-C; the rest stays unsaved");
  return FailSeeLog("saving failed; the rows not saved stay unsaved");
}

bool ShellSession::Load(const ShellCommand& command) {
  std::string name, sql;
  if (!ToStoreText(command.target, "table name", &name)) return false;
  // An empty statement means a full load with LoadTable; otherwise only the rows that statement
  // returns are loaded.
  if (!command.sql.empty() && !ToStoreText(command.sql, "statement", &sql)) return false;
  if (GetTableDefnByName(name.c_str()) == nullptr) {
    return Fail("no table " + command.target + " (tables lists them)");
  }
  // Loading over a loaded table is refused, so unsaved rows are never replaced here; reload is the
  // path that checks for them.
  if (GetTableDataByName(name.c_str()) != nullptr) {
    return Fail("table " + command.target + " is loaded already (reload " + command.target +
                " loads it again)");
  }
  ProgressDisplay progress(showProgress_);
  const bool loaded =
      sql.empty() ? LoadTable(name.c_str()) : LoadTableByQuery(name.c_str(), sql.c_str());
  Note(progress.Summary("loaded"));
  if (loaded) return true;
  // A failed query leaves an empty table behind: the shell does not keep it.
  const TableData* left = GetTableDataByName(name.c_str());
  // Only an empty leftover is unloaded. A table that received some rows before the failure stays
  // loaded.
  if (left != nullptr && left->firstRow == nullptr) UnLoadTable(name.c_str());
  if (progress.stopped()) {
    return Fail("loading " + command.target + " was stopped by Ctrl-C; nothing of it is loaded");
  }
  return FailSeeLog("loading " + command.target + " failed");
}

bool ShellSession::Unload(const ShellCommand& command) {
  // With all, -f skips the unsaved check and every table is unloaded. Without it, any unsaved
  // table anywhere refuses the whole command.
  if (command.all) {
    if (!command.force && !RefuseUnsaved(UnsavedTables(), "unload")) return false;
    UnLoadAllTable();
    return true;
  }
  std::string name;
  if (!ToStoreText(command.target, "table name", &name)) return false;
  // Views may be unloaded, though they are never counted as unsaved.
  if (LoadedTable(command.target, true) == nullptr) return false;
  if (!command.force && !RefuseUnsaved(UnsavedOf(command.target), "unload")) return false;
  return UnLoadTable(name.c_str()) || FailSeeLog("unloading " + command.target + " failed");
}

bool ShellSession::Reload(const ShellCommand& command) {
  // An empty target reloads every table from the load list. Otherwise only the named table is
  // reloaded.
  if (command.target.empty()) {
    if (!command.force && !RefuseUnsaved(UnsavedTables(), "reload")) return false;
    ProgressDisplay progress(showProgress_);
    const bool reloaded = ReloadTableData();
    Note(progress.Summary("loaded"));
    if (progress.stopped()) return Fail("reloading was stopped by Ctrl-C; some tables are not loaded");
    return reloaded || FailSeeLog("reloading failed: loadtablelist.txt cannot be read");
  }
  std::string name;
  if (!ToStoreText(command.target, "table name", &name)) return false;
  if (GetTableDefnByName(name.c_str()) == nullptr) {
    return Fail("no table " + command.target + " (tables lists them)");
  }
  if (!command.force && !RefuseUnsaved(UnsavedOf(command.target), "reload")) return false;
  LoadListEntry listed;
  // A table listed in loadtablelist.txt with a query is reloaded through that query, and any other
  // table is loaded in full, the same as load without a statement.
  const bool byQuery = ListedLoad(name, &listed) && !listed.query.empty();
  // The result of unloading is not checked, so a defined table that was not loaded is simply
  // loaded.
  UnLoadTable(name.c_str());
  ProgressDisplay progress(showProgress_);
  const bool loaded = byQuery ? LoadTableByQuery(name.c_str(), listed.query.c_str())
                              : LoadTable(name.c_str());
  Note(progress.Summary("loaded"));
  if (loaded) return true;
  if (progress.stopped()) {
    return Fail("reloading " + command.target + " was stopped by Ctrl-C; it is not loaded");
  }
  return FailSeeLog("reloading " + command.target + " failed");
}

bool ShellSession::Fetch(const ShellCommand& command) {
  std::string name, criteria;
  if (!ToStoreText(command.target, "personality name", &name)) return false;
  const PersonalityDefn* personality = nullptr;
  // Personality names must match the converted name exactly, including case, and the first match
  // stops the search.
  for (const VectorNode* node = gv_personalityDefnVect != nullptr ? gv_personalityDefnVect->first
                                                                  : nullptr;
       node != nullptr && personality == nullptr; node = node->next) {
    const PersonalityDefn* candidate = static_cast<const PersonalityDefn*>(node->element);
    if (candidate->name != nullptr && name == candidate->name) personality = candidate;
  }
  if (personality == nullptr) {
    return Fail("no personality " + command.target + " (personalities lists them)");
  }
  OwnedObject object;
  if (command.hasCriteria) {
    if (!ToStoreText(command.criteria, "criteria", &criteria)) return false;
    OwnedQuery holder(CreateSelectQuery());
    if (holder == nullptr) return Fail("out of memory");
    QueryCriterion* criterion = nullptr;
    std::string error;
    // The criterion is built with the holder's pool, and the fetch runs inside this block while
    // the holder still exists.
    if (!BuildPersonalityCriterion(criteria, personality, holder->pool, &criterion, &error)) {
      return Fail(error);
    }
    object.reset(GetDOFromPersonalityByCriteria(name.c_str(), criterion));
  } else {
    object.reset(GetDOFromPersonality(name.c_str()));
  }
  if (object == nullptr) return FailSeeLog("fetching " + command.target + " failed");
  std::vector<std::pair<std::string, Grid>> grids;
  for (const RowCollection* collection = object->firstCollection; collection != nullptr;
       collection = collection->next) {
    Grid grid;
    std::vector<uint8_t> types;
    // The column name array ends at its first null entry, and its length sets how many types are
    // read.
    for (int32_t i = 0; collection->columnNames != nullptr && collection->columnNames[i] != nullptr;
         ++i) {
      grid.columns.push_back(Windows1252ToUtf8(collection->columnNames[i]));
      types.push_back(collection->columnTypes[i]);
      grid.kinds.push_back(CellKindOfType(types.back()));
    }
    for (const RowUnit* unit = collection->firstRowUnit; unit != nullptr; unit = unit->next) {
      std::vector<GridCell> cells;
      for (size_t i = 0; i < types.size(); ++i) {
        // A row unit with fewer values than the collection has columns gets empty cells for the
        // rest.
        cells.push_back(static_cast<int32_t>(i) < unit->columnCount
                            ? StoredValueToCell(unit->values[i], unit->lengths[i], types[i])
                            : GridCell{});
      }
      grid.rows.push_back(std::move(cells));
    }
    // Each collection becomes one grid named after its table, and FormatNamedGrids prints them all
    // together.
    grids.emplace_back(Windows1252ToUtf8(collection->tableName), std::move(grid));
  }
  return Emit(FormatNamedGrids(grids, format_));
}

bool ShellSession::Query(const ShellCommand& command) {
  // The target is parsed with strtol and nothing is checked, so text that is not a number gives id
  // 0. For example, "abc" becomes 0, and "12x" becomes 12.
  const int32_t id = static_cast<int32_t>(strtol(command.target.c_str(), nullptr, 10));
  OwnedQuery query(BuildStoredSelectQuery(id));
  if (query == nullptr) {
    return FailSeeLog("stored query " + command.target + " is not stored or cannot be built");
  }
  OwnedText sql(GenerateSelectQuery(query.get()));
  if (sql == nullptr) return FailSeeLog("stored query " + command.target + " cannot be written");
  // The connection is the one mapped to the query's first table, or to QueryDetails when the query
  // names no table.
  const char* firstTable =
      query->tables.first != nullptr
          ? static_cast<QueryTable*>(query->tables.first->element)->tableName
          : kStoredQueryTable;
  TableConnection connection(firstTable);
  if (connection.handle() == nullptr) {
    return FailSeeLog("no database connection for stored query " + command.target);
  }
  // The generated SQL runs on that connection directly, not through loaded table data, so results
  // reflect the database rather than unsaved rows.
  OwnedResultSet result(ExecuteQuery(connection.handle(), sql.get()));
  if (result == nullptr) return FailSeeLog("stored query " + command.target + " failed");
  return Emit(FormatGrid(GridOfResultSet(result.get()), format_));
}

bool ShellSession::Log(const ShellCommand& command) {
  if (!command.target.empty()) {
    // A negative level from ParseLogLevel means the text names no level. Any valid level is
    // applied at once.
    const int level = ParseLogLevel(command.target);
    if (level < 0) {
      return Fail("\"" + command.target + "\" is no log level (none, info, error, debug, trace)");
    }
    SetLogLevel(static_cast<uint32_t>(level));
    return true;
  }
  // Without a target, the command shows the log path (empty when none is known) and the level as
  // its name followed by its number.
  const char* path = GetLogFullPath();
  const int level = GetLogLevel();
  Grid grid;
  grid.columns = {"LOG", "LEVEL"};
  grid.kinds = {CellKind::kText, CellKind::kText};
  grid.rows.push_back({path != nullptr ? Text(path) : GridCell{},
                       Text(std::string(LogLevelName(level)) + " (" + std::to_string(level) + ")")});
  return Emit(FormatGrid(grid, format_));
}

bool ShellSession::Help(const ShellCommand& command) {
  std::string text;
  // An unknown command name fails. An empty target is handled by ShellCommandHelp itself.
  if (!ShellCommandHelp(command.target, &text)) {
    return Fail("no command " + command.target + " (help lists them)");
  }
  return Emit(text);
}
