// Statements, queries and transactions on a connection, through the provider that opened it.
//
// Holds no state: each operation checks its arguments, finds the handle's provider by its slot
// and passes the call on. Status results are KT_STATUS_SUCCESS or KT_STATUS_FAILURE.
#pragma once

#include <cstdint>

#include "store/db/dbresultset.h"
#include "store/db/providertable.h"

int ExecuteUpdate(ConnectionHandle* handle, const char* sql);
int ExecuteUpdateBlob(ConnectionHandle* handle, const char* sql, BlobProducer producer,
                      void* context);
DBResultSet* ExecuteQuery(ConnectionHandle* handle, const char* sql);
DBResultSet* ExecuteQueryBlob(ConnectionHandle* handle, const char* sql, BlobConsumer consumer,
                              void* context);
// Marks the handle as in a transaction when the provider began one.
int BeginTransaction(ConnectionHandle* handle);
// Reach the provider only inside a transaction, which ends whatever the provider answers.
int CommitTransaction(ConnectionHandle* handle);
int RollbackTransaction(ConnectionHandle* handle);

// Runs sql through the handle's provider and reports the rows it changed. 0 without a handle, a
// text or a result address (with the log lines of the provider layer's own executes), when the
// handle's provider slot is empty, when that provider registered no counting execute, or when
// the statement failed.
int ExecuteUpdateCountingRows(ConnectionHandle* handle, const char* sql, int64_t* changedRows);
