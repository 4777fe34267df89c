// Loading tables from the database into the in-memory tables, and unloading them; see
// tableload.h.
#include "store/persistence/tableload.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "agent/logging/logwriter.h"
#include "common/locklist.h"
#include "common/status.h"
#include "common/stringutils.h"
#include "store/base/entrytrace.h"
#include "store/db/connectionpool.h"
#include "store/db/dbresultset.h"
#include "store/db/dbstatements.h"
#include "store/db/dialectregistry.h"
#include "store/dictionary/dictionarymodel.h"
#include "store/persistence/persistenceprogress.h"
#include "store/persistence/tablelists.h"
#include "store/tables/criteria.h"
#include "store/tables/tabledata.h"

namespace {

constexpr const char kLoadListName[] = "loadtablelist.txt";

// A pooled connection taken for one table, and the dialect its rows are read in. Given back to
// the pool when the object goes, unless given back before.
class TableConnection {
 public:
  TableConnection() = default;
  TableConnection(const TableConnection&) = delete;
  TableConnection& operator=(const TableConnection&) = delete;
  ~TableConnection() { GiveBack(); }

  // Takes the connection of the table: its data source map entry's connection and that
  // connection's dialect while the map is in use, else the only connection and the store's
  // dialect. False when the table has no entry or no connection can be taken.
  bool Take(const char* tableName) {
    if (GetDSNMapValid() == 1) {
      const DataSourceMapEntry* entry = GetDataSourceMapEntry(tableName);
      if (entry == nullptr || entry->connectionName == nullptr) {
        LogError("No data source map entry for table %s\n", tableName);
        return false;
      }
      connectionName_ = entry->connectionName;
      named_ = true;
      dialect_ = GetDialectNameForConnection(entry->connectionName);
    } else {
      dialect_ = GetDialectNameAt(GetDialectIndex());
    }
    handle_ = GetDBConnection(named_ ? connectionName_.c_str() : nullptr);
    if (handle_ == nullptr) {
      LogError("Cannot get a database connection for table %s\n", tableName);
      return false;
    }
    return true;
  }

  // Runs the query and gives the connection back at once: converting the rows needs none.
  DBResultSet* QueryAndGiveBack(const char* sql) {
    DBResultSet* result = ExecuteQuery(handle_, sql);
    GiveBack();
    return result;
  }

  const char* dialect() const { return dialect_; }

 private:
  void GiveBack() {
    if (handle_ == nullptr) return;
    ReleaseDBConnection(named_ ? connectionName_.c_str() : nullptr);
    handle_ = nullptr;
  }

