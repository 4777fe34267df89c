// A root for the tessel program's tests: a copy of the sample data directory over a SQLite
// database of its own, registered through ODBCSYSINI and ODBCINI files in the test's directory,
// and the program run as a user runs it. KT_TEST_CHILD_WRAPPER, when set (scripts/valgrind.sh),
// is put before the program's command line so that the child is checked too.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/testsupport.h"

namespace shelltest {

inline std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct ShellRun {
  int status = -1;
  std::string out;
  std::string err;
};

class ShellRoot {
 public:
  ShellRoot() {
    std::filesystem::create_directories(root() + "/data");
    std::filesystem::copy(KT_SAMPLE_DATA_DIR, root() + "/data",
                          std::filesystem::copy_options::recursive);
    std::filesystem::create_directories(dir_.file("home"));
    kttest::WriteWholeFile(dir_.file("odbcinst.ini"), "[SQLite3]\nDriver=" +
                                                          std::string(KT_SQLITE_ODBC_DRIVER) +
                                                          "\n");
    kttest::WriteWholeFile(dir_.file("odbc.ini"), "[TESSEL_SQLITE]\nDriver=SQLite3\nDatabase=" +
                                                      database() + "\nTimeout=30000\n");
  }

  std::string root() const { return dir_.file("root"); }
  std::string database() const { return dir_.file("tessel.db"); }
  std::string file(const std::string& name) const { return dir_.file(name); }

  // The environment and the program, as the beginning of a shell command line. The ODBC
  // configuration is named by its absolute paths unless others are given.
  std::string CommandPrefix(const std::string& odbcSysIni = "",
                            const std::string& odbcIni = "") const {
    const char* wrapper = getenv("KT_TEST_CHILD_WRAPPER");
    return "ODBCSYSINI=" + Quoted(odbcSysIni.empty() ? dir_.path() : odbcSysIni) +
           " ODBCINI=" + Quoted(odbcIni.empty() ? dir_.file("odbc.ini") : odbcIni) +
           " HOME=" + Quoted(dir_.file("home")) + " " +
           (wrapper != nullptr ? std::string(wrapper) + " " : "") + Quoted(KT_TESSEL_PROGRAM);
  }

  // Runs tessel with the arguments (each quoted), standard input from input, in directory cwd
  // (the test's own directory when empty).
  ShellRun Run(const std::vector<std::string>& arguments, const std::string& input = "",
               const std::string& cwd = "") const {
    return RunAfter(CommandPrefix(), arguments, input, cwd);
  }

  // Runs tessel in the test's own directory with the ODBC configuration named by paths relative
  // to it ("." and "odbc.ini"), as a user might export them.
  ShellRun RunWithRelativeOdbcPaths(const std::vector<std::string>& arguments) const {
    return RunAfter(CommandPrefix(".", "odbc.ini"), arguments, "", "");
  }

 private:
  ShellRun RunAfter(const std::string& prefix, const std::vector<std::string>& arguments,
                    const std::string& input, const std::string& cwd) const {
    kttest::WriteWholeFile(dir_.file("stdin"), input);
    std::string command = "cd " + Quoted(cwd.empty() ? dir_.path() : cwd) + " && " + prefix;
    for (const std::string& argument : arguments) command += " " + Quoted(argument);
    command += " <" + Quoted(dir_.file("stdin")) + " >" + Quoted(dir_.file("stdout")) + " 2>" +
               Quoted(dir_.file("stderr"));
    const int raw = std::system(command.c_str());
    ShellRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = kttest::ReadWholeFile(dir_.file("stdout"));
    run.err = kttest::ReadWholeFile(dir_.file("stderr"));
    return run;
  }

  kttest::TempDir dir_;
};

}  // namespace shelltest
