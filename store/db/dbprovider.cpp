// Database providers, SQL generators and pooled connections.
#include "store/db/dbprovider.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "agent/logging/logwriter.h"
#include "common/locklist.h"
#include "common/stringutils.h"
#include "platform/sync.h"
#include "store/db/odbcdriver.h"
#include "store/db/sqlgenerators.h"
#include "store/values/datetimevalues.h"
#include "store/dictionary/dictionarymodel.h"

namespace {

// Providers registered by AddDBProvider. InitDBProvider adds the ODBC provider here, and
// LoadDBProvider can move only names listed here into a slot.
Vector gv_knownProviders = {nullptr, 0, nullptr, nullptr};
// Generators registered by AddSQLGenerator, searched by dialect name without regard to case;
// InitSQLGenerators fills it with four dialects.
Vector gv_sqlGenerators = {nullptr, 0, nullptr, nullptr};
// One ConnectionPoolEntry per data source, in the order of gv_dataSourceVector, each holding its
// open ConnectionHandle records.
Vector gv_connectionPool = {nullptr, 0, nullptr, nullptr};
// Each handle stores the index of the slot whose provider opened it. Every later call looks the
// provider up through that index, so emptying a slot leaves its open handles without a provider.
const DBProvider* gv_providerSlots[DB_PROVIDER_SLOT_COUNT] = {nullptr, nullptr};
// Guards every read and write of gv_providerSlots; ProviderInSlot takes it once per read, so a
// scan over the slots locks once per slot.
std::mutex gv_slotMutex;

// Guards every search-and-mark over the pool, so two threads never take the same free handle.
std::mutex gv_poolMutex;

// The threads that took a shared (lone) connection and have not given it back yet, by handle.
// A shared connection carries owner mark 1 whoever holds it, so the mark cannot tell whether a
// replaced one is still in use by another thread; this list can. Pool lock.
std::map<const ConnectionHandle*, std::vector<int32_t>> gv_sharedHolders;

// A replaced shared connection that other threads still hold: it has left its entry's list and
// is closed when its last holder gives it back (or with the pool). Pool lock.
struct RetiredConnection {
  // The pool entry the connection was taken from; ReleaseDBConnection matches retired connections
  // to the entry it releases by this pointer.
  const ConnectionPoolEntry* entry;
  ConnectionHandle* handle;
};
// Emptied by ReleaseRetiredConnections as holders give their connections back, and by
// CloseAllDBConnections.
std::vector<RetiredConnection> gv_retiredConnections;

// Source of the time that connection ages are measured in, set by SetDBConnectionClock; while null
// the system time in seconds is used.
uint32_t (*gv_connectionClock)() = nullptr;

uint32_t ConnectionClockNow() {
  return gv_connectionClock != nullptr ? gv_connectionClock() : GetCurrentTimeInSeconds();
}

// An index outside the array answers null without taking the lock, so a handle whose providerSlot
// is -1 simply has no provider.
const DBProvider* ProviderInSlot(int32_t slot) {
  if (slot < 0 || slot >= DB_PROVIDER_SLOT_COUNT) return nullptr;
  std::lock_guard<std::mutex> lock(gv_slotMutex);
  return gv_providerSlots[slot];
}

// Resolves the provider at each call rather than keeping a pointer in the handle, so a slot
// emptied by UnloadDBProvider leaves its handles unroutable.
const DBProvider* ProviderOf(const ConnectionHandle* handle) {
  return handle != nullptr ? ProviderInSlot(handle->providerSlot) : nullptr;
}

// Frees only the record and its copied name; the provider's own connection state is released by
// provider->close in CloseDBConnection.
void FreeHandleRecord(ConnectionHandle* handle) {
  free(handle->connectionName);
  free(handle);
}

ConnectionPoolEntry* CreatePoolEntry() {
  ConnectionPoolEntry* entry =
      static_cast<ConnectionPoolEntry*>(calloc(1, sizeof(ConnectionPoolEntry)));
  if (entry == nullptr) return nullptr;
  InitVector(&entry->handles, nullptr);
  return entry;
}

// Frees the entry itself, its handle list and its name; callers must not touch the entry
// afterwards.
void ClosePoolEntry(ConnectionPoolEntry* entry) {
  for (VectorNode* node = entry->handles.first; node != nullptr; node = node->next) {
    ConnectionHandle* handle = static_cast<ConnectionHandle*>(node->element);
    // CloseDBConnection frees the record only when it finds a provider, so the record is freed
    // here in the other case, and never twice.
    if (!CloseDBConnection(handle)) FreeHandleRecord(handle);
  }
  FreeVector(&entry->handles);
  free(entry->connectionName);
  free(entry);
}

// Names the entry after the data source and appends it to the pool; false without memory.
bool AddPoolEntry(ConnectionPoolEntry* entry, const ConnParamsEntry* source) {
  // On any failure the entry is closed with all its connections, so the caller must not use or
  // free it again.
  if ((source->connectionName != nullptr &&
       AllocateAndSetString(&entry->connectionName, source->connectionName) != 1) ||
      AddElementData(&gv_connectionPool, entry) != 1) {
    ClosePoolEntry(entry);
    LogError("Unable to allocate memory for connection pool\n");
    return false;
  }
  return true;
}

// Pool lookups; the pool lock is held by the caller.
ConnectionPoolEntry* FindPoolEntry(const char* connectionName) {
  for (VectorNode* node = gv_connectionPool.first; node != nullptr; node = node->next) {
    ConnectionPoolEntry* entry = static_cast<ConnectionPoolEntry*>(node->element);
    // Exact, case-sensitive match; entries without a name are never found by name.
    if (entry->connectionName != nullptr && strcmp(entry->connectionName, connectionName) == 0) {
      return entry;
    }
  }
  return nullptr;
}

// Returns the first handle carrying this owner mark. The mark is a thread id, CONNECTION_SHARED or
// CONNECTION_FREE.
VectorNode* FindHandleWithOwner(ConnectionPoolEntry* entry, int32_t owner) {
  for (VectorNode* node = entry->handles.first; node != nullptr; node = node->next) {
    if (static_cast<ConnectionHandle*>(node->element)->owner == owner) return node;
  }
  return nullptr;
}

void AddHolder(const ConnectionHandle* handle, int32_t thread) {
  // A thread that takes the same shared handle twice is listed once, so one release ends its hold.
  std::vector<int32_t>& holders = gv_sharedHolders[handle];
  if (std::find(holders.begin(), holders.end(), thread) == holders.end()) {
    holders.push_back(thread);
  }
}

// True when thread held the handle.
bool RemoveHolder(const ConnectionHandle* handle, int32_t thread) {
  auto found = gv_sharedHolders.find(handle);
  if (found == gv_sharedHolders.end()) return false;
  std::vector<int32_t>& holders = found->second;
  auto at = std::find(holders.begin(), holders.end(), thread);
  if (at == holders.end()) return false;
  holders.erase(at);
  // A handle with no holders has no map key at all, which is what HasHolders tests.
  if (holders.empty()) gv_sharedHolders.erase(found);
  return true;
}

bool HasHolders(const ConnectionHandle* handle) {
  return gv_sharedHolders.find(handle) != gv_sharedHolders.end();
}

// Closes a connection that has left the pool, through its provider when it still has one.
void CloseDroppedConnection(ConnectionHandle* handle) {
  // Drops the holder list first, so a later handle allocated at the same address starts with no
  // holders.
  gv_sharedHolders.erase(handle);
  if (!CloseDBConnection(handle)) FreeHandleRecord(handle);
}

// Puts a freshly opened connection in place of the stale one in node; the pool lock is held.
ConnectionHandle* ReplaceConnection(ConnectionPoolEntry* entry, VectorNode* node, int32_t mark,
                                    int32_t previousOwner, int32_t thread) {
  // The stale connection's own name finds its data source again, so the reopened connection uses
  // the same parameters.
  ConnectionHandle* stale = static_cast<ConnectionHandle*>(node->element);
  ConnParamsEntry* source = FindDataSource(stale->connectionName);
  if (source == nullptr) {
    // GetDBConnection already gave the handle the caller's mark; putting the old mark back leaves
    // the pool as it was before the call.
    stale->owner = previousOwner;
    LogError("Cannot return connection handle. Error in fetching connection parameters.\n");
    return nullptr;
  }
  // From here the stale connection is out of the entry. If the reopen below fails, the entry holds
  // one handle fewer, and an entry left with a single handle is then treated as shared.
  DeleteElement(&entry->handles, node);
  // The calling thread moves on to the new connection. A connection owned by one thread, or a
  // free one, is in use by no other thread; a shared one may still be in another thread's
  // hands, and is then closed when the last of them gives it back.
  RemoveHolder(stale, thread);
  if (HasHolders(stale)) {
    gv_retiredConnections.push_back({entry, stale});
  } else {
    CloseDroppedConnection(stale);
  }
  // Opened under the pool lock, so other threads wait on gv_poolMutex while the provider connects.
  ConnectionHandle* fresh = OpenDBConnection(source);
  if (fresh == nullptr) {
    LogError("Cannot return connection handle. Error in opening connection while "
             "re-establishing connection hanlde.\n");
    return nullptr;
  }
  if (AddElementData(&entry->handles, fresh) != 1) {
    CloseDBConnection(fresh);
    LogError("Unable to allocate memory for connection pool\n");
    return nullptr;
  }
  // OpenDBConnection marks a new handle free, so the caller's mark is set only once the handle is
  // in the list.
  fresh->owner = mark;
  if (mark == CONNECTION_SHARED) AddHolder(fresh, thread);
  LogDebug(" %s : Connection Established\n", fresh->connectionName);
  return fresh;
}

// Gives back every replaced connection of entry that thread still holds, closing those that
// nobody holds any more; true when thread held one.
bool ReleaseRetiredConnections(const ConnectionPoolEntry* entry, int32_t thread) {
  // Walks with erase-returned iterators so entries can be removed mid-loop. A retired connection
  // whose last holder is this thread is closed here, and its element removed.
  bool released = false;
  for (auto at = gv_retiredConnections.begin(); at != gv_retiredConnections.end();) {
    if (at->entry == entry && RemoveHolder(at->handle, thread)) {
      released = true;
      if (!HasHolders(at->handle)) {
        CloseDroppedConnection(at->handle);
        at = gv_retiredConnections.erase(at);
        continue;
      }
    }
    ++at;
  }
  return released;
}

// The generator for statements on a table: the data source map's dialect or the global one.
const SQLGenerator* GeneratorForTable(const char* tableName) {
  // With the map flag set, a table the map does not name, or a connection without parameters,
  // gives no generator; no fallback to the global dialect is tried.
  if (GetDSNMapValid() == 1) {
    const char* connectionName = GetConnectionNameForTable(tableName);
    if (connectionName == nullptr) return nullptr;
    const char* dialectName = GetDialectNameForConnection(connectionName);
    if (dialectName == nullptr) return nullptr;
    return GetSQLGenerator(dialectName);
  }
  // Without the map every table uses the one dialect chosen by the global dialect index.
  return GetSQLGenerator(GetDialectNameAt(GetDialectIndex()));
}

const char* LoggedText(const char* text) { return text != nullptr ? text : "(null)"; }

// Shape of the update, insert and delete writers in SQLGenerator, so one helper can call any of
// them through a pointer to member.
typedef char* (*RowStatementWriter)(const char*, RowObject*);

char* GenerateRowStatement(const char* tableName, RowObject* row,
                           RowStatementWriter SQLGenerator::*slot, const char* kind) {
  const SQLGenerator* generator = GeneratorForTable(tableName);
  char* text = nullptr;
  // A missing generator or writer gives null, and the log then shows "(null)".
  if (generator != nullptr && generator->*slot != nullptr) {
    text = (generator->*slot)(tableName, row);
  }
  LogDebug("Generated %s Query: %s\n", kind, LoggedText(text));
  return text;
}

// Only a letter or underscore followed by letters, digits or underscores passes. For example,
// "db_1" passes, while "1db", "my-db" and "a b" fail. The name is pasted into statement text
// unquoted.
bool IsPlainIdentifier(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  if (!isalpha(static_cast<unsigned char>(name[0])) && name[0] != '_') return false;
  for (const char* c = name; *c != '\0'; ++c) {
    if (!isalnum(static_cast<unsigned char>(*c)) && *c != '_') return false;
  }
  return true;
}

}  // namespace

