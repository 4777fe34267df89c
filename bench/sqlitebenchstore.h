// The private SQLite database of a store benchmark: a temporary directory holding an odbcinst.ini
// that registers the SQLite ODBC driver as "SQLite3" and an odbc.ini with one data source over a
// database file beside them, made the process's ODBC configuration through ODBCSYSINI and
// ODBCINI, and removed with the object; and the dictionary tables the benchmarks define on it.
// A program that includes it is compiled with KT_LIBRARY_ARCH, the multiarch folder in which
// Debian installs the driver.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "common/vector.h"
#include "store/db/connparams.h"
#include "store/dictionary/dictionarymodel.h"

namespace benchstore {

// The driver library: KT_SQLITE_ODBC_DRIVER when set, else the first of Debian's and the usual
// places that holds it, else the bare name for the loader to find.
inline std::string FindSQLiteDriver() {
  if (const char* given = getenv("KT_SQLITE_ODBC_DRIVER")) return given;
  const std::string candidates[] = {
      std::string("/usr/lib/") + KT_LIBRARY_ARCH + "/odbc/libsqlite3odbc.so",
      "/usr/lib/odbc/libsqlite3odbc.so", "/usr/lib64/odbc/libsqlite3odbc.so",
      "/usr/local/lib/odbc/libsqlite3odbc.so", "/usr/lib64/libsqlite3odbc.so"};
  for (const std::string& path : candidates) {
    if (access(path.c_str(), R_OK) == 0) return path;
  }
  return "libsqlite3odbc.so";
}

class SqliteDataSource {
 public:
  // The data source dsn over "<directory>/<databaseFile>"; settings are further lines of its
  // section, such as "SyncPragma=OFF\n". A benchmark cannot run without it: the program ends
  // when the directory cannot be made.
  SqliteDataSource(const std::string& dsn, const std::string& databaseFile,
                   const std::string& settings = "") {
    char templ[] = "/tmp/ktbench-XXXXXX";
    if (mkdtemp(templ) == nullptr) {
      perror("cannot make the benchmark's directory");
      exit(1);
    }
    directory_ = templ;
    std::ofstream(file("odbcinst.ini")) << "[SQLite3]\nDriver=" << FindSQLiteDriver() << "\n";
    std::ofstream(file("odbc.ini")) << "[" << dsn << "]\nDriver=SQLite3\n"
                                    << settings << "Database=" << file(databaseFile) << "\n";
    setenv("ODBCSYSINI", directory_.c_str(), 1);
    setenv("ODBCINI", file("odbc.ini").c_str(), 1);
  }
  ~SqliteDataSource() {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  SqliteDataSource(const SqliteDataSource&) = delete;
  SqliteDataSource& operator=(const SqliteDataSource&) = delete;

  const std::string& directory() const { return directory_; }
  std::string file(const std::string& name) const { return directory_ + "/" + name; }

 private:
  std::string directory_;
};

// Adds the dictionary table name, mapped to the connection, with the primary key column key and,
// when parent is given, a foreign key from its column of the same name as the parent's key
// parentKey.
inline void DefineTable(const char* name,
                        const std::vector<std::pair<const char*, uint8_t>>& columns,
                        const char* key, const char* connection, const char* parent = nullptr,
                        const char* parentKey = nullptr) {
  Vector* vector = CreateVector();
  for (const auto& [column, type] : columns) {
    AddElementData(vector, CreateColumnDefn(column, type, nullptr, 0, 0, nullptr, nullptr, 60,
                                            1, nullptr));
  }
  ConstraintDefn* constraints = static_cast<ConstraintDefn*>(calloc(1, sizeof(ConstraintDefn)));
  constraints->primaryKeyColumns = static_cast<char**>(calloc(1, sizeof(char*)));
  constraints->primaryKeyColumns[0] = strdup(key);
  constraints->primaryKeyCount = 1;
  if (parent != nullptr) {
    AddForeignKeyDefn(constraints, CreateForeignKeyDefn(parentKey, parentKey, parent, 0, 0));
  }
  AddTableDefn(CreateTableDefn(name, nullptr, vector, constraints));
  AddDataSourceMapEntry(CreateDataSourceMapEntry(name, connection));
}

}  // namespace benchstore
