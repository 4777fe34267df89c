// Statements, queries and transactions through a connection's provider; see dbstatements.h.
#include "store/db/dbstatements.h"

#include "agent/logging/logwriter.h"
#include "common/status.h"
#include "store/db/providerregistry.h"
#include "store/db/rowcountexecute.h"

namespace {

// The log calls are never passed a null pointer for %s.
const char* LoggedText(const char* text) { return text != nullptr ? text : "(null)"; }

// The messages of one execute operation when its handle or its text is missing.
struct ExecuteMessages {
  const char* operation;
  const char* noText;
};

// The two update operations share a message, and so do the two query operations.
constexpr ExecuteMessages kUpdate{"ExecuteUpdate", " No Query To be Updated \n"};
constexpr ExecuteMessages kUpdateBlob{"ExecuteUpdateBlob", " No Query To be Updated \n"};
constexpr ExecuteMessages kQuery{"ExecuteQuery", " No Query To be Executed \n"};
constexpr ExecuteMessages kQueryBlob{"ExecuteQueryBlob", " No Query To be Executed \n"};

// Checks handle and text in that order, then calls the provider's operation in slot with the
// handle, the text and the rest; none is the answer to every failure.
template <typename Result, typename Operation, typename... Rest>
Result Dispatch(const ExecuteMessages& messages, Result none, Operation DBProvider::*slot,
                ConnectionHandle* handle, const char* sql, Rest... rest) {
  // The handle is checked before the text, so a missing handle is logged together with the
  // statement it was meant to run.
  if (handle == nullptr) {
    LogError("ConnectionHandle NULL in %s for Query %s \n", messages.operation, LoggedText(sql));
    return none;
  }
  if (sql == nullptr) {
    LogError("%s", messages.noText);
    return none;
  }
  const DBProvider* provider = ProviderOfConnection(handle);
  // A handle with no provider, or a provider without this operation, fails without any log line.
  if (provider == nullptr || provider->*slot == nullptr) return none;
  // Whatever follows the text, such as a blob callback and its context, goes on to the provider
  // unchanged.
  return (provider->*slot)(handle, sql, rest...);
}

typedef int (*EndOperation)(ConnectionHandle*);

// Commit and rollback: only inside a transaction, which ends whatever the provider answers.
int EndTransaction(ConnectionHandle* handle, EndOperation DBProvider::*slot) {
  // Only a handle marked with exactly 1 by BeginTransaction reaches the provider.
  if (handle == nullptr || handle->inTransaction != 1) return KT_STATUS_FAILURE;
  const DBProvider* provider = ProviderOfConnection(handle);
  if (provider == nullptr || provider->*slot == nullptr) return KT_STATUS_FAILURE;
  const int result = (provider->*slot)(handle);
  // The mark is cleared even when the provider fails. After a failed commit, a rollback therefore
  // answers failure without reaching the provider.
  handle->inTransaction = 0;
  return result;
}

}  // namespace

int ExecuteUpdate(ConnectionHandle* handle, const char* sql) {
  return Dispatch<int>(kUpdate, KT_STATUS_FAILURE, &DBProvider::executeUpdate, handle, sql);
}

int ExecuteUpdateBlob(ConnectionHandle* handle, const char* sql, BlobProducer producer,
                      void* context) {
  return Dispatch<int>(kUpdateBlob, KT_STATUS_FAILURE, &DBProvider::executeUpdateBlob, handle,
                       sql, producer, context);
}

DBResultSet* ExecuteQuery(ConnectionHandle* handle, const char* sql) {
  return Dispatch<DBResultSet*>(kQuery, nullptr, &DBProvider::executeQuery, handle, sql);
}

DBResultSet* ExecuteQueryBlob(ConnectionHandle* handle, const char* sql, BlobConsumer consumer,
                              void* context) {
  return Dispatch<DBResultSet*>(kQueryBlob, nullptr, &DBProvider::executeQueryBlob, handle, sql,
                                consumer, context);
}

int BeginTransaction(ConnectionHandle* handle) {
  const DBProvider* provider = ProviderOfConnection(handle);
  if (provider == nullptr || provider->beginTransaction == nullptr) return KT_STATUS_FAILURE;
  const int result = provider->beginTransaction(handle);
  // The handle is marked only when the provider succeeded, so a failed begin leaves commit and
  // rollback refused.
  if (result == KT_STATUS_SUCCESS) handle->inTransaction = 1;
  return result;
}

int CommitTransaction(ConnectionHandle* handle) {
  return EndTransaction(handle, &DBProvider::commitTransaction);
}

int RollbackTransaction(ConnectionHandle* handle) {
  return EndTransaction(handle, &DBProvider::rollbackTransaction);
}

// The answer is 1 or 0, not a KT_STATUS code.
int ExecuteUpdateCountingRows(ConnectionHandle* handle, const char* sql, int64_t* changedRows) {
  if (handle == nullptr) {
    LogError("ConnectionHandle NULL in ExecuteUpdate for Query %s \n",
             sql != nullptr ? sql : "(null)");
    return 0;
  }
  if (sql == nullptr || changedRows == nullptr) {
    LogError(" No Query To be Updated \n");
    return 0;
  }
  // The provider is found through the handle's provider slot among the loaded providers.
  const DBProvider* provider = GetLoadedDBProvider(handle->providerSlot);
  if (provider == nullptr) return 0;
  // The row-counting execute is found by the provider's name, so a provider that registered none
  // cannot be used here even when it is loaded.
  const RowCountingExecute execute = FindRowCountingExecute(provider->name);
  if (execute == nullptr) {
    LogError("Provider %s cannot report the rows a statement changed\n",
             provider->name != nullptr ? provider->name : "(null)");
    return 0;
  }
  // Only a provider answer of exactly 1 counts as success.
  return execute(handle, sql, changedRows) == 1 ? 1 : 0;
}
