// Sequence generators: batch reservation in SeqGenState and the counters that hand values out;
// see seqgen.h.
#include "store/db/seqgen.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <string>

#include "agent/logging/logwriter.h"
#include "common/hashtable.h"
#include "common/locklist.h"
#include "common/textscan.h"
#include "store/db/connectionpool.h"
#include "store/db/connparams.h"
#include "store/db/dbstatements.h"
#include "store/db/dialectregistry.h"
#include "store/db/rowcountexecute.h"
#include "store/db/sqlliteral.h"
#include "store/values/storedintegers.h"

namespace {

constexpr int32_t kSeqGenBuckets = 50;
constexpr const char* kBatchEndColumn = "CURRENTBATCHEND";
// A compare-and-set that keeps losing means other processes keep reserving; after this many
// rounds the caller hears of it instead of waiting without end.
constexpr int kMaxReservationRounds = 1000;

// seqGenTable: generator name to SeqGenCounters. SequenceGenerator serialises its reservations
// under this record's address.
HashTable gv_seqGenTable = {};
// Guards the map's structure (lookups and insertions): the hash table takes no lock of its own.
// Entries are never removed before FreeSeqGenTable, so an entry found here stays valid.
const char gv_seqGenMapLock = 0;

HashEntry* FindSeqGenEntry(const char* generatorName) {
  LockListGuard lock(&gv_seqGenMapLock);
  return GetHashEntry(&gv_seqGenTable, generatorName);
}

// Makes batch the generator's counters; the record it replaces is freed. The caller that already
// holds the generator's entry lock says so, since the lock list's locks are not recursive.
bool InstallCounters(const char* generatorName, const SeqGenCounters& batch,
                     bool entryLockHeld) {
  SeqGenCounters* counters = static_cast<SeqGenCounters*>(calloc(1, sizeof(SeqGenCounters)));
  if (counters == nullptr) {
    LogError("Memory allocation Failed\n");
    return false;
  }
  *counters = batch;
  HashEntry* entry = nullptr;
  {
    LockListGuard lock(&gv_seqGenMapLock);
    entry = GetHashEntry(&gv_seqGenTable, generatorName);
    if (entry == nullptr) {
      // A new generator: nobody can have found its entry yet.
      if (PutHashValue(&gv_seqGenTable, generatorName, counters) == 1) return true;
      free(counters);
      LogError("Memory allocation Failed\n");
      return false;
    }
  }
  if (!entryLockHeld) AcquireLock(entry);
  void* replaced = entry->value;
  entry->value = counters;
  if (!entryLockHeld) ReleaseLock(entry);
  free(replaced);
  return true;
}

// A whole decimal text: an optional sign and digits, nothing else, within 64-bit range.
bool ReadDecimalText(const char* text, size_t length, int64_t* value) {
  DecimalReading reading;
  if (!ReadDecimal(text, DecimalOverflow::kRefuse, static_cast<uint64_t>(INT64_MAX), &reading) ||
      reading.digits == 0 || reading.end != text + length) {
    return false;
  }
  const int64_t magnitude = static_cast<int64_t>(reading.magnitude);
  *value = reading.negative ? -magnitude : magnitude;
  return true;
}

// The batch end of the result set's current row, whatever integer or decimal-text form the
// database handed it back in; false for an SQL NULL or another kind.
bool ReadBatchEnd(DBResultSet* resultSet, int64_t* end) {
  uint32_t length = 0;
  const void* value = GetResultValue(kBatchEndColumn, &length, resultSet);
  if (value == nullptr) return false;
  const uint8_t type = GetResultColumnType(kBatchEndColumn, resultSet);
  if (IsIntegerType(type)) {
    const int width = IntegerTypeWidth(type);
    if (length < static_cast<uint32_t>(width)) return false;
    if (IsSignedIntegerType(type)) {
      *end = LoadStoredSigned(value, width);
      return true;
    }
    const uint64_t raw = LoadStoredUnsigned(value, width);
    if (raw > static_cast<uint64_t>(INT64_MAX)) return false;
    *end = static_cast<int64_t>(raw);
    return true;
  }
  switch (type) {
    case VEL_SQL_DECIMAL:
    case VEL_SQL_NUMERIC:
    case VEL_SQL_CHAR:
    case VEL_SQL_VARCHAR:
    case VEL_SQL_TEXT:
      return ReadDecimalText(static_cast<const char*>(value), length, end);
    default:
      return false;
  }
}

// The dialect a connection's statements are written in: its data source's, else the global one.
SqlDialect DialectForConnection(const char* connectionName) {
  SqlDialect dialect = SQL_DIALECT_MYSQL;
  const ConnParamsEntry* source = connectionName != nullptr ? FindDataSource(connectionName)
                                                            : nullptr;
  if (source != nullptr && GetSqlDialectByName(source->dialectName, &dialect)) return dialect;
  GetSqlDialectByName(GetDialectNameAt(GetDialectIndex()), &dialect);
  return dialect;
}

// A connection taken from the pool for one reservation, given back when the reservation ends.
// Only a connection that was taken is given back: a release without one could free the mark of
// a connection another caller holds.
class PooledConnection {
 public:
  explicit PooledConnection(const char* connectionName)
      : name_(connectionName), handle_(GetDBConnection(connectionName)) {}
  ~PooledConnection() {
    if (handle_ != nullptr) ReleaseDBConnection(name_);
  }
  PooledConnection(const PooledConnection&) = delete;
  PooledConnection& operator=(const PooledConnection&) = delete;
  ConnectionHandle* handle() const { return handle_; }