// ---- Provider registry ----

bool InitDBProvider() {
  // A provider already in slot 0 counts as already initialized, so a second call changes nothing
  // and returns false.
  if (ProviderInSlot(0) != nullptr) {
    LogError("InitDBProvider Failed as already initialized\n");
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(gv_slotMutex);
    for (const DBProvider*& slot : gv_providerSlots) slot = nullptr;
  }
  // The ODBC provider must be known before LoadDBProvider can place it. It takes slot 0.
  AddDBProvider(&gv_odbcProvider);
  LoadDBProvider("ODBC");
  // SQLITE takes a slot only when a provider of that name was registered earlier. Otherwise
  // LoadDBProvider returns 0 and the slots stay as they were.
  LoadDBProvider("SQLITE");
  InitVector(&gv_dataSourceVector, nullptr);
  InitVector(&gv_connectionPool, nullptr);
  return true;
}

bool AddDBProvider(const DBProvider* provider) {
  if (provider == nullptr) return false;
  // Registration does not check names, so two providers with one name can both be listed; lookups
  // return the earlier.
  return AddElementData(&gv_knownProviders, const_cast<DBProvider*>(provider)) == 1;
}

const DBProvider* FindKnownProvider(const char* name) {
  if (name == nullptr) return nullptr;
  LockListGuard lock(&gv_knownProviders);
  for (VectorNode* node = gv_knownProviders.first; node != nullptr; node = node->next) {
    const DBProvider* provider = static_cast<const DBProvider*>(node->element);
    if (provider->name != nullptr && strcmp(provider->name, name) == 0) return provider;
  }
  return nullptr;
}

