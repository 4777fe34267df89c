// Saving in-memory tables to their databases; see tablesave.h.
//
// Owns nothing beyond one save's working state and the test hook. A save holds gv_tableStoreLock
// from before it takes its connection until after it gives it back, so that no criteria selection,
// unloading or other save meets a table half written.
#include "store/persistence/tablesave.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "agent/logging/logwriter.h"
#include "common/locklist.h"
#include "common/stringutils.h"
#include "store/base/entrytrace.h"
#include "store/base/xmlparser.h"
#include "store/db/connectionhealth.h"
#include "store/db/connectionpool.h"
#include "store/db/connparams.h"
#include "store/db/dbresultset.h"
#include "store/db/dbstatements.h"
#include "store/db/dialectregistry.h"
#include "store/dictionary/dictionarymodel.h"
#include "store/persistence/persistenceprogress.h"
#include "store/persistence/tablelists.h"
#include "store/records/tablerecords.h"
#include "store/tables/criteria.h"
#include "store/tables/notifications.h"
#include "store/tables/tabledata.h"
#include "store/tables/xmltabledata.h"
#include "store/values/datetimevalues.h"
#include "store/values/typecodes.h"

namespace {

void (*gv_rowHook)(const char* tableName, int rowIndex, void* context) = nullptr;
void* gv_rowHookContext = nullptr;

// Tables named by an XML data file are saved in groups of this many.
constexpr size_t kXmlSaveBatch = 50;
// Network access off; no external DTD or entity is loaded and no entity substituted (the
// options leave those off); the import before the parse has already reported the file's faults.
constexpr int kXmlScanOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

enum class Statement { kNone, kInsert, kUpdate, kDelete };

// What a row's state asks of the database.
Statement StatementFor(uint8_t flags) {
  if ((flags & (ROW_IN_DATABASE | ROW_DELETED)) == (ROW_IN_DATABASE | ROW_DELETED)) {
    return Statement::kDelete;
  }
  if (flags == ROW_NEW || flags == (ROW_NEW | ROW_UPDATED)) return Statement::kInsert;
  if (flags == (ROW_IN_DATABASE | ROW_UPDATED)) return Statement::kUpdate;
  return Statement::kNone;
}

// How the walk goes on after a row.
enum class Next { kRow, kStop };

struct FreeText {
  void operator()(char* text) const { free(text); }
};
using OwnedText = std::unique_ptr<char, FreeText>;

struct FreeResult {
  void operator()(DBResultSet* resultSet) const { FreeResultSet(resultSet); }
};
using OwnedResult = std::unique_ptr<DBResultSet, FreeResult>;

// Whether two stored values of a column type hold the same value. Dates and times compare by
// the part their column type stores: the database keeps only that part, so the flags and fields
// of the other part may differ between a value made in memory and the one read back.
bool SameStoredValue(uint8_t type, const void* a, int32_t lengthA, const void* b,
                     int32_t lengthB) {
  if (a == nullptr || b == nullptr) return a == b;
  const bool dateKind = type == VEL_SQL_DATE || type == VEL_SQL_TIME || type == VEL_SQL_DATETIME;
  if (dateKind && lengthA == static_cast<int32_t>(sizeof(VelDateTime)) && lengthA == lengthB) {
    VelDateTime x;
    VelDateTime y;
    memcpy(&x, a, sizeof(x));
    memcpy(&y, b, sizeof(y));
    const bool sameDate = x.date.year == y.date.year && x.date.month == y.date.month &&
                          x.date.day == y.date.day;
    const bool sameTime = x.time.hour == y.time.hour && x.time.minute == y.time.minute &&
                          x.time.second == y.time.second;
    if (type == VEL_SQL_DATE) return sameDate;
    if (type == VEL_SQL_TIME) return sameTime;
    return sameDate && sameTime;
  }
  return lengthA == lengthB && memcmp(a, b, static_cast<size_t>(lengthA)) == 0;
}

// One save of one table over one connection.
class TableSaver {
 public:
  TableSaver(const char* tableName, TableData* table, const char* connectionName,
             ConnectionHandle* handle)
      : tableName_(tableName),
        table_(table),
        connectionName_(connectionName),
        handle_(handle),
        dialectName_(GetDSNMapValid() == 1 ? GetDialectNameForConnection(connectionName)
                                           : GetDialectNameAt(GetDialectIndex())) {}