 private:
  const char* name_;
  ConnectionHandle* handle_;
};

enum class BatchEndRead { kRow, kNoRow, kNoTable, kUnreadable };

BatchEndRead ReadStoredBatchEnd(ConnectionHandle* handle, const std::string& query,
                                int64_t* end) {
  DBResultSet* resultSet = ExecuteQuery(handle, query.c_str());
  if (resultSet == nullptr) return BatchEndRead::kNoTable;
  BatchEndRead outcome = BatchEndRead::kNoRow;
  if (NextResultRow(resultSet) != nullptr) {
    outcome = ReadBatchEnd(resultSet, end) ? BatchEndRead::kRow : BatchEndRead::kUnreadable;
  }
  FreeResultSet(resultSet);
  return outcome;
}

// The reservation itself: read the stored batch end E, then move it to E + 300 only if it still
// holds E. A first insert that loses against another process's (SEQNAME is unique) reads again
// and goes on with the update.
bool ReserveBatch(const char* tableName, const char* generatorName, SeqGenCounters* batch) {
  const char* connectionName =
      tableName != nullptr ? GetConnectionNameForTable(tableName) : nullptr;
  PooledConnection connection(connectionName);
  ConnectionHandle* handle = connection.handle();
  const SqlDialect dialect =
      DialectForConnection(handle != nullptr ? handle->connectionName : connectionName);
  std::string name;
  if (!AppendSqlTextLiteral(&name, generatorName, dialect)) return false;
  const std::string query = "select * from SeqGenState where SEQNAME = " + name + ";";
  LogTrace("Query %s\n", query.c_str());

  bool insertFailed = false;
  for (int round = 0; round < kMaxReservationRounds; ++round) {
    int64_t end = 0;
    switch (ReadStoredBatchEnd(handle, query, &end)) {
      case BatchEndRead::kNoTable:
        LogError("Table doesn't Exists for UpdateSeqGen\n");
        return false;
      case BatchEndRead::kUnreadable:
        LogError("SeqGenState holds no readable CURRENTBATCHEND for generator %s\n",
                 generatorName);
        return false;
      case BatchEndRead::kNoRow: {
        if (insertFailed) {
          LogError("ExecuteUpdate Failed for insert\n");
          return false;
        }
        const std::string insert = "insert into SeqGenState values (" + name + "," +
                                   std::to_string(SEQ_GEN_BATCH_SIZE) + ");";
        LogTrace("Insert Query %s\n", insert.c_str());
        if (ExecuteUpdate(handle, insert.c_str()) == 1) {
          *batch = SeqGenCounters{1, SEQ_GEN_BATCH_SIZE};
          return true;
        }
        // Perhaps another process inserted the generator first: read again.
        insertFailed = true;
        continue;
      }
      case BatchEndRead::kRow:
        break;
    }
    if (end < 0 || end > INT32_MAX - SEQ_GEN_BATCH_SIZE) {
      LogError("Generator %s cannot reserve past batch end %" PRId64
               ": its values would leave 1 to 2147483647\n",
               generatorName, end);
      return false;
    }
    const int32_t current = static_cast<int32_t>(end);
    const std::string update = "update SeqGenState set CURRENTBATCHEND = " +
                               std::to_string(current + SEQ_GEN_BATCH_SIZE) +
                               " where SEQNAME = " + name +
                               " and CURRENTBATCHEND = " + std::to_string(current) + ";";
    LogTrace("Update Query %s\n", update.c_str());
    int64_t changedRows = 0;
    if (ExecuteUpdateCountingRows(handle, update.c_str(), &changedRows) != 1) {
      LogError("ExecuteUpdate Failed for update\n");
      return false;
    }
    if (changedRows > 0) {
      *batch = SeqGenCounters{current + 1, current + SEQ_GEN_BATCH_SIZE};
      return true;
    }
    LogDebug("Batch end %d of generator %s was moved by another reservation; reading it again\n",
             current, generatorName);
  }
  LogError("Generator %s gave way to other reservations %d times; no batch reserved\n",
           generatorName, kMaxReservationRounds);
  return false;
}

// Hands out the next value of a generator, renewing its batch when it is used up.
int32_t DrawNextValue(const char* tableName, const char* key, const char* entryLine) {
  for (;;) {
    LogTrace("%s", entryLine);
    LogTrace("AutoId Key %s\n", key);
    HashEntry* entry = FindSeqGenEntry(key);
    if (entry == nullptr) {
      LogTrace("Cannot generate ID for key %s.\n", key);
      return -1;
    }
    LockListGuard entryLock(entry);
    SeqGenCounters* counters = static_cast<SeqGenCounters*>(entry->value);
    if (counters == nullptr) {
      LogError("No Value for AutoId key %s \n", key);
      return -1;
    }
    if (counters->lastValue < counters->nextValue) {
      SeqGenCounters batch{};
      LogTrace("Inside UpdateSeqGen \n");
      if (!ReserveBatch(tableName, key, &batch) || !InstallCounters(key, batch, true)) return -1;
      continue;  // the entry's lock is given back before the next round
    }
    const int32_t value = counters->nextValue;
    if (value == INT32_MAX) {
      // The very last value: the batch is used up without stepping past the type's range.
      counters->lastValue = INT32_MAX - 1;
    } else {
      counters->nextValue = value + 1;
    }
    LogTrace("AutoGenerated Value %d \n", value);
    return value;
  }
}

}  // namespace

