// The shell's commands against the running store.
//
// A ShellSession carries out one parsed command at a time: it checks what the user named (tables,
// columns, values, criteria) before the store sees it, converts texts between UTF-8 and the
// store's code page, writes rows to standard output in the chosen form, and writes every message
// and failure to standard error, each failure as one line starting with "tessel: " that names what
// failed and, for a failure inside the store, the log to read. Owns the output form and the quit
// mark; everything it takes from the store (results, data objects, queries, texts) is released
// before a command returns.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "shell/commandparser.h"
#include "shell/outputformat.h"

class ShellSession {
 public:
  // showProgress: long operations show their progress (standard error is a terminal).
  ShellSession(OutputFormat format, bool showProgress);

  // Carries out the command; false when it failed (the reason is on standard error).
  bool Run(const ShellCommand& command);

  bool quitRequested() const { return quit_; }
  // The user took the end back (Ctrl-C at the question about unsaved changes).
  void CancelQuit() { quit_ = false; }

  // The tables with rows changed in memory and not saved, and how many rows each.
  static std::vector<std::pair<std::string, int>> UnsavedTables();
  // "Devices (2 rows), Sites (1 row)".
  static std::string DescribeUnsaved(const std::vector<std::pair<std::string, int>>& tables);
  // Saves the named tables, with progress and summary; false when one failed.
  bool SaveTables(const std::vector<std::pair<std::string, int>>& tables);

  // Writes "tessel: <message>" on standard error; answers false for "return Fail(...)".
  static bool Fail(const std::string& message);
  // Fail, pointing at the store's log for the detail.
  static bool FailSeeLog(const std::string& message);

 private:
  bool Tables();
  bool Personalities();
  bool Queries();
  bool Describe(const ShellCommand& command);
  bool Select(const ShellCommand& command);
  bool Insert(const ShellCommand& command);
  bool Update(const ShellCommand& command);
  bool Delete(const ShellCommand& command);
  bool Save(const ShellCommand& command);
  bool Load(const ShellCommand& command);
  bool Unload(const ShellCommand& command);
  bool Reload(const ShellCommand& command);
  bool Fetch(const ShellCommand& command);
  bool Query(const ShellCommand& command);
  bool Log(const ShellCommand& command);
  bool Help(const ShellCommand& command);

  bool Emit(const std::string& text);
  static void Note(const std::string& text);

  OutputFormat format_;
  bool showProgress_;
  bool quit_ = false;
};