  // Walks the rows in order and writes each changed one. The rows removed by their DELETE are
  // unlinked here and handed out through removed(), to be announced and released once the
  // connection and the lock are given back.
  // The host's progress callback is asked before each changed row; when it says stop, the walk
  // ends there and the rows not yet written keep their state.
  void SaveRows() {
    const int32_t changedRows = CountChangedRows();
    int32_t rowsDone = 0;
    RowObject* previous = nullptr;
    RowObject* row = table_->firstRow;
    for (int index = 0; row != nullptr; ++index) {
      RowObject* next = row->next;
      const Statement statement = StatementFor(row->flags);
      if (statement == Statement::kNone) {
        previous = row;
        row = next;
        continue;
      }
      if (!ReportPersistenceProgress(PERSISTENCE_SAVING, tableName_, rowsDone, changedRows,
                                     false)) {
        LogError("Saving table %s was stopped after %d of %d changed rows; the rows not yet "
                 "saved keep their state\n",
                 tableName_, rowsDone, changedRows);
        allSaved_ = false;
        return;
      }
      ++rowsDone;
      if (gv_rowHook != nullptr) gv_rowHook(tableName_, index, gv_rowHookContext);
      bool removed = false;
      const Next after = SaveRow(statement, previous, row, &removed);
      if (!removed) previous = row;
      if (after == Next::kStop) break;
      row = next;
    }
    ReportPersistenceProgress(PERSISTENCE_SAVING, tableName_, rowsDone, changedRows, true);
  }

  bool allSaved() const { return allSaved_; }

  const std::vector<RowObject*>& removed() const { return removed_; }

 private:
  int32_t CountChangedRows() const {
    int32_t count = 0;
    for (const RowObject* row = table_->firstRow; row != nullptr; row = row->next) {
      if (StatementFor(row->flags) != Statement::kNone) ++count;
    }
    return count;
  }

  Next SaveRow(Statement statement, RowObject* previous, RowObject* row, bool* removed) {
    if (statement == Statement::kInsert && row->insertOutcomeUnknown != 0) {
      bool stored = false;
      const Next afterLookup = ResolveUnknownInsert(row, &stored);
      if (stored || afterLookup == Next::kStop || row->insertOutcomeUnknown != 0) {
        return afterLookup;
      }
    }
    OwnedText sql(WriteStatement(statement, row));
    if (sql == nullptr) {
      LogError("Cannot write the statement for a row of table %s; the row keeps its state\n",
               tableName_);
      allSaved_ = false;
      return Next::kRow;
    }
    if (ExecuteUpdate(handle_, sql.get()) != 1) return Failed(statement, row, sql.get());
    if (statement == Statement::kDelete) {
      row->flags = ROW_DELETED;
      UnlinkRowObject(table_, previous, row);
      removed_.push_back(row);
      *removed = true;
    } else {
      row->flags = ROW_IN_DATABASE;
    }
    return Next::kRow;
  }

  char* WriteStatement(Statement statement, RowObject* row) const {
    switch (statement) {
      case Statement::kInsert:
        return GenerateInsertQuery(tableName_, row);
      case Statement::kUpdate:
        // A table loaded by a query holds only the columns the query delivered: an UPDATE of
        // the others would overwrite them with NULL.
        return table_->loadedColumns != nullptr
                   ? GenerateUpdateQueryForColumns(tableName_, row, table_->loadedColumns)
                   : GenerateUpdateQuery(tableName_, row);
      case Statement::kDelete:
        return GenerateDeleteQuery(tableName_, row);
      case Statement::kNone:
        break;
    }
    return nullptr;
  }

  // A failed statement: the row keeps its state. A refused statement lets the next row follow;
  // a lost connection or a locked database ends the table, since every later statement would
  // only wait and fail the same way.
  Next Failed(Statement statement, RowObject* row, const char* sql) {
    LogError("Error in executing update query \n");
    LogError("QUERY : %s\n", sql);
    allSaved_ = false;
    switch (GetLastStatementFailure(handle_)) {
      case STATEMENT_FAILURE_CONNECTION:
        if (statement == Statement::kInsert) {
          // The server may have committed the row before the reply was lost.
          row->insertOutcomeUnknown = 1;
        }
        return StopForLostConnection();
      case STATEMENT_FAILURE_LOCKED:
        LogError("The database of connection %s is locked; saving table %s stops and the rows "
                 "not yet saved keep their state\n",
                 connectionName_, tableName_);
        return Next::kStop;
      default:
        return Next::kRow;
    }
  }

  Next StopForLostConnection() {
    LogError("Connection %s was lost while saving table %s; the rows not yet saved keep their "
             "state\n",
             connectionName_, tableName_);
    return Next::kStop;
  }