bool InitSeqGenTable() {
  if (gv_seqGenTable.buckets != nullptr) FreeSeqGenTable();
  LockListGuard lock(&gv_seqGenMapLock);
  return InitHashTable(&gv_seqGenTable, kSeqGenBuckets);
}

void FreeSeqGenTable() {
  LockListGuard lock(&gv_seqGenMapLock);
  for (int32_t i = 0; gv_seqGenTable.buckets != nullptr && i < gv_seqGenTable.bucketCount; ++i) {
    for (HashEntry* entry = gv_seqGenTable.buckets[i]; entry != nullptr; entry = entry->next) {
      if (entry->name != nullptr) free(entry->value);
      entry->value = nullptr;
    }
  }
  FreeHashTable(&gv_seqGenTable);
}

bool SequenceGenerator() {
  LogTrace("Inside SequenceGenerator\n");
  for (VectorNode* node = GetTableDefnVector()->first; node != nullptr; node = node->next) {
    const TableDefn* table = static_cast<const TableDefn*>(node->element);
    if (table == nullptr || table->columns == nullptr || table->columns->first == nullptr) {
      return false;
    }
    for (VectorNode* c = table->columns->first; c != nullptr; c = c->next) {
      const ColumnDefn* column = static_cast<const ColumnDefn*>(c->element);
      if (column == nullptr || column->generatorName == nullptr) continue;
      LockListGuard lock(&gv_seqGenTable);
      UpdateSeqGen(table->name, column->generatorName);
    }
  }
  return true;
}

bool UpdateSeqGen(const char* tableName, const char* generatorName) {
  LogTrace("Inside UpdateSeqGen \n");
  if (generatorName == nullptr) return false;
  SeqGenCounters batch{};
  if (!ReserveBatch(tableName, generatorName, &batch)) return false;
  return InstallCounters(generatorName, batch, false);
}

bool ReserveSeqGenBatch(const char* tableName, const char* generatorName, SeqGenCounters* batch) {
  LogTrace("Inside UpdateSeqGen \n");
  if (generatorName == nullptr || batch == nullptr) return false;
  return ReserveBatch(tableName, generatorName, batch);
}

int32_t GenerateID(const char* tableName, const ColumnDefn* column) {
  if (column == nullptr || column->generatorName == nullptr) {
    LogTrace("Inside GenerateID \n");
    return -1;
  }
  return DrawNextValue(tableName, column->generatorName, "Inside GenerateID \n");
}

int32_t GenerateInstanceID() {
  return DrawNextValue(nullptr, kInstanceIdGenerator, "Inside GenerateInstanceID \n");
}

bool GetSeqGenCountersForTesting(const char* generatorName, SeqGenCounters* counters) {
  if (generatorName == nullptr || counters == nullptr) return false;
  HashEntry* entry = FindSeqGenEntry(generatorName);
  if (entry == nullptr) return false;
  LockListGuard entryLock(entry);
  if (entry->value == nullptr) return false;
  *counters = *static_cast<const SeqGenCounters*>(entry->value);
  return true;
}

bool SetSeqGenCountersForTesting(const char* generatorName, int32_t nextValue,
                                 int32_t lastValue) {
  if (generatorName == nullptr) return false;
  return InstallCounters(generatorName, SeqGenCounters{nextValue, lastValue}, false);
}