  ConnectionHandle* handle_ = nullptr;
  std::string connectionName_;
  bool named_ = false;
  const char* dialect_ = nullptr;
};

struct ResultSetFree {
  void operator()(DBResultSet* resultSet) const { FreeResultSet(resultSet); }
};
using ResultSetPtr = std::unique_ptr<DBResultSet, ResultSetFree>;

int32_t ColumnCountOf(const TableDefn* tableDefn) {
  return tableDefn->columns != nullptr ? tableDefn->columns->count : 0;
}

// Where converted rows go: the table or view data found once for the whole result, under the name
// it is known by.
struct RowTarget {
  TableData* data;
  const char* name;
  uint64_t removals;     // the registry's removal count when data was found
  int32_t columnCount;   // of every row made for it, kept to free a refused row
  int32_t rowsDone;      // rows appended so far, for the progress callback
  int32_t rowsTotal;     // rows the database delivered
  bool stopped;          // the progress callback asked to stop
};

// A listener told of an appended row may unload tables: the target found at the start is used
// only while no table has left the registry, and looked up again otherwise.
bool TargetStillLoaded(RowTarget* target) {
  const uint64_t removals = CountTableDataRemovals();
  if (removals == target->removals) return true;
  target->removals = removals;
  if (GetTableDataByName(target->name) == target->data) return true;
  LogError("Table %s was unloaded while it was being loaded\n", target->name);
  target->data = nullptr;
  return false;
}

// Appends one converted row to its target; a row the target refuses is released.
// The host asked before every row but the first (the table's start asked for that one).
bool AppendToTarget(RowObject* row, void* context) {
  RowTarget* target = static_cast<RowTarget*>(context);
  if (target->rowsDone > 0 &&
      !ReportPersistenceProgress(PERSISTENCE_LOADING, target->name, target->rowsDone,
                                 target->rowsTotal, false)) {
    target->stopped = true;
    FreeRowObject(row, target->columnCount);
    return false;
  }
  if (TargetStillLoaded(target) && AddNewRowToTable(target->data, target->name, row)) {
    ++target->rowsDone;
    return true;
  }
  FreeRowObject(row, target->columnCount);
  return false;
}

// Asks the host at the start of a table whether to load it; false (logged) when it says stop.
bool HostLetsTableLoad(const char* name, const DBResultSet* resultSet) {
  const int32_t total = resultSet != nullptr ? resultSet->rowCount : 0;
  if (ReportPersistenceProgress(PERSISTENCE_LOADING, name, 0, total, false)) return true;
  LogError("Loading %s was stopped before its first row; nothing of it is loaded\n", name);
  return false;
}

// Converts every remaining row of the result as a row of tableName and appends it to target (a
// table, or view data over that table). False at the first row that cannot be made or appended;
// the rows appended before stay, unless the host stopped the load between rows: then the partly
// loaded target is removed whole.
bool AppendResultRows(DBResultSet* resultSet, const char* dialect, const char* tableName,
                      const char* target) {
  if (resultSet == nullptr) return true;
  // Rows are made in the shape of tableName's definition, whatever the target.
  const TableDefn* rowShape = GetTableDefnByName(tableName);
  RowTarget rowTarget{GetTableDataByName(target), target, CountTableDataRemovals(),
                      rowShape != nullptr ? ColumnCountOf(rowShape) : 0, 0, resultSet->rowCount,
                      false};
  const bool appended = ConvertResultSetRowsToRowObjects(resultSet, dialect, tableName,
                                                         AppendToTarget, &rowTarget);
  if (rowTarget.stopped) {
    LogError("Loading %s was stopped after %d of %d rows; the table is unloaded\n", target,
             rowTarget.rowsDone, rowTarget.rowsTotal);
    UnLoadTable(target);
    return false;
  }
  ReportPersistenceProgress(PERSISTENCE_LOADING, target, rowTarget.rowsDone, rowTarget.rowsTotal,
                            true);
  return appended;
}

// Which definition columns the result delivers: one byte per column, 1 where a result column has
// its name. Names are matched without regard to letter case, as the result conversion matches
// them (engines answer names in their own case).
std::vector<uint8_t> DeliveredColumns(const TableDefn* tableDefn, const DBResultSet* resultSet) {
  std::vector<uint8_t> delivered;
  if (tableDefn->columns == nullptr) return delivered;
  for (const VectorNode* node = tableDefn->columns->first; node != nullptr; node = node->next) {
    const ColumnDefn* column = static_cast<const ColumnDefn*>(node->element);
    uint8_t found = 0;
    for (int32_t i = 0; i < resultSet->columnCount && found == 0; ++i) {
      const char* name = resultSet->columns[i].name;
      if (name != nullptr && StringCompareNoCase(name, column->name) == 0) found = 1;
    }
    delivered.push_back(found);
  }
  return delivered;
}

// Records on the table which columns its query delivered; a query delivering every column leaves
// the table marked whole. False without memory.
bool RecordLoadedColumns(TableData* table, const std::vector<uint8_t>& delivered) {
  bool whole = true;
  for (uint8_t found : delivered) whole = whole && found == 1;
  if (whole) return true;
  uint8_t* marks = static_cast<uint8_t*>(calloc(delivered.size(), 1));
  if (marks == nullptr) {
    LogError("MEMORY_ALLOCATION_FAILURE\n");
    return false;
  }
  memcpy(marks, delivered.data(), delivered.size());
  free(table->loadedColumns);
  table->loadedColumns = marks;
  return true;
}

// Takes the table out of the registry and releases it. The caller holds gv_tableStoreLock.
void UnloadTableData(TableData* table) {
  RemoveTableData(table);
  FreeTableData(table);
  free(table);
}

// The view columns over every column of the definition, in order; none without memory.
Vector* ViewColumnsOf(const TableDefn* tableDefn) {
  Vector* columns = CreateVector();
  if (columns == nullptr) return nullptr;
  for (VectorNode* node = tableDefn->columns != nullptr ? tableDefn->columns->first : nullptr;
       node != nullptr; node = node->next) {
    ColumnDefn* column = static_cast<ColumnDefn*>(node->element);
    LogTrace("%s\t", column->name);
    ViewColumnDefn* viewColumn = CreateViewColumnDefn(column->name, column);
    if (viewColumn == nullptr || AddElementData(columns, viewColumn) != KT_STATUS_SUCCESS) {
      free(viewColumn);
      CustomViewDefn release = {0, nullptr, columns};
      FreeCustomViewDefn(&release);
      return nullptr;
    }
  }
  return columns;
}

// Makes empty view data over the table's columns; false when it cannot be made.
bool CreateViewOver(const char* viewName, const TableDefn* tableDefn) {
  Vector* columns = ViewColumnsOf(tableDefn);
  char** tableNames = static_cast<char**>(calloc(1, sizeof(char*)));
  if (columns == nullptr || tableNames == nullptr ||
      AllocateAndSetString(&tableNames[0], tableDefn->name) != KT_STATUS_SUCCESS) {
    LogError("MEMORY_ALLOCATION_FAILURE\n");
    CustomViewDefn release = {1, tableNames, columns};
    if (tableNames == nullptr) release.tableCount = 0;
    FreeCustomViewDefn(&release);
    return false;
  }
  CustomViewDefn* viewDefn = CreateCustomViewDefn(1, tableNames, columns);
  if (viewDefn == nullptr) {
    CustomViewDefn release = {1, tableNames, columns};
    FreeCustomViewDefn(&release);
    return false;
  }
  if (!CreateCustomViewData(viewName, viewDefn)) {
    FreeCustomViewDefn(viewDefn);
    free(viewDefn);
    return false;
  }
  return true;
}

void UnloadAllTablesLocked() {
  while (gv_tableDataVect.first != nullptr) {
    UnloadTableData(static_cast<TableData*>(gv_tableDataVect.first->element));
  }
}

// Loads every entry of a load list's text; each load's result is left to its own log lines.
void LoadListedTables(const std::string& text) {
  for (const LoadListEntry& entry : ParseLoadTableList(text)) {
    // A zero byte would cut the name or query short without a word; such a line is refused.
    if (entry.tableName.find('\0') != std::string::npos ||
        entry.query.find('\0') != std::string::npos) {
      LogError("Load list line for %s holds a zero byte; skipped\n", entry.tableName.c_str());
      continue;
    }
    if (!entry.query.empty()) {
      LogTrace("LOADTABLE_QUERY : %s\n", entry.query.c_str());
      LoadTableByQuery(entry.tableName.c_str(), entry.query.c_str());
    } else {
      if (entry.hasRest) LogTrace("LOADTABLE : %s\n", entry.tableName.c_str());
      LoadTable(entry.tableName.c_str());
    }
  }
}

}  // namespace

