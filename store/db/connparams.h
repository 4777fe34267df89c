// Connection parameters and the data source map.
//
// Owns the two process-wide lists read from the store's configuration: gv_dataSourceVector, the
// data sources of connparams.txt (how to connect, under which connection name, through which
// provider and in which SQL dialect), and gv_dataSourceMap, the table-to-connection pairs of
// dsn_table_map.txt, with every entry and text in them. Also owns the dialect choice settings:
// whether a statement's dialect follows the map (per table) or one global dialect index.
// The lists are filled during start-up and only read afterwards.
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

// Reads connparams.txt from path, else from "<root>/data/connparams.txt" (an empty root while
// none is set). Lines with fewer than ten words, an unreadable number or a zero byte are skipped,
// and so is a last line without its line end. Answers 1, or 0 when neither file opens.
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

// Reads dsn_table_map.txt from path, else from "<root>/data/dsn_table_map.txt" (an empty root
// while none is set): its words in pairs of table and connection name, wherever the lines break.
// A pair with a zero byte in either word is skipped, and so is an odd last word.
bool LoadDataSourceMapEntryFromFile(const char* path);
DataSourceMapEntry* CreateDataSourceMapEntry(const char* tableName, const char* connectionName);
void FreeDataSourceMapEntry(DataSourceMapEntry* entry);
bool AddDataSourceMapEntry(DataSourceMapEntry* entry);
bool DeleteDataSourceMapEntry(const char* tableName);
DataSourceMapEntry* GetDataSourceMapEntry(const char* tableName);
void FreeAllDataSourceMapEntries();

// Status 1: each statement's dialect follows the map. Status 0: one global dialect, index 0 MYSQL,
// 1 PGSQL, 2 FIREBIRD, 3 SQLITE (a higher index is refused), and its provider is loaded if one of
// that name is known. Any other status is refused.
void SetDSNMapValid(uint8_t status, uint8_t dialectIndex);
uint8_t GetDSNMapValid();
uint8_t GetDialectIndex();
// The dialect name at an index of the global dialect table, or none above 3.
const char* GetDialectNameAt(uint8_t dialectIndex);