// Fills the first empty slot. The result is 1 only when the name is known and a slot was free;
// with every slot taken, nothing is loaded. Loading one name twice gives it two slots.
int LoadDBProvider(const char* providerName) {
  const DBProvider* provider = FindKnownProvider(providerName);
  std::lock_guard<std::mutex> lock(gv_slotMutex);
  for (const DBProvider*& slot : gv_providerSlots) {
    if (slot == nullptr) {
      slot = provider;
      return provider != nullptr ? 1 : 0;
    }
  }
  return 0;
}

// Slots are filled from the front, so the search stops at the first empty slot. Only the first
// slot with the name is emptied.
bool UnloadDBProvider(const char* providerName) {
  if (providerName == nullptr) return false;
  std::lock_guard<std::mutex> lock(gv_slotMutex);
  for (const DBProvider*& slot : gv_providerSlots) {
    if (slot == nullptr) return false;
    if (slot->name != nullptr && strcmp(slot->name, providerName) == 0) {
      slot = nullptr;
      return true;
    }
  }
  return false;
}

bool LoadDefaultDBProvider() {
  // Needs the data sources loaded first; the first entry of connparams.txt decides.
  if (gv_dataSourceVector.first == nullptr) {
    LogError("Cannot Load DB provider.\n");
    return false;
  }
  const ConnParamsEntry* first =
      static_cast<const ConnParamsEntry*>(gv_dataSourceVector.first->element);
  if (LoadDBProvider(first->dialectName) != 1) {
    LogError("Cannot Load %s provider.\n", LoggedText(first->dialectName));
    return false;
  }
  return true;
}

