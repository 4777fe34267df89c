// SQL dialects, statements in them, and database and table creation; see dialectregistry.h.
#include "store/db/dialectregistry.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <string>

#include "agent/logging/logwriter.h"
#include "common/status.h"
#include "common/vector.h"
#include "store/base/entrytrace.h"
#include "store/db/connectionpool.h"
#include "store/db/connparams.h"
#include "store/db/dbstatements.h"
#include "store/db/namedtables.h"
#include "store/db/providerregistry.h"
#include "store/db/sqlresultconversion.h"
#include "store/dictionary/dictionarymodel.h"

namespace {

// Holds borrowed pointers to generator tables; emptying it frees none of the tables.
Vector gv_sqlGenerators = {nullptr, 0, nullptr, nullptr};

// The order here gives the global dialect index its meaning: 0 MYSQL, 1 PGSQL, 2 FIREBIRD, 3
// SQLITE.
const char* const kDialectNames[] = {"MYSQL", "PGSQL", "FIREBIRD", "SQLITE"};
constexpr uint8_t kDialectCount = sizeof(kDialectNames) / sizeof(kDialectNames[0]);

// Both settings are atomics, so each one is read and written whole without a lock; the two are not
// changed together as a pair.
std::atomic<uint8_t> gv_dsnMapValid{0};
std::atomic<uint8_t> gv_dialectIndex{0};

const char* LoggedText(const char* text) { return text != nullptr ? text : "(null)"; }

const SQLGenerator* GlobalGenerator() {
  // None when the indexed dialect has no registered generator.
  return GetSQLGenerator(GetDialectNameAt(GetDialectIndex()));
}

// The generator for statements on a table: the data source map's dialect or the global one.
const SQLGenerator* GeneratorForTable(const char* tableName) {
  // With the map off, every table uses the global dialect. With it on, the lookup goes table, then
  // connection, then dialect, then generator, and any missing link answers none.
  if (GetDSNMapValid() != 1) return GlobalGenerator();
  const char* connectionName = GetConnectionNameForTable(tableName);
  if (connectionName == nullptr) return nullptr;
  const char* dialectName = GetDialectNameForConnection(connectionName);
  if (dialectName == nullptr) return nullptr;
  return GetSQLGenerator(dialectName);
}

// The table whose dialect decides a SELECT: its first table, else its first join's base table.
const char* DecidingTableOf(const SelectQuery* query) {
  // The first entry of each list decides; with neither list filled there is no table to choose a
  // dialect by.
  if (query->tables.first != nullptr) {
    return static_cast<QueryTable*>(query->tables.first->element)->tableName;
  }
  if (query->joins.first != nullptr) {
    return static_cast<QueryJoin*>(query->joins.first->element)->baseTableName;
  }
  return nullptr;
}

typedef char* (*RowStatementWriter)(const char*, RowObject*);

char* GenerateRowStatement(const char* tableName, RowObject* row,
                           RowStatementWriter SQLGenerator::*slot, const char* kind) {
  const SQLGenerator* generator = GeneratorForTable(tableName);
  char* text = nullptr;
  if (generator != nullptr && generator->*slot != nullptr) {
    text = (generator->*slot)(tableName, row);
  }
  // The text, or "(null)", is logged whether or not it was made; callers release the text with
  // free.
  LogDebug("Generated %s Query: %s\n", kind, LoggedText(text));
  return text;
}

// Names are pasted into SQL, so only letters, digits and underscores are let through, with no
// digit first: "orders_2" passes, while "2orders" and "my-table" do not.
bool IsPlainIdentifier(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  if (!isalpha(static_cast<unsigned char>(name[0])) && name[0] != '_') return false;
  for (const char* c = name; *c != '\0'; ++c) {
    if (!isalnum(static_cast<unsigned char>(*c)) && *c != '_') return false;
  }
  return true;
}

// Runs sql over a connection of connectionName and gives the connection back. Only a connection
// that was taken is given back: a give-back without one could free the mark of a connection
// another caller holds.
int ExecuteOverConnection(const char* connectionName, const char* sql) {
  ConnectionHandle* handle = GetDBConnection(connectionName);
  // A missing handle or a missing text is logged inside ExecuteUpdate and answers failure.
  const int result = ExecuteUpdate(handle, sql);
  if (handle != nullptr) ReleaseDBConnection(connectionName);
  return result;
}

// True when the table answers a query that reads none of its rows, which is how a table that
// exists is told from one that does not on every engine: the engines' messages and states for
// "exists already" differ (SQLite has none of its own). Only plain identifiers are probed.
bool TableAnswersQueries(const char* connectionName, const char* tableName) {
  if (!IsPlainIdentifier(tableName)) return false;
  ConnectionHandle* handle = GetDBConnection(connectionName);
  if (handle == nullptr) return false;
  // "where 1 = 0" makes the engine check the table and its columns without reading any row.
  const std::string probe = std::string("select * from ") + tableName + " where 1 = 0";
  DBResultSet* result = ExecuteQuery(handle, probe.c_str());
  // The connection goes back before the result is looked at, so it is released whether or not the
  // probe succeeded.
  ReleaseDBConnection(connectionName);
  if (result == nullptr) return false;
  FreeResultSet(result);
  return true;
}

}  // namespace

