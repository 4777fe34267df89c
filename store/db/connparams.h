// Connection parameters and the data source map.
//
// Owns the two process-wide lists read from the store's configuration: gv_dataSourceVector, the
// data sources of connparams.txt (how to connect, under which connection name, through which
// provider and in which SQL dialect), and gv_dataSourceMap, the table-to-connection pairs of
// dsn_table_map.txt, with every entry and text in them. The lists are filled during start-up, only
// read afterwards, and emptied by the store's shut-down (DeInitConnParams). Which dialect a
// statement is written in is chosen in store/db/dialectregistry.h.
#pragma once

#include <cstdint>

#include "common/vector.h"

struct ConnParamsEntry {
  char* spareText;          // first word of the line; kept, read by nothing
  int16_t spareNumber;      // the line's number word, low 16 bits; read by nothing
  char* dataSourceName;     // ODBC data source name
  char* userName;
  char* password;           // none for the word NULL
  int32_t spareValue;       // always 0
  char* connectionName;     // name under which connections are opened and pooled
  uint8_t useConnectString; // 1 when connectString holds the whole ODBC connection string
  char* connectString;
  char* providerName;       // DBProvider that opens the connection ("ODBC")
  char* dialectName;        // SQLGenerator for its statements
};

struct DataSourceMapEntry {
  char* tableName;
  char* connectionName;
};

// ConnParamsEntry records in file order, searched by exact connection name.
extern Vector gv_dataSourceVector;
// DataSourceMapEntry records in file order, searched by table name without regard to case.
extern Vector gv_dataSourceMap;

// Reads connparams.txt from path (without one, "../data/connparams.txt"), else from
// "<root>/data/connparams.txt" while a root is set (store/base/datafiles.h). Lines with fewer than
// ten words, an unreadable number or a zero byte are skipped, and so is a last line without its
// line end. Answers KT_STATUS_SUCCESS, or KT_STATUS_FAILURE when no place opens.
int LoadConnParamsEntryFromFile(const char* path);
ConnParamsEntry* CreateConnParamsEntry(const char* spareText, int16_t spareNumber,
                                       const char* dataSourceName, const char* userName,
                                       const char* password, int32_t spareValue,
                                       const char* connectionName, uint8_t useConnectString,
                                       const char* connectString, const char* providerName,
                                       const char* dialectName);
void FreeConnParamsEntry(ConnParamsEntry* entry);
// Appends the entry, which the vector then holds until it is deleted or freed.
bool AddDataSource(ConnParamsEntry* entry);
bool DeleteDataSource(const char* connectionName);
ConnParamsEntry* FindDataSource(const char* connectionName);
const char* GetDefaultConnectionName();
void FreeAllDataSources();

// Reads dsn_table_map.txt from the same places as connparams.txt: its words in pairs of table and
// connection name, wherever the lines break. A pair with a zero byte in either word is skipped,
// and so is an odd last word.
bool LoadDataSourceMapEntryFromFile(const char* path);
DataSourceMapEntry* CreateDataSourceMapEntry(const char* tableName, const char* connectionName);
void FreeDataSourceMapEntry(DataSourceMapEntry* entry);
bool AddDataSourceMapEntry(DataSourceMapEntry* entry);
bool DeleteDataSourceMapEntry(const char* tableName);
DataSourceMapEntry* GetDataSourceMapEntry(const char* tableName);
void FreeAllDataSourceMapEntries();

// Empties both lists, as the store's shut-down does.
void DeInitConnParams();
// Empties both lists, as before start-up. For tests.
void ResetConnParamsForTesting();