const DBProvider* GetLoadedDBProvider(int32_t slot) { return ProviderInSlot(slot); }

// Empties the slots and forgets both registries. The statically allocated providers and generators
// themselves are not freed.
void ResetDBProviderRegistry() {
  {
    std::lock_guard<std::mutex> lock(gv_slotMutex);
    for (const DBProvider*& slot : gv_providerSlots) slot = nullptr;
  }
  FreeVector(&gv_knownProviders);
  FreeVector(&gv_sqlGenerators);
}

// ---- Generator registry ----

void InitSQLGenerators() {
  AddSQLGenerator(&gv_pgsqlGenerator);
  AddSQLGenerator(&gv_mysqlGenerator);
  AddSQLGenerator(&gv_sqliteGenerator);
  AddSQLGenerator(&gv_firebirdGenerator);
}

// Forgets the registered generators; they are statically allocated and stay valid.
void DeInitSQLGenerators() { FreeVector(&gv_sqlGenerators); }

bool AddSQLGenerator(const SQLGenerator* generator) {
  if (generator == nullptr) return false;
  return AddElementData(&gv_sqlGenerators, const_cast<SQLGenerator*>(generator)) == 1;
}

const SQLGenerator* GetSQLGenerator(const char* dialectName) {
  if (dialectName == nullptr) return nullptr;
  LockListGuard lock(&gv_sqlGenerators);
  for (VectorNode* node = gv_sqlGenerators.first; node != nullptr; node = node->next) {
    const SQLGenerator* generator = static_cast<const SQLGenerator*>(node->element);
    // Dialect names match without regard to case, while provider and connection names use exact
    // strcmp.
    if (generator->name != nullptr && StringCompareNoCase(generator->name, dialectName) == 0) {
      return generator;
    }
  }
  return nullptr;
}

// ---- Connections ----

ConnectionHandle* OpenDBConnection(ConnParamsEntry* entry) {
  LogTrace("## Inside OpenDBConnection ##\n");
  // Which provider opens the connection is chosen by the entry's providerName, not its
  // dialectName.
  if (entry == nullptr || entry->providerName == nullptr) return nullptr;
  int32_t slot = -1;
  const DBProvider* provider = nullptr;
  for (int32_t i = 0; i < DB_PROVIDER_SLOT_COUNT; ++i) {
    const DBProvider* candidate = ProviderInSlot(i);
    // Slots are filled from the front, so the first empty slot ends the search.
    if (candidate == nullptr) break;
    if (candidate->name != nullptr && strcmp(candidate->name, entry->providerName) == 0) {
      slot = i;
      provider = candidate;
      break;
    }
  }
  if (provider == nullptr || provider->connect == nullptr) return nullptr;
  ConnectionHandle* handle = provider->connect(entry);
  if (handle == nullptr) return nullptr;
  // Records the slot so later statements and closing reach the provider that opened the handle.
  handle->providerSlot = slot;
  // A new handle starts free and outside any transaction. Its open time is what GetDBConnection
  // compares with DB_CONNECTION_MAX_AGE.
  handle->owner = CONNECTION_FREE;
  handle->inTransaction = 0;
  handle->openedAt = ConnectionClockNow();
  return handle;
}