  // An INSERT of this row was sent before and its reply was lost: look the row up by its key.
  // The same row stored: it is saved (*stored). Absent: the flag is cleared and the INSERT
  // follows. A different row under the key, or a look-up that fails: the row keeps its state
  // and its flag.
  Next ResolveUnknownInsert(RowObject* row, bool* stored) {
    if (!HasPrimaryKey()) {
      // Nothing identifies the row in the database; it is sent again.
      row->insertOutcomeUnknown = 0;
      return Next::kRow;
    }
    OwnedText sql(GenerateKeyLookupQuery(tableName_, row));
    if (sql == nullptr) {
      LogError("Cannot look up a row of table %s whose INSERT may have been committed\n",
               tableName_);
      allSaved_ = false;
      return Next::kRow;
    }
    OwnedResult result(ExecuteQuery(handle_, sql.get()));
    if (result == nullptr) {
      LogError("Error in executing select query \n");
      LogError("QUERY : %s\n", sql.get());
      allSaved_ = false;
      const StatementFailure failure = GetLastStatementFailure(handle_);
      if (failure == STATEMENT_FAILURE_CONNECTION) return StopForLostConnection();
      return failure == STATEMENT_FAILURE_LOCKED ? Next::kStop : Next::kRow;
    }
    if (NextResultRow(result.get()) == nullptr) {
      LogDebug("A row of table %s whose INSERT had no reply is not stored; it is inserted\n",
               tableName_);
      row->insertOutcomeUnknown = 0;
      return Next::kRow;
    }
    RowObject* found = ConvertResultSetToRowObject(result.get(), dialectName_, tableName_);
    const bool same = found != nullptr && SameStoredValues(found, row);
    FreeRowObject(found, table_->columnCount);
    if (!same) {
      LogError("Table %s holds a different row under the key of a row whose INSERT had no reply; "
               "the row keeps its state\n",
               tableName_);
      allSaved_ = false;
      return Next::kRow;
    }
    LogDebug("A row of table %s whose INSERT had no reply is stored; it is not inserted again\n",
             tableName_);
    row->insertOutcomeUnknown = 0;
    row->flags = ROW_IN_DATABASE;
    *stored = true;
    return Next::kRow;
  }

  bool HasPrimaryKey() const {
    const TableDefn* definition = table_->tableDefn;
    return definition != nullptr && definition->constraints != nullptr &&
           definition->constraints->primaryKeyCount > 0;
  }

  bool SameStoredValues(const RowObject* found, const RowObject* row) const {
    const VectorNode* node =
        table_->tableDefn != nullptr && table_->tableDefn->columns != nullptr
            ? table_->tableDefn->columns->first
            : nullptr;
    for (int32_t n = 0; n < table_->columnCount; ++n, node = node != nullptr ? node->next : node) {
      const uint8_t type =
          node != nullptr ? static_cast<const ColumnDefn*>(node->element)->dataType : 0;
      if (!SameStoredValue(type, found->values[n], found->lengths[n], row->values[n],
                           row->lengths[n])) {
        return false;
      }
    }
    return true;
  }

  const char* tableName_;
  TableData* table_;
  const char* connectionName_;
  ConnectionHandle* handle_;
  const char* dialectName_;
  bool allSaved_ = true;
  std::vector<RowObject*> removed_;
};

// Announces and releases the rows a save deleted, as deleting a row that is not in the database
// does. Runs after the lock is given back, so a listener may select or save itself.
void AnnounceRemovedRows(const char* tableName, int32_t columnCount,
                         const std::vector<RowObject*>& rows) {
  for (RowObject* row : rows) {
    SendNotification(row, tableName);
    FreeRowObject(row, columnCount);
  }
}

// Saves the tables named in order; false when any save was.
bool SaveNamedTables(const std::vector<std::string>& names) {
  bool allSaved = true;
  for (const std::string& name : names) allSaved = SaveTable(name.c_str()) && allSaved;
  return allSaved;
}

// The names of the defined tables among the elements below node, at any depth, in document
// order, each once (without regard to letter case); every batch of kXmlSaveBatch names is saved
// as soon as it is complete, and a name met after its batch was saved is collected again.
class XmlTableCollector {
 public:
  void Walk(xmlNodePtr first) {
    for (xmlNodePtr node = first; node != nullptr; node = node->next) {
      if (node->type != XML_ELEMENT_NODE) continue;
      Collect(reinterpret_cast<const char*>(node->name));
      Walk(node->children);
    }
  }
  // Saves the names of the last, incomplete batch.
  void Finish() { SaveBatch(); }
  bool allSaved() const { return allSaved_; }


 private:
  void Collect(const char* name) {
    if (name == nullptr || GetTableDefnByName(name) == nullptr) return;
    if (!seen_.insert(LowerCase(name)).second) return;
    batch_.emplace_back(name);
    if (batch_.size() == kXmlSaveBatch) SaveBatch();
  }
  void SaveBatch() {
    allSaved_ = SaveNamedTables(batch_) && allSaved_;
    batch_.clear();
    seen_.clear();
  }
  static std::string LowerCase(const char* name) {
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return lower;
  }