// ---- Generator registry ----

void InitSQLGenerators() {
  // Registration order decides the order in which the list holds the generators.
  AddSQLGenerator(&gv_pgsqlGenerator);
  AddSQLGenerator(&gv_mysqlGenerator);
  AddSQLGenerator(&gv_sqliteGenerator);
  AddSQLGenerator(&gv_firebirdGenerator);
}

void DeInitSQLGenerators() { FreeVector(&gv_sqlGenerators); }

bool AddSQLGenerator(const SQLGenerator* generator) {
  if (generator == nullptr) return false;
  // The vector stores non-const pointers; nothing here writes through them.
  return AddElementData(&gv_sqlGenerators, const_cast<SQLGenerator*>(generator)) ==
         KT_STATUS_SUCCESS;
}

const SQLGenerator* GetSQLGenerator(const char* dialectName) {
  return FindTableByName<SQLGenerator>(&gv_sqlGenerators, dialectName,
                                       NameComparison::kIgnoringCase);
}

// ---- Dialect choice ----

void SetDSNMapValid(uint8_t status, uint8_t dialectIndex) {
  LogEntry("SetDSNMapValid");
  // Status 1 leaves the stored index as it is, so it is still in force if the map is switched off
  // later with a new index.
  if (status == 1) {
    gv_dsnMapValid = 1;
    return;
  }
  if (status != 0) {
    LogError("\nInvalid Status\n");
    return;
  }
  // The index is checked before any setting changes, so a refused call leaves both settings as
  // they were.
  if (dialectIndex >= kDialectCount) {
    LogError("\nInvalid Dialect Index %u\n", static_cast<unsigned>(dialectIndex));
    return;
  }
  gv_dsnMapValid = 0;
  gv_dialectIndex = dialectIndex;
  // The provider is loaded by the dialect's name. For example, SetDSNMapValid(0, 3) clears the
  // flag, stores 3, and loads "SQLITE".
  LoadDBProvider(kDialectNames[dialectIndex]);
}

uint8_t GetDSNMapValid() { return gv_dsnMapValid; }

uint8_t GetDialectIndex() { return gv_dialectIndex; }

const char* GetDialectNameAt(uint8_t dialectIndex) {
  // For example, index 4 answers none.
  return dialectIndex < kDialectCount ? kDialectNames[dialectIndex] : nullptr;
}

// ---- Statements ----

char* GenerateSelectQuery(SelectQuery* query) {
  if (query == nullptr) return nullptr;
  const SQLGenerator* generator = nullptr;
  if (GetDSNMapValid() == 1) {
    const char* tableName = DecidingTableOf(query);
    // With the map on, a SELECT with neither a table nor a join has no table to choose a dialect
    // by, and is refused.
    if (tableName == nullptr) {
      LogError("No Tables selected in select query.\n");
      return nullptr;
    }
    generator = GeneratorForTable(tableName);
  } else {
    generator = GlobalGenerator();
  }
  char* text = nullptr;
  if (generator != nullptr && generator->generateSelect != nullptr) {
    text = generator->generateSelect(query);
  }
  LogDebug("Generated Select Query: %s\n", LoggedText(text));
  return text;
}