bool CloseDBConnection(ConnectionHandle* handle) {
  const DBProvider* provider = ProviderOf(handle);
  // Without a provider nothing is freed and false is returned, leaving the record to the caller.
  if (provider == nullptr) return false;
  if (provider->close != nullptr) provider->close(handle);
  FreeHandleRecord(handle);
  return true;
}

bool EstablishDBConnections() {
  std::lock_guard<std::mutex> lock(gv_poolMutex);
  // Opens exactly one connection per data source. Since an entry with one handle is shared, every
  // thread then uses that one connection.
  if (gv_dataSourceVector.count == 0) return false;
  for (VectorNode* node = gv_dataSourceVector.first; node != nullptr; node = node->next) {
    ConnParamsEntry* source = static_cast<ConnParamsEntry*>(node->element);
    ConnectionPoolEntry* entry = CreatePoolEntry();
    if (entry == nullptr) {
      LogError("Unable to allocate memory for connection pool\n");
      // Stops at the first failure; entries added for earlier data sources stay in the pool.
      return false;
    }
    ConnectionHandle* handle = OpenDBConnection(source);
    if (handle == nullptr) {
      // The entry has no handles or name yet, so freeing the record alone releases it.
      free(entry);
      LogError("Cannot establish connection.\n");
      return false;
    }
    if (AddElementData(&entry->handles, handle) != 1) {
      CloseDBConnection(handle);
      free(entry);
      LogError("Unable to allocate memory for connection pool\n");
      return false;
    }
    LogDebug(" %s : Connection Established\n", LoggedText(handle->connectionName));
    if (!AddPoolEntry(entry, source)) return false;
  }
  return true;
}

bool CreateConnectionPool(int32_t count) {
  std::lock_guard<std::mutex> lock(gv_poolMutex);
  if (gv_dataSourceVector.count == 0) {
    LogError("There is no entry in data source vector\n");
    return false;
  }
  if (count < 0) {
    LogError("Cannot create a connection pool of %d connections\n", static_cast<int>(count));
    return false;
  }
  // A count of 0 means five connections per data source.
  if (count == 0) count = 5;
  for (VectorNode* node = gv_dataSourceVector.first; node != nullptr; node = node->next) {
    ConnParamsEntry* source = static_cast<ConnParamsEntry*>(node->element);
    ConnectionPoolEntry* entry = CreatePoolEntry();
    if (entry == nullptr) {
      LogError("Unable to allocate memory for connection pool\n");
      return false;
    }
    for (int32_t i = 0; i < count; ++i) {
      ConnectionHandle* handle = OpenDBConnection(source);
      // A connection that fails to open is skipped, so an entry can hold fewer handles than asked,
      // even none. With exactly one it is treated as shared.
      if (handle == nullptr) continue;
      if (AddElementData(&entry->handles, handle) != 1) {
        CloseDBConnection(handle);
        continue;
      }
      LogDebug(" %d : %s : Connection Established\n", i, LoggedText(handle->connectionName));
    }
    if (!AddPoolEntry(entry, source)) return false;
  }
  return true;
}

ConnectionHandle* GetDBConnection(const char* connectionName) {
  std::lock_guard<std::mutex> lock(gv_poolMutex);
  // An empty pool, an unknown name, or a null name while the pool holds more than one entry all
  // give null.
  if (gv_connectionPool.count == 0) return nullptr;
  const uint32_t now = ConnectionClockNow();
  const int32_t thread = static_cast<int32_t>(PlGetCurrentThreadId());
  int32_t mark = thread;
  ConnectionPoolEntry* entry = nullptr;
  if (connectionName != nullptr) {
    entry = FindPoolEntry(connectionName);
  } else if (gv_connectionPool.count == 1) {
    entry = static_cast<ConnectionPoolEntry*>(gv_connectionPool.first->element);
  }
  if (entry == nullptr) return nullptr;
  // With several handles each thread gets its own, marked with its id. A lone handle is marked
  // shared and handed to every thread that asks.
  if (entry->handles.count == 1) mark = CONNECTION_SHARED;

  // Taking the handle this mark already owns first means a thread that asks twice gets the same
  // connection back. For a lone connection, every thread gets the shared one.
  VectorNode* node = FindHandleWithOwner(entry, mark);
  int32_t previousOwner = mark;
  if (node == nullptr) {
    node = FindHandleWithOwner(entry, CONNECTION_FREE);
    if (node == nullptr) return nullptr;
    previousOwner = CONNECTION_FREE;
  }
  ConnectionHandle* handle = static_cast<ConnectionHandle*>(node->element);
  handle->owner = mark;
  // Unsigned subtraction keeps the age right across clock wrap-around. For example, openedAt
  // 4294967290 and now 5 give 11. With the age at or over the limit, a fresh connection replaces
  // the handle.
  if (static_cast<uint32_t>(now - handle->openedAt) < DB_CONNECTION_MAX_AGE) {
    // Only shared handles have holders; a thread-marked handle is tied to its owner by the mark
    // alone.
    if (mark == CONNECTION_SHARED) AddHolder(handle, thread);
    return handle;
  }
  // Can return null after the handle was already taken off the entry, when the data source reopens
  // badly or memory runs out.
  return ReplaceConnection(entry, node, mark, previousOwner, thread);
}

