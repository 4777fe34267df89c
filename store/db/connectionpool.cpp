// Pooled database connections; see connectionpool.h.
#include "store/db/connectionpool.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "agent/logging/logwriter.h"
#include "common/status.h"
#include "common/stringutils.h"
#include "platform/sync.h"
#include "store/db/connectionhealth.h"
#include "store/db/namedtables.h"
#include "store/db/providerregistry.h"
#include "store/values/datetimevalues.h"

namespace {

Vector gv_connectionPool = {nullptr, 0, nullptr, nullptr};

// Guards every search-and-mark over the pool, so two threads never take the same free handle,
// and everything below.
std::mutex gv_poolMutex;

// How many times each thread holds each handle it has taken and not given back yet. The owner
// mark of a shared (lone) connection cannot tell which threads use it, and no mark can tell how
// deep a thread's nested takes go; these counts can. Pool lock.
std::map<const ConnectionHandle*, std::map<int32_t, int>> gv_holds;

// A replaced connection that threads still hold: it has left its entry's list and is closed at
// the last give-back of its holders (or with the pool). Pool lock.
struct RetiredConnection {
  const ConnectionPoolEntry* entry;
  ConnectionHandle* handle;
};
std::vector<RetiredConnection> gv_retiredConnections;

uint32_t (*gv_connectionClock)() = nullptr;

uint32_t ConnectionClockNow() {
  return gv_connectionClock != nullptr ? gv_connectionClock() : GetCurrentTimeInSeconds();
}

bool IsAged(const ConnectionHandle* handle, uint32_t now) {
  return static_cast<uint32_t>(now - handle->openedAt) >= DB_CONNECTION_MAX_AGE;
}

const char* LoggedText(const char* text) { return text != nullptr ? text : "(null)"; }

void FreeHandleRecord(ConnectionHandle* handle) {
  free(handle->connectionName);
  free(handle);
}

// ---- Holds; the pool lock is held ----

void AddHold(const ConnectionHandle* handle, int32_t thread) { ++gv_holds[handle][thread]; }

int HoldsOf(const ConnectionHandle* handle, int32_t thread) {
  auto found = gv_holds.find(handle);
  if (found == gv_holds.end()) return 0;
  auto holder = found->second.find(thread);
  return holder != found->second.end() ? holder->second : 0;
}

// Removes one of thread's holds on handle; false when it held none.
bool DropHold(const ConnectionHandle* handle, int32_t thread) {
  auto found = gv_holds.find(handle);
  if (found == gv_holds.end()) return false;
  auto holder = found->second.find(thread);
  if (holder == found->second.end()) return false;
  if (--holder->second == 0) found->second.erase(holder);
  if (found->second.empty()) gv_holds.erase(found);
  return true;
}

bool HasHolds(const ConnectionHandle* handle) { return gv_holds.count(handle) != 0; }

// Closes a connection that has left the pool, through its provider when it still has one.
void CloseDroppedConnection(ConnectionHandle* handle) {
  gv_holds.erase(handle);
  if (!CloseDBConnection(handle)) FreeHandleRecord(handle);
}

// ---- Entries; the pool lock is held ----

ConnectionPoolEntry* CreatePoolEntry() {
  ConnectionPoolEntry* entry =
      static_cast<ConnectionPoolEntry*>(calloc(1, sizeof(ConnectionPoolEntry)));
  if (entry == nullptr) return nullptr;
  InitVector(&entry->handles, nullptr);
  return entry;
}

void ClosePoolEntry(ConnectionPoolEntry* entry) {
  for (VectorNode* node = entry->handles.first; node != nullptr; node = node->next) {
    ConnectionHandle* handle = static_cast<ConnectionHandle*>(node->element);
    if (!CloseDBConnection(handle)) FreeHandleRecord(handle);
  }
  FreeVector(&entry->handles);
  free(entry->connectionName);
  free(entry);
}

// Names the entry after the data source and appends it to the pool; false without memory.
bool AddPoolEntry(ConnectionPoolEntry* entry, const ConnParamsEntry* source) {
  if ((source->connectionName != nullptr &&
       AllocateAndSetString(&entry->connectionName, source->connectionName) !=
           KT_STATUS_SUCCESS) ||
      AddElementData(&gv_connectionPool, entry) != KT_STATUS_SUCCESS) {
    ClosePoolEntry(entry);
    LogError("Unable to allocate memory for connection pool\n");
    return false;
  }
  return true;
}

ConnectionPoolEntry* FindPoolEntry(const char* connectionName) {
  for (VectorNode* node = gv_connectionPool.first; node != nullptr; node = node->next) {
    ConnectionPoolEntry* entry = static_cast<ConnectionPoolEntry*>(node->element);
    if (NamesMatch(entry->connectionName, connectionName, NameComparison::kExact)) return entry;
  }
  return nullptr;
}

ConnectionPoolEntry* FirstPoolEntry() {
  return gv_connectionPool.first != nullptr
             ? static_cast<ConnectionPoolEntry*>(gv_connectionPool.first->element)
             : nullptr;
}

VectorNode* FindHandleWithOwner(ConnectionPoolEntry* entry, int32_t owner) {
  for (VectorNode* node = entry->handles.first; node != nullptr; node = node->next) {
    if (static_cast<ConnectionHandle*>(node->element)->owner == owner) return node;
  }
  return nullptr;
}

// The handle of entry, in the pool or already replaced, that thread holds; none when it holds
// none. Holding goes back to a take of this entry, so a thread holds at most one of its handles.
ConnectionHandle* HandleHeldBy(const ConnectionPoolEntry* entry, int32_t thread) {
  for (VectorNode* node = entry->handles.first; node != nullptr; node = node->next) {
    ConnectionHandle* handle = static_cast<ConnectionHandle*>(node->element);
    if (HoldsOf(handle, thread) > 0) return handle;
  }
  for (const RetiredConnection& retired : gv_retiredConnections) {
    if (retired.entry == entry && HoldsOf(retired.handle, thread) > 0) return retired.handle;
  }
  return nullptr;
}

// Closes handle if it is a replaced one that nobody holds any more.
void CloseRetiredIfUnheld(ConnectionHandle* handle) {
  if (HasHolds(handle)) return;
  for (auto at = gv_retiredConnections.begin(); at != gv_retiredConnections.end(); ++at) {
    if (at->handle == handle) {
      gv_retiredConnections.erase(at);
      CloseDroppedConnection(handle);
      return;
    }
  }
}

bool IsRetired(const ConnectionHandle* handle) {
  return std::any_of(gv_retiredConnections.begin(), gv_retiredConnections.end(),
                     [handle](const RetiredConnection& retired) {
                       return retired.handle == handle;
                     });
}

// Puts a freshly opened connection in place of the stale (old or broken) one in node, for a
// thread that does not hold the stale one; the pool lock is held. The fresh one is opened before
// the stale one leaves: when it cannot be opened (the server is down, most likely the reason the
// stale one broke), the stale one keeps its place, free, so that a later take tries again
// instead of finding an entry that has lost its connections for good.
ConnectionHandle* ReplaceConnection(ConnectionPoolEntry* entry, VectorNode* node, int32_t mark,
                                    int32_t previousOwner, int32_t thread) {
  ConnectionHandle* stale = static_cast<ConnectionHandle*>(node->element);
  ConnParamsEntry* source = FindDataSource(stale->connectionName);
  if (source == nullptr) {
    stale->owner = previousOwner;
    LogError("Cannot return connection handle. Error in fetching connection parameters.\n");
    return nullptr;
  }
  ConnectionHandle* fresh = OpenDBConnection(source);
  if (fresh == nullptr) {
    stale->owner = previousOwner;
    LogError("Cannot return connection handle. Error in opening connection while "
             "re-establishing connection hanlde.\n");
    return nullptr;
  }
  if (AddElementData(&entry->handles, fresh) != KT_STATUS_SUCCESS) {
    stale->owner = previousOwner;
    CloseDBConnection(fresh);
    LogError("Unable to allocate memory for connection pool\n");
    return nullptr;
  }
  DeleteElement(&entry->handles, node);
  // Other threads may still be using a shared one: it stays open for them until they are done.
  if (HasHolds(stale)) {
    gv_retiredConnections.push_back({entry, stale});
  } else {
    CloseDroppedConnection(stale);
  }
  fresh->owner = mark;
  AddHold(fresh, thread);
  LogDebug(" %s : Connection Established\n", fresh->connectionName);
  return fresh;
}

// Whether a handle must be replaced before it is handed out: it has grown old, or a statement on
// it found the connection gone (every later statement on it would fail too).
bool NeedsReplacing(const ConnectionHandle* handle, uint32_t now) {
  return IsAged(handle, now) || IsConnectionBroken(handle);
}

int32_t CallingThread() { return static_cast<int32_t>(PlGetCurrentThreadId()); }

}  // namespace