char* GenerateUpdateQuery(const char* tableName, RowObject* row) {
  return GenerateRowStatement(tableName, row, &SQLGenerator::generateUpdate, "Update");
}

char* GenerateInsertQuery(const char* tableName, RowObject* row) {
  return GenerateRowStatement(tableName, row, &SQLGenerator::generateInsert, "Insert");
}

char* GenerateDeleteQuery(const char* tableName, RowObject* row) {
  return GenerateRowStatement(tableName, row, &SQLGenerator::generateDelete, "Delete");
}

char* GenerateUpdateQueryForColumns(const char* tableName, RowObject* row,
                                    const uint8_t* columnSet) {
  const SQLGenerator* generator = GeneratorForTable(tableName);
  // The per-column and key-lookup writers live in a separate table, found by the generator's name;
  // a dialect without one answers none.
  const SQLRowWriters* writers = generator != nullptr ? GetSQLRowWriters(generator->name) : nullptr;
  char* text = nullptr;
  if (writers != nullptr) text = writers->generateUpdateForColumns(tableName, row, columnSet);
  LogDebug("Generated Update Query: %s\n", LoggedText(text));
  return text;
}

char* GenerateKeyLookupQuery(const char* tableName, RowObject* row) {
  const SQLGenerator* generator = GeneratorForTable(tableName);
  const SQLRowWriters* writers = generator != nullptr ? GetSQLRowWriters(generator->name) : nullptr;
  char* text = nullptr;
  if (writers != nullptr) text = writers->generateKeyLookup(tableName, row);
  LogDebug("Generated Key Lookup Query: %s\n", LoggedText(text));
  return text;
}

char* GenerateCreateTableQuery(const char* tableName) {
  const SQLGenerator* generator = GeneratorForTable(tableName);
  // With the map on and no generator for the table, the answer is none and no debug line is
  // written.
  if (generator == nullptr && GetDSNMapValid() == 1) return nullptr;
  char* text = nullptr;
  if (generator != nullptr && generator->generateCreate != nullptr) {
    text = generator->generateCreate(tableName);
  }
  LogDebug("Generated Create Table Query: %s\n", LoggedText(text));
  return text;
}

RowObject* ConvertResultSetToRowObject(DBResultSet* resultSet, const char* dialectName,
                                       const char* tableName) {
  const SQLGenerator* generator = GetSQLGenerator(dialectName);
  // Converts only the row at the cursor, so the caller must call NextResultRow first.
  if (generator == nullptr || generator->convertResultSet == nullptr) return nullptr;
  return generator->convertResultSet(resultSet, tableName);
}

bool ConvertResultSetRowsToRowObjects(DBResultSet* resultSet, const char* dialectName,
                                      const char* tableName, RowObjectSink sink, void* context) {
  // A missing result or sink counts as success, with nothing converted.
  if (resultSet == nullptr || sink == nullptr) return true;
  const SQLGenerator* generator = GetSQLGenerator(dialectName);
  if (generator == nullptr || generator->convertResultSet == nullptr) {
    // This still advances the cursor; the call succeeds only when no row was left.
    return NextResultRow(resultSet) == nullptr;  // no reader: the first row cannot be made
  }
  // A reader that is not the store's own is called once per row, and the cursor selects which row
  // it reads.
  if (!IsStoreResultReader(generator->convertResultSet)) {
    while (NextResultRow(resultSet) != nullptr) {
      RowObject* row = generator->convertResultSet(resultSet, tableName);
      if (row == nullptr || !sink(row, context)) return false;
    }
    return true;
  }
  ResultRowConversion conversion;
  // The table definition and column matching are prepared once. If preparing fails, every row
  // comes out as none, so the call stops at the first row.
  const bool prepared = conversion.Prepare(resultSet, tableName);
  while (NextResultRow(resultSet) != nullptr) {
    RowObject* row = prepared ? conversion.TakeCurrentRow(resultSet) : nullptr;
    if (row == nullptr || !sink(row, context)) return false;
  }
  return true;
}

// ---- Databases and tables ----

bool CreateAllTables() { return CreateAllTablesCountingMissing(nullptr); }

