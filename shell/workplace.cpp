// Where the shell runs; see workplace.h.
#include "shell/workplace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Compares device and inode, so "../data" reached through the logs folder matches only when it is
// the very directory `data`. False when either stat fails or the first is not a directory.
bool SameDirectory(const std::string& a, const std::string& b) {
  struct stat first = {}, second = {};
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
         S_ISDIR(first.st_mode) && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool IsDirectory(const std::string& path) {
  struct stat status = {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// unixODBC reads ODBCSYSINI and ODBCINI when it first connects, after the move: a relative path
// given by the user must keep naming the file it named where the shell started.
void MakeOdbcConfigurationPathsAbsolute(const std::string& startDirectory) {
  // Unset, empty and absolute values are left alone; a relative one is rewritten against the start
  // directory.
  for (const char* variable : {"ODBCSYSINI", "ODBCINI"}) {
    const char* value = getenv(variable);
    if (value == nullptr || value[0] == '\0' || value[0] == '/') continue;
    setenv(variable, AbsolutePath(value, startDirectory).c_str(), 1);
  }
}

std::string CurrentDirectory() {
  // On failure the text is empty, and AbsolutePath with an empty base returns the path unchanged.
  char* current = getcwd(nullptr, 0);
  std::string text = current != nullptr ? current : "";
  free(current);
  return text;
}

}  // namespace

// Base "/home/u" and path "odbc.ini" give "/home/u/odbc.ini"; base "/" gives "/odbc.ini" without a
// doubled slash.
std::string AbsolutePath(const std::string& path, const std::string& base) {
  if (path.empty() || path[0] == '/') return path;
  return base + (base.empty() || base.back() == '/' ? "" : "/") + path;
}

bool PrepareWorkplace(const std::string& rootArgument, std::string* root, std::string* error) {
  // realpath resolves links and "..", so *root is canonical; it fails for a missing root.
  char* resolved = realpath(rootArgument.empty() ? "." : rootArgument.c_str(), nullptr);
  if (resolved == nullptr) {
    *error = "the root " + rootArgument + " cannot be used: " + strerror(errno);
    return false;
  }
  *root = resolved;
  free(resolved);
  const std::string data = *root + "/data", logs = *root + "/logs";
  if (!IsDirectory(data)) {
    *error = "the root " + *root + " has no data folder (" + data + ")";
    return false;
  }
  if (!IsDirectory(logs) && mkdir(logs.c_str(), 0755) != 0) {
    *error = "cannot make the logs folder " + logs + ": " + strerror(errno);
    return false;
  }
  // Must run before chdir, since the start directory is read from getcwd.
  MakeOdbcConfigurationPathsAbsolute(CurrentDirectory());
  if (chdir(logs.c_str()) != 0) {
    *error = "cannot work in " + logs + ": " + strerror(errno);
    return false;
  }
  // Checked after the move because "../data" is resolved from the logs folder; if that folder is a
  // link elsewhere, its parent differs.
  if (!SameDirectory("../data", data)) {
    *error = "the parent of " + logs + " is not " + *root +
             " (a symbolic link?): the store would read another data folder";
    return false;
  }
  return true;
}
