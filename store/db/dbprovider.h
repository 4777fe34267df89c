// Database providers, SQL generators and pooled connections.
//
// Owns the registry of known DBProvider tables and the two provider slots, the registry of
// SQLGenerator tables (one per SQL dialect), and the connection pool: one entry per connection
// name with the ConnectionHandles opened for it, each free, shared (a lone connection) or owned by
// the thread that took it. Taking and giving back a connection are atomic under the pool's lock.
// A connection replaced for its age is closed through its provider at once, unless other threads
// still hold it (a shared one): then it is closed when the last of them gives it back.
// Also holds the execute and transaction operations that dispatch to a handle's provider, the
// choice of dialect for a table, and the creation of databases and tables.
#pragma once

#include <cstdint>

#include "common/vector.h"
#include "store/db/connparams.h"
#include "store/db/dbresultset.h"
#include "store/db/selectquery.h"

#include "store/records/tablerecords.h"

// Hands out the next piece of a blob through *data and *length; answers 2 when there is nothing
// more to send (no piece then), any other value after filling in a piece.
typedef int (*BlobProducer)(const void** data, uint32_t* length, void* context);
// Receives each piece of a blob value, then once more no data and length 0 after its last piece.
typedef void (*BlobConsumer)(const void* data, uint32_t length, void* context);

struct ConnectionHandle {
  void* driverConnection;   // the provider's own connection object
  char* connectionName;
  int32_t providerSlot;     // index of the provider slot that opened it
  int32_t owner;            // -1 free, 1 shared by all threads, else the owning thread's id
  uint8_t inTransaction;
  uint32_t openedAt;        // seconds since 1970-01-01 UTC
};

enum : int32_t { CONNECTION_FREE = -1, CONNECTION_SHARED = 1 };

struct DBProvider {
  const char* name;
  ConnectionHandle* (*connect)(ConnParamsEntry* entry);
  int (*executeUpdate)(ConnectionHandle* handle, const char* sql);
  DBResultSet* (*executeQuery)(ConnectionHandle* handle, const char* sql);
  bool (*close)(ConnectionHandle* handle);
  int (*beginTransaction)(ConnectionHandle* handle);
  int (*commitTransaction)(ConnectionHandle* handle);
  int (*rollbackTransaction)(ConnectionHandle* handle);
  int (*executeUpdateBlob)(ConnectionHandle* handle, const char* sql, BlobProducer producer,
                           void* context);
  DBResultSet* (*executeQueryBlob)(ConnectionHandle* handle, const char* sql,
                                   BlobConsumer consumer, void* context);
};

// Every text result is a new heap string that the caller frees; a missing operation writes none.
struct SQLGenerator {
  const char* name;
  char* (*generateSelect)(SelectQuery* query);
  char* (*generateUpdate)(const char* tableName, RowObject* row);
  char* (*generateInsert)(const char* tableName, RowObject* row);
  char* (*generateDelete)(const char* tableName, RowObject* row);
  char* (*generateCreate)(const char* tableName);
  RowObject* (*convertResultSet)(DBResultSet* resultSet, const char* tableName);
};

struct ConnectionPoolEntry {
  char* connectionName;
  Vector handles;           // of ConnectionHandle, in the order they were opened
};

enum : int { DB_PROVIDER_SLOT_COUNT = 2 };
// A connection handed out this many seconds or more after it was opened is replaced.
enum : uint32_t { DB_CONNECTION_MAX_AGE = 27901 };

// Provider registry.
bool InitDBProvider();
bool AddDBProvider(const DBProvider* provider);
const DBProvider* FindKnownProvider(const char* name);
int LoadDBProvider(const char* providerName);
bool UnloadDBProvider(const char* providerName);
bool LoadDefaultDBProvider();
// The provider in a slot, or none.
const DBProvider* GetLoadedDBProvider(int32_t slot);

// Generator registry.
void InitSQLGenerators();
void DeInitSQLGenerators();
bool AddSQLGenerator(const SQLGenerator* generator);
const SQLGenerator* GetSQLGenerator(const char* dialectName);

// Connections and the pool.
ConnectionHandle* OpenDBConnection(ConnParamsEntry* entry);
bool CloseDBConnection(ConnectionHandle* handle);
bool EstablishDBConnections();
// Opens count connections per data source, 5 when count is 0; a negative count opens none and
// fails.
bool CreateConnectionPool(int32_t count);
ConnectionHandle* GetDBConnection(const char* connectionName);
bool ReleaseDBConnection(const char* connectionName);
void CloseAllDBConnections();
// The pool's entries (ConnectionPoolEntry), for inspection.
Vector* GetConnectionPool();

// Statements through a handle's provider.
int ExecuteUpdate(ConnectionHandle* handle, const char* sql);
int ExecuteUpdateBlob(ConnectionHandle* handle, const char* sql, BlobProducer producer,
                      void* context);
DBResultSet* ExecuteQuery(ConnectionHandle* handle, const char* sql);
DBResultSet* ExecuteQueryBlob(ConnectionHandle* handle, const char* sql, BlobConsumer consumer,
                              void* context);
int BeginTransaction(ConnectionHandle* handle);
int CommitTransaction(ConnectionHandle* handle);
int RollbackTransaction(ConnectionHandle* handle);

// SQL text in the dialect chosen for the table (the data source map's, or the global one).
char* GenerateSelectQuery(SelectQuery* query);
char* GenerateUpdateQuery(const char* tableName, RowObject* row);
char* GenerateInsertQuery(const char* tableName, RowObject* row);
char* GenerateDeleteQuery(const char* tableName, RowObject* row);
char* GenerateCreateTableQuery(const char* tableName);
RowObject* ConvertResultSetToRowObject(DBResultSet* resultSet, const char* dialectName,
                                       const char* tableName);

bool CreateAllTables();
bool CreateTableInDB(const char* tableName, const char* connectionName);
// Creates a database; the name must be a plain identifier (letters, digits, underscores).
bool CreateDB(const char* databaseName);

const char* GetConnectionNameForTable(const char* tableName);
const char* GetProviderNameForConnection(const char* connectionName);
const char* GetDialectNameForConnection(const char* connectionName);

// The clock that stamps and ages pooled connections (seconds since 1970); none restores the
// system clock. For tests.
void SetDBConnectionClock(uint32_t (*clock)());
// Empties the provider slots and both registries so that InitDBProvider can run again. For tests;
// the pool must be closed first.
void ResetDBProviderRegistry();
