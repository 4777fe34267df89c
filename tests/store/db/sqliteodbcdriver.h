// The SQLite ODBC driver of a test program: an odbcinst.ini in a temporary directory that
// registers the driver as "SQLite3", found through ODBCSYSINI. The program is compiled with
// KT_SQLITE_ODBC_DRIVER, the driver library's path (tests/store/db/CMakeLists.txt finds it).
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

}  // namespace sqlitetest
