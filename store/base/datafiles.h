// The store's configuration files: where a loader finds its file, and the file's lines.
//
// A loader names its file ("connparams.txt") and may pass a path of its own. The file is looked
// for at that path, or without one at "../data/<name>" relative to the current directory, and
// then at "<root>/data/<name>" when a root is set. With no root there is no second place: an
// empty root would make it the filesystem's own "/data", which belongs to whoever mounted it.
// A DataFile owns its open stream and closes it when it goes; nothing here is process-wide.
#pragma once

#include <fstream>
#include <string>
#include <vector>

// The places a configuration file is looked for, in the order they are tried.
std::vector<std::string> DataFilePlaces(const char* callerPath, const char* fileName);

class DataFile {
 public:
  DataFile() = default;
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;

  // Opens the first of DataFilePlaces that opens; the place under the root is logged as
  // "Opening <path>" at DEBUG level before it is tried. False when no place opens.
  bool Open(const char* callerPath, const char* fileName);
  // Opens exactly path (a file the caller has placed itself). False when it does not open.
  bool OpenPath(const std::string& path);

  // The path that was opened; empty while none is.
  const std::string& path() const { return path_; }
  // The opened path up to and including its last '/', where files named by this one are looked
  // for; empty for a path without one.
  std::string directory() const;

  // Reads the next line, of any length and with any bytes, without its line end ("\n" or
  // "\r\n"). *ended is false for a last line that stops at the end of the file instead. False
  // when no line is left.
  bool ReadLine(std::string* line, bool* ended = nullptr);

 private:
  std::ifstream stream_;
  std::string path_;
};
