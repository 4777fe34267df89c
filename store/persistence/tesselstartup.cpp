// Start-up and shut-down of the whole store; see tesselstartup.h.
//
// Owns the store's lifecycle state and the marks of what the running start-up brought up, so
// that a shut-down after any failed step releases exactly what exists, once.
#include "store/persistence/tesselstartup.h"

#include <strings.h>

#include <cstdlib>
#include <string>

#include "agent/logging/logwriter.h"
#include "common/mempool.h"
#include "common/status.h"
#include "common/vector.h"
#include "store/base/tesselroot.h"
#include "store/db/connectionpool.h"
#include "store/db/connparams.h"
#include "store/db/dbresultset.h"
#include "store/db/dbstatements.h"
#include "store/db/dialectregistry.h"
#include "store/db/providerregistry.h"
#include "store/db/selectquery.h"
#include "store/db/seqgen.h"
#include "store/dictionary/dictionarymodel.h"
#include "store/dictionary/dictionaryreader.h"
#include "store/persistence/personalities.h"
#include "store/persistence/storedqueries.h"
#include "store/persistence/storedqueryreads.h"
#include "store/persistence/tableload.h"
#include "store/persistence/tablesave.h"

namespace {

// Stopped: nothing of the store is up (never started, or shut down since). Started: InitTessel
// succeeded. Unfinished: an InitTessel stopped part-way; only DeInitTessel leads on from there.
enum class StoreState { kStopped, kStarted, kUnfinished };

StoreState gv_storeState = StoreState::kStopped;
// Whether the running start-up holds one InitializeMemPool: the pool counts its initialisations,
// so the shut-down balances only the one the start-up took, and only once.
bool gv_memPoolTaken = false;

// The loaders look for their file as "../data/<name>" without a path of their own (the store
// runs where "\\" is no separator), then under the root.
constexpr const char* kDataSourceMapPath = nullptr;
constexpr const char* kConnParamsPath = nullptr;
const char kStoredQueryListTable[] = "QueryDetails";
const char kStoredQueryListQuery[] = "SELECT QUERY_ID FROM QueryDetails";

// The position of a dialect name in the global dialect table, ignoring letter case; -1 when the
// name is none of them.
int DialectIndexOf(const char* dialectName) {
  if (dialectName == nullptr) return -1;
  for (uint8_t index = 0; GetDialectNameAt(index) != nullptr; ++index) {
    if (strcasecmp(dialectName, GetDialectNameAt(index)) == 0) return index;
  }
  return -1;
}

// Statements follow the dialect of the first data source. A data source reached by its ODBC
// name puts each table in the dialect of the connection the map names for it; one reached by a
// connection string is the store's one database, so the global dialect becomes its dialect
// (left at the default, a SQLite or PostgreSQL database would be sent MYSQL texts). An unknown
// dialect changes nothing.
void ChooseDialectOfFirstDataSource() {
  if (gv_dataSourceVector.first == nullptr) return;
  const ConnParamsEntry* first =
      static_cast<const ConnParamsEntry*>(gv_dataSourceVector.first->element);
  const int index = DialectIndexOf(first->dialectName);
  if (index < 0) return;
  if (first->useConnectString == 0) {
    SetDSNMapValid(1, 0);
  } else {
    SetDSNMapValid(0, static_cast<uint8_t>(index));
  }
}

// Puts the dialect choice back to where a fresh process has it: no map, MYSQL.
void ForgetDialectChoice() { SetDSNMapValid(0, 0); }

bool TakeMemPool() {
  if (InitializeMemPool() != 1) return false;
  gv_memPoolTaken = true;
  return true;
}

void GiveBackMemPool() {
  if (!gv_memPoolTaken) return;
  gv_memPoolTaken = false;
  DeInitializeMemPool();
}

// Steps 4 to 7 shared by both start-ups: pool, providers, an empty dictionary, the dialects.
bool BringUpPoolProvidersAndDialects() {
  if (!TakeMemPool()) {
    LogError("InitializeMemPool failed.\n");
    return false;
  }
  if (!InitDBProvider()) LogError("InitDBProvider failed. Already initialized.\n");
  // A dictionary left from before (a host that defined tables itself) is kept, not leaked.
  if (gv_tableDefnVect.first == nullptr) InitVector(&gv_tableDefnVect, nullptr);
  InitSQLGenerators();
  return true;
}

// Everything below the log, in about the reverse order of the start-up; each release is harmless
// when its part was never brought up. The provider slots stay: they belong to the process.
void ReleaseAllButLog() {
  UnLoadAllTable();
  DeInitPersonality();
  FreeSeqGenTable();
  CloseAllDBConnections();
  FreeAllDataSources();
  FreeAllDataSourceMapEntries();
  ForgetDialectChoice();
  FreeAllTableDefns();
  DeInitSQLGenerators();
  GiveBackMemPool();
}

// Builds, writes and runs one stored query over handle, printing its rows to the log; every
// text, query and result made on the way is released.
void RunStoredQuery(int32_t queryId, ConnectionHandle* handle) {
  SelectQuery* query = BuildStoredSelectQuery(queryId);
  if (query == nullptr) return;  // the builder wrote why
  char* text = GenerateSelectQuery(query);
  if (text != nullptr) {
    DBResultSet* result = ExecuteQuery(handle, text);
    if (result != nullptr) {
      PrintResultSet(result);
      FreeResultSet(result);
    } else {
      LogError("Stored query %d failed\n", queryId);
    }
    free(text);
  }
  FreeSelectQuery(query);
}

// Runs every stored query listed in QueryDetails over the connection of that table. False when
// the list cannot be read.
bool RunEveryStoredQuery() {
  const char* connectionName = GetConnectionNameForTable(kStoredQueryListTable);
  ConnectionHandle* handle = GetDBConnection(connectionName);
  DBResultSet* list = handle != nullptr ? ExecuteQuery(handle, kStoredQueryListQuery) : nullptr;
  if (list == nullptr) {
    if (handle != nullptr) ReleaseDBConnection(connectionName);
    LogError("Query failed\n");
    return false;
  }
  for (int32_t queryId : ReadIdentifierColumn(list)) RunStoredQuery(queryId, handle);
  FreeResultSet(list);
  ReleaseDBConnection(connectionName);
  return true;
}

// The steps of InitTessel after the log is open; false at the first step that stops start-up.
bool StartAfterLog() {
  if (!BringUpPoolProvidersAndDialects()) return false;
  if (!InitSeqGenTable()) {
    LogError("InitSeqGenTable failed.\n");
    return false;
  }
  if (!LoadAllDataDictFiles()) {
    LogError("LoadAllDataDictFiles failed.\n");
    return false;
  }
  if (!LoadDataSourceMapEntryFromFile(kDataSourceMapPath)) {
    LogError("LoadDataSourceMapEntryFromFile failed.\n");
    return false;
  }
  if (LoadConnParamsEntryFromFile(kConnParamsPath) != KT_STATUS_SUCCESS) {
    LogError("LoadConnParamsEntryFromFile failed.\n");
    return false;
  }
  if (gv_dataSourceVector.first == nullptr) {
    LogError("No entires in data source vector. InitTessel failed.\n");
    return false;
  }
  ChooseDialectOfFirstDataSource();
  if (!EstablishDBConnections()) {
    LogError("EstablishDBConnections failed.\n");
    return false;
  }
  // Only a database that received every table now is new and gets the default data. Tables
  // that exist already are normal; tables neither made nor found leave no store to start.
  int32_t missingTables = 0;
  const bool databaseIsNew = CreateAllTablesCountingMissing(&missingTables);
  if (missingTables > 0) {
    LogError("CreateAllTables failed: %d tables are neither in the database nor created.\n",
             missingTables);
    return false;
  }
  if (!SequenceGenerator()) {
    LogError("SequenceGenerator failed.\n");
    return false;
  }
  if (!LoadAllTables()) {
    LogError(
        "Error in loading tables from loadtablelist.txt.  Please check if there are any entries "
        "in your loadtablelist.txt or load the required tables manually.\n");
  }
  if (databaseIsNew && !SaveDefaultData()) {
    LogError("Cannot save default data.\n");
    return false;
  }
  return true;
}

}  // namespace

