// The SQLite ODBC driver of a test program: an odbcinst.ini in a temporary directory that
// registers the driver as "SQLite3", found through ODBCSYSINI; and, for the programs that start
// the store on the sample data directory, the data source its connection parameters name. The
// program is compiled with KT_SQLITE_ODBC_DRIVER, the driver library's path
// (tests/store/db/CMakeLists.txt finds it).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/testsupport.h"

namespace sqlitetest {

// The directory of this process's odbcinst.ini; made, and ODBCSYSINI set, on first use.
inline const kttest::TempDir& DriverDirectory() {
  static const kttest::TempDir* directory = [] {
    kttest::TempDir* made = new kttest::TempDir();
    kttest::WriteWholeFile(made->file("odbcinst.ini"),
                           "[SQLite3]\nDescription=SQLite3 for tests\nDriver=" +
                               std::string(KT_SQLITE_ODBC_DRIVER) + "\n");
    setenv("ODBCSYSINI", made->path().c_str(), 1);
    return made;
  }();
  return *directory;
}

// Removes the driver directory when the test program ends.
class DriverDirectoryCleanup : public ::testing::Environment {
 public:
  void TearDown() override { delete &DriverDirectory(); }
};
inline const ::testing::Environment* const kDriverDirectoryCleanup =
    ::testing::AddGlobalTestEnvironment(new DriverDirectoryCleanup);

// The directory of the data source TESSEL_SQLITE over "<directory>/tessel.db", made on first use.
inline kttest::TempDir*& SampleDataSourceSlot() {
  static kttest::TempDir* directory = nullptr;
  return directory;
}

// The data source that the sample connparams.txt names, in an odbc.ini found through ODBCINI.
// unixODBC keeps what it read of the data source file, so a program uses this one file for all
// its cases; a case that wants a new database removes file("tessel.db") first.
inline const kttest::TempDir& SampleDataSourceDirectory() {
  kttest::TempDir*& directory = SampleDataSourceSlot();
  if (directory == nullptr) {
    directory = new kttest::TempDir();
    kttest::WriteWholeFile(directory->file("odbc.ini"),
                           "[TESSEL_SQLITE]\nDriver=SQLite3\nDatabase=" +
                               directory->file("tessel.db") + "\nTimeout=30000\n");
    setenv("ODBCINI", directory->file("odbc.ini").c_str(), 1);
  }
  return *directory;
}

// Removes the data source directory, if one was made, when the test program ends.
class SampleDataSourceCleanup : public ::testing::Environment {
 public:
  void TearDown() override {
    delete SampleDataSourceSlot();
    SampleDataSourceSlot() = nullptr;
  }
};
inline const ::testing::Environment* const kSampleDataSourceCleanup =
    ::testing::AddGlobalTestEnvironment(new SampleDataSourceCleanup);

}  // namespace sqlitetest
