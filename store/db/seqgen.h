// Sequence generators: the identifiers the store hands out for generated columns.
//
// Values come from batches of 300 consecutive integers reserved in the database table
// SeqGenState (SEQNAME, CURRENTBATCHEND), one row per generator, in the database of the table
// that uses the generator. A reservation moves the stored batch end on by 300 with a
// compare-and-set UPDATE in automatic commit (and retries when another process moved it first),
// so values stay unique across restarts and across processes sharing the database; a batch not
// used up is lost. This module owns seqGenTable, the process-wide map from generator name to its
// SeqGenCounters, and every counter record in it.
//
// Threads: every map lookup and insertion holds the map's lock; the counters of one generator
// are read, advanced, renewed and replaced only under the lock keyed by that generator's map
// entry, so no two threads receive the same value.
#pragma once

#include <cstdint>

#include "store/dictionary/dictionarymodel.h"

struct SeqGenCounters {
  int32_t nextValue;   // the value to hand out next
  int32_t lastValue;   // the last value of the current batch; used up when below nextValue
};

enum : int32_t { SEQ_GEN_BATCH_SIZE = 300 };

// The generator whose values GenerateInstanceID hands out.
constexpr const char* kInstanceIdGenerator = "INSTANCE_ID";

// Creates the empty map (50 buckets), first releasing one made before; false without memory.
bool InitSeqGenTable();
// Releases the map with every counter record.
void FreeSeqGenTable();

// Reserves a fresh batch for every generator that a column of the dictionary names, in the
// dictionary's order (a generator named by two columns reserves twice). False when a table
// definition has no columns; a reservation that fails is logged and the walk goes on.
bool SequenceGenerator();

// Reserves the next batch of a generator in the database of the table (the connection that
// GetDBConnection gives without a name when tableName is none) and makes it the generator's
// counters. True when a batch was reserved and installed; a failure leaves the old counters.
bool UpdateSeqGen(const char* tableName, const char* generatorName);

// Reserves the next batch like UpdateSeqGen and hands it to the caller without installing it:
// *batch holds its first and last value. False, *batch unchanged, when no batch was reserved:
// no connection or table, a database failure, a stored batch end below 0 or one whose next batch
// would pass 2147483647, or too many reservations of other processes in between.
bool ReserveSeqGenBatch(const char* tableName, const char* generatorName, SeqGenCounters* batch);

// The next value of the column's generator, reserving a new batch when the current one is used
// up; -1 when the generator has no counters or a new batch cannot be had.
int32_t GenerateID(const char* tableName, const ColumnDefn* column);
// The next value of the generator "INSTANCE_ID", renewed over the connection GetDBConnection
// gives without a name; -1 as GenerateID.
int32_t GenerateInstanceID();

// The counters of a generator; false when it has none. For tests.
bool GetSeqGenCountersForTesting(const char* generatorName, SeqGenCounters* counters);
// Gives a generator the counters nextValue..lastValue without a database. For tests.
bool SetSeqGenCountersForTesting(const char* generatorName, int32_t nextValue, int32_t lastValue);