bool ReleaseDBConnection(const char* connectionName) {
  std::lock_guard<std::mutex> lock(gv_poolMutex);
  if (gv_connectionPool.count == 0) return false;
  // Unlike GetDBConnection, a null name releases from the first entry even when the pool holds
  // several.
  ConnectionPoolEntry* entry =
      connectionName != nullptr
          ? FindPoolEntry(connectionName)
          : static_cast<ConnectionPoolEntry*>(gv_connectionPool.first->element);
  if (entry == nullptr) return false;
  const int32_t thread = static_cast<int32_t>(PlGetCurrentThreadId());
  // The calling thread is done with this connection name: a replaced connection it still held
  // can now be closed, and it no longer holds any shared connection of the entry.
  const bool releasedRetired = ReleaseRetiredConnections(entry, thread);
  bool heldLive = false;
  for (VectorNode* node = entry->handles.first; node != nullptr; node = node->next) {
    if (RemoveHolder(static_cast<ConnectionHandle*>(node->element), thread)) heldLive = true;
  }
  // A thread whose connection was the replaced one leaves the new one's mark to its holders.
  if (releasedRetired && !heldLive) return true;
  // The mark is worked out again from the current handle count, so it matches the one
  // GetDBConnection gave while the count is unchanged.
  const int32_t mark = entry->handles.count == 1 ? CONNECTION_SHARED : thread;
  VectorNode* node = FindHandleWithOwner(entry, mark);
  // True only when a retired connection was given back; a thread that held nothing gets false.
  if (node == nullptr) return releasedRetired;
  // Freeing the shared mark leaves other holders' use unaffected. The next GetDBConnection finds
  // the handle free and marks it shared again.
  static_cast<ConnectionHandle*>(node->element)->owner = CONNECTION_FREE;
  return true;
}

// Closes every pooled and retired connection and drops all holder records. Handles returned
// earlier must not be used afterwards.
void CloseAllDBConnections() {
  std::lock_guard<std::mutex> lock(gv_poolMutex);
  for (VectorNode* node = gv_connectionPool.first; node != nullptr; node = node->next) {
    ClosePoolEntry(static_cast<ConnectionPoolEntry*>(node->element));
  }
  FreeVector(&gv_connectionPool);
  for (const RetiredConnection& retired : gv_retiredConnections) {
    CloseDroppedConnection(retired.handle);
  }
  gv_retiredConnections.clear();
  gv_sharedHolders.clear();
}

// Hands out the live pool list; reading it without gv_poolMutex races with the pool functions.
Vector* GetConnectionPool() { return &gv_connectionPool; }

void SetDBConnectionClock(uint32_t (*clock)()) { gv_connectionClock = clock; }

// ---- Statements ----

int ExecuteUpdate(ConnectionHandle* handle, const char* sql) {
  // Callers treat 1 as success. Every path that cannot reach a provider returns 0.
  if (handle == nullptr) {
    LogError("ConnectionHandle NULL in ExecuteUpdate for Query %s \n", LoggedText(sql));
    return 0;
  }
  if (sql == nullptr) {
    LogError(" No Query To be Updated \n");
    return 0;
  }
  const DBProvider* provider = ProviderOf(handle);
  if (provider == nullptr || provider->executeUpdate == nullptr) return 0;
  return provider->executeUpdate(handle, sql);
}

// producer and context are passed through unchanged for the provider to stream blob data.
int ExecuteUpdateBlob(ConnectionHandle* handle, const char* sql, BlobProducer producer,
                      void* context) {
  if (handle == nullptr) {
    LogError("ConnectionHandle NULL in ExecuteUpdateBlob for Query %s \n", LoggedText(sql));
    return 0;
  }
  if (sql == nullptr) {
    LogError(" No Query To be Updated \n");
    return 0;
  }
  const DBProvider* provider = ProviderOf(handle);
  if (provider == nullptr || provider->executeUpdateBlob == nullptr) return 0;
  return provider->executeUpdateBlob(handle, sql, producer, context);
}

