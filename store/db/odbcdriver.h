// The ODBC provider: the store's DBProvider over the ODBC driver manager (unixODBC here).
//
// Owns each connection's driver object (environment and connection handles), every statement
// handle (allocated and freed per call) and the bind buffers of a query. Queries fetch every row
// into a DBResultSet, reading long values in pieces so that nothing is cut and no column
// allocates its reported maximum size. Texts are fetched as the driver's 8-bit characters,
// binary values as bytes with their length, and floating values become doubles read exactly from
// the driver's text, so that blobs and doubles come back exactly. Blobs stream in both directions.
// Every operation on a connection holds that connection's lock, so threads sharing one connection
// run one at a time. Every statement and transaction call records what its failure says about
// the connection (refused, connection gone and marked broken for good, database locked), read
// through connectionhealth.h. Also creates ODBC data sources through the ODBC installer. No log
// line carries a password. What needs ODBC's own types (the driver connection object, the
// classification of diagnostics) is in store/db/odbcinternal.h.
#pragma once

#include <cstdint>

#include "store/db/connparams.h"
#include "store/db/dbresultset.h"
#include "store/db/odbcprovidertable.h"
#include "store/db/providertable.h"

ConnectionHandle* ODBCConnect(ConnParamsEntry* entry);
int ODBCExecuteUpdate(ConnectionHandle* handle, const char* sql);
DBResultSet* ODBCExecuteQuery(ConnectionHandle* handle, const char* sql);
bool ODBCClose(ConnectionHandle* handle);
int ODBCBeginTransaction(ConnectionHandle* handle);
int ODBCCommitTransaction(ConnectionHandle* handle);
int ODBCRollbackTransaction(ConnectionHandle* handle);
int ODBCExecuteUpdateBlob(ConnectionHandle* handle, const char* sql, BlobProducer producer,
                          void* context);
DBResultSet* ODBCExecuteQueryBlob(ConnectionHandle* handle, const char* sql,
                                  BlobConsumer consumer, void* context);

// The connection string for an entry: its own connectString, or "DSN=...;UID=...;PWD=..." with
// absent parts left empty; ";Driver={...}" with the provider name follows only when there is no
// data source name (a data source names its own driver). A new heap text, or none.
char* CreateODBCConnectionString(const ConnParamsEntry* entry);
// The column type code for an ODBC SQL type; 0 for a type the store does not map. A query's
// values may arrive in another stored form than this code's: see ResultColumn::deliveredType.
uint8_t MapODBCType(int32_t odbcType);
// A new VelDateTime (12-byte block) from a DATE (16), TIME (17) or TIMESTAMP (18) text, read by
// ReadVelDateTimeOfType, with *length set to 11; none for another type. A text that does not read
// gives none and an [ERROR] line naming it (queries store it as an SQL NULL and name the column).
void* ConvertODBCDateTime(const char* text, uint32_t* length, uint8_t type);

// One DSN per line: DSN name, description, server, user, password, database (NULL for an absent
// value), then the driver's name as the rest of the line. False when the file does not open.
bool CreateDSNsFromFile(const char* path);
// Adds a user DSN through the installer. Drivers without a setup routine cannot add one that way;
// the DSN is then written to the data source file with the installer's profile functions.
bool CreateDSN(const char* dsnName, const char* description, const char* server,
               const char* userName, const char* password, const char* database,
               const char* driverName);