ConnectionHandle* OpenDBConnection(ConnParamsEntry* entry) {
  LogTrace("## Inside OpenDBConnection ##\n");
  if (entry == nullptr || entry->providerName == nullptr) return nullptr;
  int32_t slot = -1;
  const DBProvider* provider = FindLoadedDBProvider(entry->providerName, &slot);
  if (provider == nullptr || provider->connect == nullptr) return nullptr;
  ConnectionHandle* handle = provider->connect(entry);
  if (handle == nullptr) return nullptr;
  handle->providerSlot = slot;
  handle->owner = CONNECTION_FREE;
  handle->inTransaction = 0;
  handle->openedAt = ConnectionClockNow();
  return handle;
}

bool CloseDBConnection(ConnectionHandle* handle) {
  const DBProvider* provider = ProviderOfConnection(handle);
  if (provider == nullptr) return false;
  if (provider->close != nullptr) provider->close(handle);
  FreeHandleRecord(handle);
  return true;
}

bool EstablishDBConnections() {
  std::lock_guard<std::mutex> lock(gv_poolMutex);
  if (gv_dataSourceVector.count == 0) return false;
  for (VectorNode* node = gv_dataSourceVector.first; node != nullptr; node = node->next) {
    ConnParamsEntry* source = static_cast<ConnParamsEntry*>(node->element);
    ConnectionPoolEntry* entry = CreatePoolEntry();
    if (entry == nullptr) {
      LogError("Unable to allocate memory for connection pool\n");
      return false;
    }
    ConnectionHandle* handle = OpenDBConnection(source);
    if (handle == nullptr) {
      free(entry);
      LogError("Cannot establish connection.\n");
      return false;
    }
    if (AddElementData(&entry->handles, handle) != KT_STATUS_SUCCESS) {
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
      if (handle == nullptr) continue;
      if (AddElementData(&entry->handles, handle) != KT_STATUS_SUCCESS) {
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
  if (gv_connectionPool.count == 0) return nullptr;
  const uint32_t now = ConnectionClockNow();
  const int32_t thread = CallingThread();
  ConnectionPoolEntry* entry = nullptr;
  if (connectionName != nullptr) {
    entry = FindPoolEntry(connectionName);
  } else if (gv_connectionPool.count == 1) {
    entry = FirstPoolEntry();
  }
  if (entry == nullptr) return nullptr;

  // A nested take: the caller's outer work still runs on this handle, so it is never replaced
  // under it, however old it has grown or broken it is; the outer work learns of a broken
  // connection from its own statements' failures.
  if (ConnectionHandle* held = HandleHeldBy(entry, thread)) {
    AddHold(held, thread);
    return held;
  }

  const int32_t mark = entry->handles.count == 1 ? CONNECTION_SHARED : thread;
  VectorNode* node = FindHandleWithOwner(entry, mark);
  int32_t previousOwner = mark;
  if (node == nullptr) {
    node = FindHandleWithOwner(entry, CONNECTION_FREE);
    if (node == nullptr) return nullptr;
    previousOwner = CONNECTION_FREE;
  }
  ConnectionHandle* handle = static_cast<ConnectionHandle*>(node->element);
  handle->owner = mark;
  if (!NeedsReplacing(handle, now)) {
    AddHold(handle, thread);
    return handle;
  }
  return ReplaceConnection(entry, node, mark, previousOwner, thread);
}

bool ReleaseDBConnection(const char* connectionName) {
  std::lock_guard<std::mutex> lock(gv_poolMutex);
  if (gv_connectionPool.count == 0) return false;
  ConnectionPoolEntry* entry =
      connectionName != nullptr ? FindPoolEntry(connectionName) : FirstPoolEntry();
  if (entry == nullptr) return false;
  const int32_t thread = CallingThread();
  if (ConnectionHandle* held = HandleHeldBy(entry, thread)) {
    DropHold(held, thread);
    if (IsRetired(held)) {
      // A replaced connection leaves the owner mark of the new one to the new one's holders.
      CloseRetiredIfUnheld(held);
    } else if (HoldsOf(held, thread) == 0) {
      held->owner = CONNECTION_FREE;
    }
    return true;
  }
  // A thread that holds nothing here may still free the mark its connection kind carries.
  const int32_t mark = entry->handles.count == 1 ? CONNECTION_SHARED : thread;
  VectorNode* node = FindHandleWithOwner(entry, mark);
  if (node == nullptr) return false;
  static_cast<ConnectionHandle*>(node->element)->owner = CONNECTION_FREE;
  return true;
}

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
  gv_holds.clear();
}

Vector* GetConnectionPool() { return &gv_connectionPool; }

void SetDBConnectionClockForTesting(uint32_t (*clock)()) { gv_connectionClock = clock; }

void ResetConnectionPoolForTesting() {
  CloseAllDBConnections();
  gv_connectionClock = nullptr;
}
