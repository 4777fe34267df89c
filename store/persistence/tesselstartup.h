// Start-up and shut-down of the whole store, and the two entry points that run the stored query
// definitions without loading tables.
//
// Owns the store's started/stopped state. InitTessel brings up, in a fixed order, the log, the
// memory pool, the database providers, the dictionary, the data source map and connection
// parameters, the connections, the tables in the database, the sequence generators and the listed
// in-memory tables, and fills a new database with its default data; DeInitTessel releases all of
// it (the provider slots excepted), so that the store can be started again in the same process.
// The host calls these while no other thread uses the store.
#pragma once

#include <cstdint>

// Starts the store on root (the store keeps its own copy; none keeps the root set before). True when started. Refused with an [ERROR] line unless the store is stopped
// (never started, or shut down since). After false, call DeInitTessel to release the steps done.
bool InitTessel(const char* root);
// Releases everything the start-up set up, also after a failed start; the store is stopped.
void DeInitTessel();
// True between a successful InitTessel and the next DeInitTessel.
bool IsTesselStarted();
// Runs every stored query once against its database and writes each result to the log, without
// loading tables. Refused unless the store is stopped. True when the stored queries were read.
// The log is started afresh; everything else the run brings up (pool, dictionary, connection
// parameters and map, connections, dialects) is released before it returns, so the store stays
// stopped. The log stays open: the host closes it (CloseLogFile, FreeLogSettings), or a later
// InitTessel writes on in it and DeInitTessel closes it.
bool ExecuteAllStoredQueries();
// Writes the SELECT text of the stored query to the log, without touching the database's rows;
// reads the definition tables, so the store must be started. True when the text was generated;
// false when the query is not stored or cannot be built. Everything made is released.
bool GenerateStoredQuery(int32_t queryId);