bool InitTessel(const char* root) {
  LogTrace("@@ Inside InitTessel @@\n");
  if (gv_storeState != StoreState::kStopped) {
    LogError("InitTessel refused: the store is %s; call DeInitTessel first.\n",
             gv_storeState == StoreState::kStarted ? "started already" : "half started");
    return false;
  }
  gv_storeState = StoreState::kUnfinished;
  SetTesselRoot(root);
  if (!SetLogDefaults() || !OpenLogFileForAppend()) return false;
  if (!StartAfterLog()) return false;
  LogDebug(
      "\nWelcome to Tessel.  You have successfully initialised the appropriate parameters, "
      "loaded the mentioned files/tables and established connection with the DB.\n");
  gv_storeState = StoreState::kStarted;
  return true;
}

void DeInitTessel() {
  LogTrace("Inside DeInitTessel.\n");
  // A stopped store holds nothing; the log then is the host's (or nobody's) to close.
  if (gv_storeState == StoreState::kStopped) return;
  ReleaseAllButLog();
  CloseLogFile();
  FreeLogSettings();
  gv_storeState = StoreState::kStopped;
}

bool IsTesselStarted() { return gv_storeState == StoreState::kStarted; }

bool ExecuteAllStoredQueries() {
  if (gv_storeState != StoreState::kStopped) {
    LogError("ExecuteAllStoredQueries refused: the store is not stopped; call DeInitTessel "
             "first.\n");
    return false;
  }
  // The results of the bring-up are not tested: a failing step shows in the steps after it.
  SetLogDefaults();
  OpenNewLogFile();
  if (!BringUpPoolProvidersAndDialects()) {
    ReleaseAllButLog();
    return false;
  }
  LoadAllDataDictFiles();
  PrintAllTableDefns();
  LoadDataSourceMapEntryFromFile(kDataSourceMapPath);
  LoadConnParamsEntryFromFile(kConnParamsPath);
  ChooseDialectOfFirstDataSource();
  EstablishDBConnections();
  const bool listed = RunEveryStoredQuery();
  // The store stays stopped: nothing of this run outlives it but the log.
  ReleaseAllButLog();
  return listed;
}

bool GenerateStoredQuery(int32_t queryId) {
  if (InitializeMemPool() != 1) {
    LogError("InitializeMemPool failed.\n");
    return false;
  }
  SelectQuery* query = BuildStoredSelectQuery(queryId);
  char* text = query != nullptr ? GenerateSelectQuery(query) : nullptr;
  const bool generated = text != nullptr;
  free(text);
  if (query != nullptr) FreeSelectQuery(query);
  DeInitializeMemPool();
  return generated;
}