bool LoadAllTables() {
  LogTrace("\t@@@@@ Inside LoadAllTables() @@@@@\n");
  std::string text;
  std::string folder;
  if (!ReadListFile(kLoadListName, false, &text, &folder)) {
    LogError("Cannot open LoadTableList Entry File.\n");
    return false;
  }
  LoadListedTables(text);
  return true;
}

bool LoadAllTablesFromFile(const char* path) {
  LogTrace("\t@@@@@ Inside LoadAllTables() @@@@@\n");
  std::string text;
  std::string folder;
  if (!ReadListFileAt(path, &text, &folder)) return false;
  LoadListedTables(text);
  return true;
}

bool LoadTable(const char* tableName) {
  LogTrace("\nLoading Table : %s\n", tableName != nullptr ? tableName : "");
  if (tableName == nullptr) return false;
  // The definition is looked up first so that only a defined table's own name is written into
  // the statement; a name from the list file never reaches the database unchecked.
  const TableDefn* tableDefn = GetTableDefnByName(tableName);
  if (tableDefn == nullptr) {
    LogError("Error in getting Table Definition for %s\n", tableName);
    return false;
  }
  TableConnection connection;
  if (!connection.Take(tableName)) return false;
  const std::string sql = std::string("select * from ") + tableDefn->name;
  ResultSetPtr resultSet(connection.QueryAndGiveBack(sql.c_str()));
  if (resultSet == nullptr) {
    LogError("Error in executing select query for %s\n", tableName);
    return false;
  }
  if (resultSet->columnCount != ColumnCountOf(tableDefn)) {
    LogError("\nLoadTable Failed for %s table as there is mismatch between table definition in "
             "datadictionary and actual table in database\n",
             tableName);
    return false;
  }
  if (!HostLetsTableLoad(tableName, resultSet.get())) return false;
  if (!CreateTable(tableName)) {
    LogError("CreateTable Failed \n");
    return false;
  }
  return AppendResultRows(resultSet.get(), connection.dialect(), tableName, tableName);
}

