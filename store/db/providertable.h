// The operation table of a database provider and the connection handle it opens.
//
// Types only: the provider registry keeps tables of this shape, each provider (ODBC, or a test's
// own) fills one in, and every layer above holds ConnectionHandles. A handle names its provider
// by the index of the slot that opened it (store/db/providerregistry.h).
#pragma once

#include <cstdint>

#include "store/db/connparams.h"
#include "store/db/dbresultset.h"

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

// Status results are 1 for success and 0 for failure (KT_STATUS_* of common/status.h).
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
