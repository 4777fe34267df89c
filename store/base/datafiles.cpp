// The store's configuration files; see datafiles.h.
#include "store/base/datafiles.h"

#include "agent/logging/logwriter.h"
#include "store/base/tesselroot.h"

// A caller path replaces the relative place. For "connparams.txt" with root "/srv/t", the result
// is "../data/connparams.txt", then "/srv/t/data/connparams.txt".
std::vector<std::string> DataFilePlaces(const char* callerPath, const char* fileName) {
  std::vector<std::string> places;
  places.push_back(callerPath != nullptr ? std::string(callerPath)
                                         : RelativeDataFilePath(fileName));
  std::string underRoot;
  if (RootDataFilePath(fileName, &underRoot)) places.push_back(underRoot);
  return places;
}

bool DataFile::Open(const char* callerPath, const char* fileName) {
  const std::vector<std::string> places = DataFilePlaces(callerPath, fileName);
  for (size_t i = 0; i < places.size(); ++i) {
    if (i > 0) LogDebug("Opening %s\n", places[i].c_str());
    if (OpenPath(places[i])) return true;
  }
  return false;
}

bool DataFile::OpenPath(const std::string& path) {
  // Resetting first leaves path() empty after a failed open, even when an earlier open succeeded.
  if (stream_.is_open()) stream_.close();
  stream_.clear();
  path_.clear();
  stream_.open(path, std::ios::in | std::ios::binary);
  if (!stream_.is_open()) return false;
  path_ = path;
  return true;
}

std::string DataFile::directory() const {
  const size_t slash = path_.rfind('/');
  // For "/srv/t/data/x.txt", this gives "/srv/t/data/".
  return slash == std::string::npos ? std::string() : path_.substr(0, slash + 1);
}

bool DataFile::ReadLine(std::string* line, bool* ended) {
  if (!stream_.is_open() || !std::getline(stream_, *line)) return false;
  // getline sets eof only when the line ran to the end of the file without '\n'. So a trailing
  // '\r' is dropped only from lines that had a line end.
  const bool hasLineEnd = !stream_.eof();
  if (hasLineEnd && !line->empty() && line->back() == '\r') line->pop_back();
  if (ended != nullptr) *ended = hasLineEnd;
  return true;
}
