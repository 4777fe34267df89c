// Ctrl-C and the progress of long operations.
//
// Owns the process's interrupt flag, set by SIGINT (and by SIGTERM and SIGHUP, which also ask the
// shell to end), and the progress display: registered as the store's progress callback while a
// command loads or saves, it shows "loading Devices: 1200/5000 rows" on standard error when that
// is a terminal, answers stop once Ctrl-C was pressed, and counts rows for the one-line summary
// printed at the end. Standard output is never written here, so CSV and JSON stay clean.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// Installs the handlers (without SA_RESTART, so a blocking read returns at once) and ignores
// SIGPIPE, so that a closed output ends in a failed write, not in a killed store.
void InstallSignalHandlers();
bool InterruptRequested();
void ClearInterrupt();
// SIGTERM or SIGHUP arrived: the session ends without questions.
bool TerminationRequested();

// One long operation's display and summary; registers itself as the store's callback for its
// lifetime.
class ProgressDisplay {
 public:
  explicit ProgressDisplay(bool showProgress);
  ~ProgressDisplay();
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  // "loaded 3 tables, 5000 rows in 1.23 s" (or saved), for standard error.
  std::string Summary(const char* verb) const;
  int64_t rows() const { return rows_; }
  int32_t tables() const { return tables_; }
  bool stopped() const { return stopped_; }

  // The store's callback (a static trampoline calls it).
  bool OnProgress(uint8_t operation, const char* tableName, int32_t done, int32_t total,
                  bool finished);

 private:
  void Show(const std::string& line);
  void Erase();

  bool showProgress_;
  bool shown_ = false;
  bool stopped_ = false;
  int64_t rows_ = 0;
  int32_t tables_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastShown_;
};