// Null when the handle, the statement, the provider or its query function is missing; otherwise
// whatever the provider returns.
DBResultSet* ExecuteQuery(ConnectionHandle* handle, const char* sql) {
  if (handle == nullptr) {
    LogError("ConnectionHandle NULL in ExecuteQuery for Query %s \n", LoggedText(sql));
    return nullptr;
  }
  if (sql == nullptr) {
    LogError(" No Query To be Executed \n");
    return nullptr;
  }
  const DBProvider* provider = ProviderOf(handle);
  if (provider == nullptr || provider->executeQuery == nullptr) return nullptr;
  return provider->executeQuery(handle, sql);
}

// consumer and context are passed through unchanged for the provider to hand blob data back.
DBResultSet* ExecuteQueryBlob(ConnectionHandle* handle, const char* sql, BlobConsumer consumer,
                              void* context) {
  if (handle == nullptr) {
    LogError("ConnectionHandle NULL in ExecuteQueryBlob for Query %s \n", LoggedText(sql));
    return nullptr;
  }
  if (sql == nullptr) {
    LogError(" No Query To be Executed \n");
    return nullptr;
  }
  const DBProvider* provider = ProviderOf(handle);
  if (provider == nullptr || provider->executeQueryBlob == nullptr) return nullptr;
  return provider->executeQueryBlob(handle, sql, consumer, context);
}

int BeginTransaction(ConnectionHandle* handle) {
  const DBProvider* provider = ProviderOf(handle);
  if (provider == nullptr || provider->beginTransaction == nullptr) return 0;
  const int result = provider->beginTransaction(handle);
  // Only a result of 1 marks the handle as in a transaction, which commit and rollback require.
  if (result == 1) handle->inTransaction = 1;
  return result;
}

int CommitTransaction(ConnectionHandle* handle) {
  if (handle == nullptr || handle->inTransaction != 1) return 0;
  const DBProvider* provider = ProviderOf(handle);
  if (provider == nullptr || provider->commitTransaction == nullptr) return 0;
  const int result = provider->commitTransaction(handle);
  // The flag is cleared whatever the provider returned, so a failed commit cannot be retried or
  // rolled back through these functions.
  handle->inTransaction = 0;
  return result;
}

int RollbackTransaction(ConnectionHandle* handle) {
  if (handle == nullptr || handle->inTransaction != 1) return 0;
  const DBProvider* provider = ProviderOf(handle);
  if (provider == nullptr || provider->rollbackTransaction == nullptr) return 0;
  const int result = provider->rollbackTransaction(handle);
  // Cleared on any result, as in CommitTransaction.
  handle->inTransaction = 0;
  return result;
}

// ---- SQL generation ----

char* GenerateSelectQuery(SelectQuery* query) {
  if (query == nullptr) return nullptr;
  const SQLGenerator* generator = nullptr;
  // With the map, the first listed table chooses the dialect, else the base table of the first
  // join. For example, a query with no tables and a join on orders uses the dialect of orders'
  // connection.
  if (GetDSNMapValid() == 1) {
    const char* tableName = nullptr;
    if (query->tables.first != nullptr) {
      tableName = static_cast<QueryTable*>(query->tables.first->element)->tableName;
    } else if (query->joins.first != nullptr) {
      tableName = static_cast<QueryJoin*>(query->joins.first->element)->baseTableName;
    }
    if (tableName == nullptr) {
      LogError("No Tables selected in select query.\n");
      return nullptr;
    }
    generator = GeneratorForTable(tableName);
  } else {
    generator = GetSQLGenerator(GetDialectNameAt(GetDialectIndex()));
  }
  char* text = nullptr;
  if (generator != nullptr && generator->generateSelect != nullptr) {
    text = generator->generateSelect(query);
  }
  LogDebug("Generated Select Query: %s\n", LoggedText(text));
  return text;
}

// Thin wrapper: the update writer of the table's dialect builds the text, and the caller frees it.
char* GenerateUpdateQuery(const char* tableName, RowObject* row) {
  return GenerateRowStatement(tableName, row, &SQLGenerator::generateUpdate,
                              "Update");
}

// Thin wrapper for the insert writer; same generator choice and ownership as GenerateUpdateQuery.
char* GenerateInsertQuery(const char* tableName, RowObject* row) {
  return GenerateRowStatement(tableName, row, &SQLGenerator::generateInsert,
                              "Insert");
}