bool CreateAllTablesCountingMissing(int32_t* missingTables) {
  // The count starts at 0 even when every table is created.
  if (missingTables != nullptr) *missingTables = 0;
  bool createdEvery = true;
  for (VectorNode* node = gv_tableDefnVect.first; node != nullptr; node = node->next) {
    const TableDefn* table = static_cast<const TableDefn*>(node->element);
    char* sql = GenerateCreateTableQuery(table->name);
    // A table that the map does not name has no connection name; without a name the pool's
    // only entry serves, which is where such a table goes while the map flag is clear.
    const char* connectionName = GetConnectionNameForTable(table->name);
    // When no statement could be written, sql is null; ExecuteUpdate logs this and fails, and the
    // table is counted as missing without being probed.
    const int result = ExecuteOverConnection(connectionName, sql);
    // Noted before the free, because the probe is made only for a table whose CREATE text existed.
    const bool written = sql != nullptr;
    free(sql);
    if (result == KT_STATUS_SUCCESS) continue;
    createdEvery = false;
    // Tables added to the dictionary later must still be created in an existing database, so
    // the walk goes past a table that is there already, and past any other failure too.
    if (written && TableAnswersQueries(connectionName, table->name)) {
      LogDebug("Table %s exists already.\n", table->name);
    } else {
      LogError("Cannot create table %s.\n", LoggedText(table->name));
      if (missingTables != nullptr) ++*missingTables;
    }
  }
  return createdEvery;
}

bool CreateTableInDB(const char* tableName, const char* connectionName) {
  // With the map on, the dialect comes from the named connection, not from the table's map entry;
  // no probe follows a failure.
  const SQLGenerator* generator = GetDSNMapValid() == 1
                                      ? GetSQLGenerator(GetDialectNameForConnection(connectionName))
                                      : GlobalGenerator();
  char* sql = nullptr;
  if (generator != nullptr && generator->generateCreate != nullptr) {
    sql = generator->generateCreate(tableName);
  }
  const int result = ExecuteOverConnection(connectionName, sql);
  free(sql);
  return result == KT_STATUS_SUCCESS;
}

bool CreateDB(const char* databaseName) {
  LogEntry("CreateDB");
  // The name is pasted into the statement, so only a plain identifier is allowed.
  if (!IsPlainIdentifier(databaseName)) {
    LogError("Cannot create database %s.\n", LoggedText(databaseName));
    return false;
  }
  // No connection name is given, so the pool's default connection is used.
  ConnectionHandle* handle = GetDBConnection(nullptr);
  if (handle == nullptr) {
    LogError("Cannot create DB.  Connection not established.\n");
    return false;
  }
  const std::string sql = std::string("create database ") + databaseName;
  const int result = ExecuteUpdate(handle, sql.c_str());
  // The connection is given back before the result is checked, so a failed CREATE DATABASE does
  // not keep it.
  ReleaseDBConnection(nullptr);
  if (result != KT_STATUS_SUCCESS) {
    LogError("Cannot create database %s.\n", databaseName);
    return false;
  }
  return true;
}

// ---- Lookups ----

const char* GetConnectionNameForTable(const char* tableName) {
  const DataSourceMapEntry* entry = GetDataSourceMapEntry(tableName);
  // With the map off, tables have no entries here, so this error is written for each table that
  // CreateAllTablesCountingMissing walks.
  if (entry == nullptr) {
    LogError("No DataSourceMap Entry for Table name %s \n", LoggedText(tableName));
    return nullptr;
  }
  return entry->connectionName;
}

const char* GetProviderNameForConnection(const char* connectionName) {
  const ConnParamsEntry* entry = FindDataSource(connectionName);
  return entry != nullptr ? entry->providerName : nullptr;
}

const char* GetDialectNameForConnection(const char* connectionName) {
  const ConnParamsEntry* entry = FindDataSource(connectionName);
  if (entry == nullptr) {
    // An unknown connection name answers none, and the caller's generator lookup then finds no
    // dialect.
    LogError("dbConnPtr is NULL for Connection Name %s \n", LoggedText(connectionName));
    return nullptr;
  }
  return entry->dialectName;
}

void ResetSQLDialectsForTesting() {
  // The generator tables are only removed from the list; they must be registered again, for
  // example with InitSQLGenerators, before any statement can be generated.
  DeInitSQLGenerators();
  gv_dsnMapValid = 0;
  gv_dialectIndex = 0;
}
