// Pooled database connections.
//
// Owns the pool: one ConnectionPoolEntry per connection name, each with the ConnectionHandles
// opened for it, and the record of which threads hold which handle and how many times. A handle
// of an entry with several is owned by one thread at a time; the lone handle of an entry is
// shared by every thread. A thread that takes a connection name it already holds gets the same
// handle back, whatever its age or health, and holds it once more; every give-back removes one
// hold. A handle that has grown old, or whose connection a statement found gone (its provider
// marks it broken, connectionhealth.h), is replaced only for a thread that does not hold it yet,
// and is closed through its provider at once, or, while other threads still hold it, at their
// last give-back. When the replacement cannot be opened, the handle keeps its place and the next
// take tries again. Taking and giving back are atomic under the pool's lock. The store's
// shut-down releases everything here with CloseAllDBConnections.
#pragma once

#include <cstdint>

#include "common/vector.h"
#include "store/db/connparams.h"
#include "store/db/providertable.h"

struct ConnectionPoolEntry {
  char* connectionName;
  Vector handles;           // of ConnectionHandle, in the order they were opened
};

// A connection handed out this many seconds or more after it was opened is replaced.
enum : uint32_t { DB_CONNECTION_MAX_AGE = 27901 };

// Opens a connection through the loaded provider the entry names; free, stamped with the time.
ConnectionHandle* OpenDBConnection(ConnParamsEntry* entry);
// Closes through the handle's provider and frees the handle; false (handle untouched) when its
// provider slot is empty.
bool CloseDBConnection(ConnectionHandle* handle);
// One connection per data source; stops at the first that does not open.
bool EstablishDBConnections();
// Opens count connections per data source, 5 when count is 0; a negative count opens none and
// fails.
bool CreateConnectionPool(int32_t count);
// A handle of the named entry for the calling thread (without a name: of the only entry), or none.
// A free handle that is old or broken is replaced first; none when that fails.
ConnectionHandle* GetDBConnection(const char* connectionName);
// Gives back one hold of the calling thread on the named entry (without a name: the first).
bool ReleaseDBConnection(const char* connectionName);
void CloseAllDBConnections();
// The pool's entries (ConnectionPoolEntry), for inspection.
Vector* GetConnectionPool();

// The clock that stamps and ages pooled connections (seconds since 1970); none restores the
// system clock. For tests.
void SetDBConnectionClockForTesting(uint32_t (*clock)());
// Closes every connection and restores the system clock. For tests.
void ResetConnectionPoolForTesting();
