// Runs SQL scripts on the embedded Firebird test database with isql-fb, one process at a time.
#include "store/db/firebirdscript.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "support/testsupport.h"

namespace kttest {

namespace {

// Column at which isql-fb's SET LIST ON output starts a value: names are padded to 31 characters
// and one space.
constexpr size_t kListValueColumn = 32;

// A word quoted for the shell.
std::string ShellQuoted(const std::string& word) {
  // Wraps the word in single quotes and turns each quote inside into '\'' (close, escaped quote,
  // reopen). For example, it's becomes 'it'\''s', which the shell reads back as one word.
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// An exclusive lock on a file, released when the object goes away.
class FileLock {
 public:
  // Creates the lock file if it is absent. If open or flock fails, fd_ stays or becomes -1, and
  // held() reports that.
  explicit FileLock(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_CREAT, 0666)) {
    if (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~FileLock() {
    if (fd_ >= 0) close(fd_);  // closing releases the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_;
};

}  // namespace

bool RunFirebirdScript(const std::string& script, std::string* output) {
  // Cleared first, so every return leaves only this run's text.
  output->clear();
  const char* database = std::getenv("KT_FIREBIRD_DATABASE");
  const char* isql = std::getenv("KT_ISQL_FB");
  if (database == nullptr || database[0] == '\0' || isql == nullptr || isql[0] == '\0') {
    *output = "KT_FIREBIRD_DATABASE or KT_ISQL_FB is not set: start the engines with "
              "scripts/engines.sh start DIR and source DIR/engines.env";
    return false;
  }
  TempDir dir;
  const std::string scriptFile = dir.file("script.sql");
  const std::string errorFile = dir.file("errors.txt");
  // The script is written before the lock is taken, so only the isql-fb run waits on other
  // processes. lock is declared after dir, so it is released before the temporary directory goes
  // away.
  WriteWholeFile(scriptFile, script);
  FileLock lock(std::string(database) + ".lock");
  if (!lock.held()) {
    *output = std::string("cannot lock ") + database + ".lock";
    return false;
  }
  const std::string command = ShellQuoted(isql) + " -q -b -ch ISO8859_1 -user SYSDBA -i " +
                              ShellQuoted(scriptFile) + " " + ShellQuoted(database) + " 2>" +
                              ShellQuoted(errorFile);
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    *output = "cannot run " + command;
    return false;
  }
  // Reads standard output to its end before pclose, which waits for the process and answers its
  // exit status.
  char piece[4096];
  size_t got;
  while ((got = fread(piece, 1, sizeof(piece), pipe)) > 0) output->append(piece, got);
  const int status = pclose(pipe);
  // Error output went to a file through the 2> redirection; it is appended after standard output.
  const std::string errors = FileExists(errorFile) ? ReadWholeFile(errorFile) : std::string();
  *output += errors;
  // Success needs both exit status 0 and empty error output, so a run that exits 0 but writes to
  // standard error still fails.
  return status == 0 && errors.empty();
}

// Example: for name "ID", the line "ID" followed by 30 spaces and "7" passes the check, at moves
// from 2 to 32, and the value is "7". Lines of other columns and the blank lines between rows are
// skipped.
std::vector<std::string> FirebirdListValues(const std::string& output, const std::string& name) {
  std::vector<std::string> values;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(start, end - start);
    start = end + 1;
    // The space check keeps "ID" from matching a line of column "IDX". A line that is only the
    // name is skipped too.
    if (line.size() <= name.size() || line.compare(0, name.size(), name) != 0 ||
        line[name.size()] != ' ') {
      continue;
    }
    size_t at = name.size();
    // For a name longer than 31 characters, the value column is one past the name.
    const size_t valueColumn = std::max(kListValueColumn, name.size() + 1);
    while (at < valueColumn && at < line.size() && line[at] == ' ') ++at;
    values.push_back(line.substr(at));
  }
  return values;
}

}  // namespace kttest