// Thin wrapper for the delete writer; same generator choice and ownership as GenerateUpdateQuery.
char* GenerateDeleteQuery(const char* tableName, RowObject* row) {
  return GenerateRowStatement(tableName, row, &SQLGenerator::generateDelete,
                              "Delete");
}

char* GenerateCreateTableQuery(const char* tableName) {
  const SQLGenerator* generator = GeneratorForTable(tableName);
  // With the map flag set, an unmapped table returns here, before the debug log line.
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
  // The dialect is given by the caller rather than taken from the table's connection.
  const SQLGenerator* generator = GetSQLGenerator(dialectName);
  if (generator == nullptr || generator->convertResultSet == nullptr) return nullptr;
  return generator->convertResultSet(resultSet, tableName);
}

// ---- Databases and tables ----

bool CreateAllTables() {
  // Tables are created in dictionary order. The first failure stops the loop, and tables created
  // before it stay.
  for (VectorNode* node = gv_tableDefnVect.first; node != nullptr; node = node->next) {
    const TableDefn* table = static_cast<const TableDefn*>(node->element);
    char* sql = GenerateCreateTableQuery(table->name);
    // A table that the map does not name has no connection name; without a name the pool's
    // only entry serves, which is where such a table goes while the map flag is clear.
    const char* connectionName = GetConnectionNameForTable(table->name);
    ConnectionHandle* handle = GetDBConnection(connectionName);
    const int result = ExecuteUpdate(handle, sql);
    // Only a connection that was taken is given back: a release without one could free the
    // mark of a connection another caller holds.
    if (handle != nullptr) ReleaseDBConnection(connectionName);
    free(sql);
    // A statement that could not be generated reaches ExecuteUpdate as null and gives 0, so it too
    // ends the loop.
    if (result != 1) return false;
  }
  return true;
}

bool CreateTableInDB(const char* tableName, const char* connectionName) {
  // With the map flag set, the connection's dialect is used; a connection without parameters gives
  // no generator and so no statement.
  const SQLGenerator* generator =
      GetDSNMapValid() == 1 ? GetSQLGenerator(GetDialectNameForConnection(connectionName))
                            : GetSQLGenerator(GetDialectNameAt(GetDialectIndex()));
  ConnectionHandle* handle = GetDBConnection(connectionName);
  char* sql = nullptr;
  if (generator != nullptr && generator->generateCreate != nullptr) {
    sql = generator->generateCreate(tableName);
  }
  const int result = ExecuteUpdate(handle, sql);
  // Released only when a connection was taken, as in CreateAllTables.
  if (handle != nullptr) ReleaseDBConnection(connectionName);
  free(sql);
  return result == 1;
}

bool CreateDB(const char* databaseName) {
  LogTrace("@@@ Inside CreateDB @@@\n");
  // The database name goes into the statement unquoted, so only plain identifiers are accepted.
  if (!IsPlainIdentifier(databaseName)) {
    LogError("Cannot create database %s.\n", LoggedText(databaseName));
    return false;
  }
  // A null name gets a connection only when the pool holds exactly one entry.
  ConnectionHandle* handle = GetDBConnection(nullptr);
  if (handle == nullptr) {
    LogError("Cannot create DB.  Connection not established.\n");
    return false;
  }
  const std::string sql = std::string("create database ") + databaseName;
  const int result = ExecuteUpdate(handle, sql.c_str());
  // The null name releases from the first pool entry, which is the one GetDBConnection used when
  // the pool holds one entry.
  ReleaseDBConnection(nullptr);
  if (result != 1) {
    LogError("Cannot create database %s.\n", databaseName);
    return false;
  }
  return true;
}

// ---- Lookups ----

const char* GetConnectionNameForTable(const char* tableName) {
  // Table names are matched without regard to case. A missing table is logged and gives null,
  // which GetDBConnection treats as the pool's only entry.
  const DataSourceMapEntry* entry = GetDataSourceMapEntry(tableName);
  if (entry == nullptr) {
    LogError("No DataSourceMap Entry for Table name %s \n", LoggedText(tableName));
    return nullptr;
  }
  return entry->connectionName;
}

const char* GetProviderNameForConnection(const char* connectionName) {
  // Exact, case-sensitive match on the connection name; null when no data source has that name.
  const ConnParamsEntry* entry = FindDataSource(connectionName);
  return entry != nullptr ? entry->providerName : nullptr;
}

const char* GetDialectNameForConnection(const char* connectionName) {
  // A missing data source is logged, and null is returned; callers then find no generator.
  const ConnParamsEntry* entry = FindDataSource(connectionName);
  if (entry == nullptr) {
    LogError("dbConnPtr is NULL for Connection Name %s \n", LoggedText(connectionName));
    return nullptr;
  }
  return entry->dialectName;
}
