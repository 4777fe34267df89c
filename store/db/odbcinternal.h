// The ODBC provider's own types: what a ConnectionHandle it opened points to, the diagnostics of
// an ODBC connection, and how a failure's diagnostics are read as a connection's health. For the
// provider's source and the programs that talk to ODBC beside it (its tests and benchmark);
// everything else includes odbcdriver.h, which needs no ODBC header.
#pragma once

#include <sql.h>

#include <atomic>
#include <cstdint>

#include "store/db/connectionhealth.h"

// The drivers whose own error numbers mean something to the provider. Native error numbers are
// the driver's (or its client library's) own: the same number means different things to
// different drivers, so only the driver kind tells how to read one.
enum class ODBCDriverKind : uint8_t {
  kOther = 0,
  kMariaDB,      // MariaDB Connector/ODBC (and MySQL's): the client library's error numbers
  kPostgreSQL,   // psqlODBC
  kSQLite,       // the SQLite ODBC driver: SQLite's result codes
};

// The driverConnection of a ConnectionHandle opened by this provider. The failure and the broken
// mark are written under the handle's lock by the operation that ran, and read without it.
struct ODBCConnection {
  SQLHDBC connection = SQL_NULL_HDBC;
  SQLHENV environment = SQL_NULL_HENV;
  uint32_t getDataExtensions = 0;   // the driver's SQL_GETDATA_EXTENSIONS
  ODBCDriverKind driverKind = ODBCDriverKind::kOther;
  std::atomic<StatementFailure> lastFailure{STATEMENT_FAILURE_NONE};
  std::atomic<bool> broken{false};  // once a connection-class failure was seen; never cleared
};

// The driver kind of a driver's file name as SQL_DRIVER_NAME reports it ("libmaodbc.so",
// "psqlodbca.so", "libsqlite3odbc.so"); kOther for none or an unknown one.
ODBCDriverKind ODBCDriverKindOfName(const char* driverName);

// What one diagnostic record says about the connection:
//   CONNECTION  SQLSTATE class 08 (the link failed or is gone), PostgreSQL's 57P01, 57P02 and
//               57P03 (the server ended the session or is shutting down or starting), and, from
//               the MariaDB driver only, the native errors 2006 (server gone away), 2013 (lost
//               connection during a query) and 1927 (connection killed);
//   LOCKED      from the SQLite driver, SQLite's SQLITE_BUSY (5) or SQLITE_LOCKED (6) under the
//               general SQLSTATE HY000 (S1000 for ODBC 2 applications), after the driver's own
//               busy timeout has run out;
//   REFUSED     anything else, a missing SQLSTATE included.
StatementFailure ClassifyODBCFailure(const char* sqlState, int32_t nativeError,
                                     ODBCDriverKind driverKind);

// Writes the connection's first diagnostic record to the log as four error lines (the transaction
// failure line, STATE, NAT and MSG), also when the connection has no record.
void LogODBCDiagnostics(SQLHDBC connection);