bool LoadTableByQuery(const char* tableName, const char* query) {
  LogTrace("\t@@@@@ Inside LoadTableByQuery() @@@@@\n");
  LogTrace("\nLoading Table : %s\n", tableName != nullptr ? tableName : "");
  LogTrace("\nSelect Query  : %s\n", query != nullptr ? query : "");
  if (tableName == nullptr || query == nullptr) return false;
  TableConnection connection;
  if (!connection.Take(tableName)) return false;
  ResultSetPtr resultSet(connection.QueryAndGiveBack(query));
  if (resultSet == nullptr) LogError("Error in executing select query \n");
  if (!HostLetsTableLoad(tableName, resultSet.get())) return false;
  if (!CreateTable(tableName)) {
    LogError("CreateTable Failed \n");
    return false;
  }
  // A query that failed still leaves the empty table, as the list expects, but is no success.
  if (resultSet == nullptr) return false;
  TableData* table = GetTableDataByName(tableName);
  if (table == nullptr || table->tableDefn == nullptr ||
      !RecordLoadedColumns(table, DeliveredColumns(table->tableDefn, resultSet.get()))) {
    // Without the record a later save could overwrite columns the query never read.
    if (table != nullptr) UnLoadTable(tableName);
    return false;
  }
  return AppendResultRows(resultSet.get(), connection.dialect(), tableName, tableName);
}

bool LoadViewByQuery(const char* viewName, const char* tableName, const char* query) {
  LogEntry("LoadViewByQuery");
  LogTrace("\nLoading View Data : %s\n", viewName != nullptr ? viewName : "");
  if (viewName == nullptr || tableName == nullptr || query == nullptr) return false;
  TableConnection connection;
  if (!connection.Take(tableName)) return false;
  ResultSetPtr resultSet(connection.QueryAndGiveBack(query));
  if (resultSet == nullptr) LogError("Error in executing select query \n");
  const TableDefn* tableDefn = GetTableDefnByName(tableName);
  if (tableDefn == nullptr) return false;
  if (!HostLetsTableLoad(viewName, resultSet.get())) return false;
  if (!CreateViewOver(viewName, tableDefn)) return false;
  if (resultSet == nullptr) return false;
  return AppendResultRows(resultSet.get(), connection.dialect(), tableName, viewName);
}

int UnLoadAllTable() {
  LogEntry("UnLoadAllTable");
  // A save in progress walks a table's rows under this lock; no table goes from under it.
  LockListGuard lock(&gv_tableStoreLock);
  UnloadAllTablesLocked();
  return KT_STATUS_SUCCESS;
}

bool UnLoadTable(const char* tableName) {
  LogTrace("\t@@@@@ UnLoadTable() @@@@@\n");
  if (tableName == nullptr) return false;
  LockListGuard lock(&gv_tableStoreLock);
  TableData* table = GetTableDataByName(tableName);
  if (table == nullptr) return false;
  UnloadTableData(table);
  return true;
}

bool ReloadTableData() {
  LogTrace("\t@@@@@ Inside ReloadTableData() @@@@@\n");
  // The lock covers the unloading only: loading appends rows and calls the notification
  // listeners, which may select by criteria and so take the same lock.
  UnLoadAllTable();
  return LoadAllTables();
}