  std::vector<std::string> batch_;
  std::unordered_set<std::string> seen_;
  bool allSaved_ = true;
};

struct FreeDocument {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

// The in-memory tables (custom view data is never saved), by name, taken under the registry's
// lock so that the saves run without it.
std::vector<std::string> TableNames() {
  std::vector<std::string> names;
  LockListGuard lock(&gv_tableDataVect);
  for (const VectorNode* node = gv_tableDataVect.first; node != nullptr; node = node->next) {
    const TableData* table = static_cast<const TableData*>(node->element);
    if (table->kind == TABLE_DATA_TABLE && table->name != nullptr) names.emplace_back(table->name);
  }
  return names;
}

}  // namespace

bool SaveTable(const char* tableName) {
  LogEntry("SaveTable");
  if (tableName == nullptr) return false;
  std::vector<RowObject*> removed;
  int32_t columnCount = 0;
  bool allSaved = false;
  {
    LockListGuard lock(&gv_tableStoreLock);
    TableData* table = GetTableDataByName(tableName);
    if (table == nullptr) {
      LogError("Table %s is not loaded; nothing is saved\n", tableName);
      return false;
    }
    if (table->kind != TABLE_DATA_TABLE) {
      LogError("%s is custom view data, which is never saved\n", tableName);
      return false;
    }
    const DataSourceMapEntry* entry = GetDataSourceMapEntry(tableName);
    if (entry == nullptr) {
      LogError("No DataSourceMap Entry for Table name %s \n", tableName);
      return false;
    }
    const std::string connectionName = entry->connectionName;
    ConnectionHandle* handle = GetDBConnection(connectionName.c_str());
    if (handle == nullptr) {
      LogError("Cannot get a connection %s to save table %s\n", connectionName.c_str(),
               tableName);
      return false;
    }
    // Statements name the table as its definition spells it: some engines compare table names
    // with their letter case.
    const char* definedName =
        table->tableDefn != nullptr && table->tableDefn->name != nullptr ? table->tableDefn->name
                                                                          : table->name;
    TableSaver saver(definedName, table, connectionName.c_str(), handle);
    saver.SaveRows();
    ReleaseDBConnection(connectionName.c_str());
    allSaved = saver.allSaved();
    removed = saver.removed();
    columnCount = table->columnCount;
  }
  AnnounceRemovedRows(tableName, columnCount, removed);
  return allSaved;
}

bool SaveAllTables() {
  LogEntry("SaveAllTables");
  return SaveNamedTables(TableNames());
}

bool SaveTablesFromList() {
  LogTrace("\t@@@@@ Inside SaveTablesFromList @@@@@\n");
  std::string text;
  std::string folder;
  if (!ReadListFile("savetableslist.txt", true, &text, &folder)) {
    LogError("No tables to be saved.\n");
    return true;
  }
  return SaveNamedTables(ParseSaveTablesList(text));
}

bool SaveDefaultData() {
  LogTrace("\t@@@@@ Inside SaveDefaultData @@@@@\n");
  std::string text;
  std::string folder;
  if (!ReadListFile("defaultdata.txt", false, &text, &folder)) {
    LogError("No default data to be prepopulated.\n");
    return true;
  }
  bool allSaved = true;
  for (const std::string& name : ParseDefaultDataList(text)) {
    // The list names files of its own folder; a path would read whatever it points at.
    if (name.find_first_of("/\\") != std::string::npos) {
      LogError("Default data file %s is not a file name of the data folder.\n", name.c_str());
      allSaved = false;
      continue;
    }
    allSaved = SaveDataInXML((folder + name).c_str()) && allSaved;
  }
  return allSaved;
}

bool SaveDataInXML(const char* path) {
  LogTrace("@@@@@ Inside SaveDataInXML @@@@@\n");
  if (path == nullptr) return false;
  if (!LoadTableDataFromXMLFile(path)) {
    LogError("Cannot create DO from %s.\n", path);
    return false;
  }
  InitXmlParserOnce();
  std::unique_ptr<xmlDoc, FreeDocument> document(xmlReadFile(path, nullptr, kXmlScanOptions));
  xmlNodePtr root = document != nullptr ? xmlDocGetRootElement(document.get()) : nullptr;
  if (root == nullptr) {
    LogError("Error: could not parse file : %s\n", path);
    return false;
  }
  XmlTableCollector collector;
  collector.Walk(root->children);
  collector.Finish();
  return collector.allSaved();
}

void SetSaveTableRowHookForTesting(void (*hook)(const char* tableName, int rowIndex, void* context),
                                   void* context) {
  gv_rowHook = hook;
  gv_rowHookContext = context;
}
