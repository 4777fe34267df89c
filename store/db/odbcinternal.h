// The ODBC provider's own types: what a ConnectionHandle it opened points to, and the diagnostics
// of an ODBC connection. For the provider's source and the programs that talk to ODBC beside it
// (its tests and benchmark); everything else includes odbcdriver.h, which needs no ODBC header.
#pragma once

#include <sql.h>

#include <cstdint>

// The driverConnection of a ConnectionHandle opened by this provider.
struct ODBCConnection {
  SQLHDBC connection;
  SQLHENV environment;
  uint32_t getDataExtensions;   // the driver's SQL_GETDATA_EXTENSIONS
};

// Writes the connection's first diagnostic record to the log as four error lines (the transaction
// failure line, STATE, NAT and MSG), also when the connection has no record.
void LogODBCDiagnostics(SQLHDBC connection);
