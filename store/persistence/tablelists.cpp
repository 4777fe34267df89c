// The store's list files: reading them and parsing their lines; see tablelists.h.
#include "store/persistence/tablelists.h"

#include "agent/logging/logwriter.h"
#include "common/textscan.h"
#include "store/base/datafiles.h"
#include "store/base/tesselroot.h"

namespace {

// The lines of text without their line ends; a CR before the newline (or at the very end) goes.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The next start is taken before end is trimmed; without a newline it is text.size(), which
    // ends the loop, so a last line without a line end is still kept and a text ending in "\n"
    // gives no empty last line.
    const size_t next = end == std::string::npos ? text.size() : end + 1;
    if (end == std::string::npos) end = text.size();
    // The end > start check keeps an empty line from looking before its own start; "a\r\n" gives
    // "a".
    if (end > start && text[end - 1] == '\r') --end;
    lines.push_back(text.substr(start, end - start));
    start = next;
  }
  return lines;
}

// Everything the file still holds, its lines joined by "\n".
void ReadRest(DataFile* file, std::string* text, std::string* folder) {
  text->clear();
  std::string line;
  bool ended = false;
  while (file->ReadLine(&line, &ended)) {
    text->append(line);
    // Only a line that had a line end gets "\n" back, so a last line without one is not given an
    // extra newline.
    if (ended) text->push_back('\n');
  }
  *folder = file->directory();
}

}  // namespace

std::vector<LoadListEntry> ParseLoadTableList(const std::string& text) {
  std::vector<LoadListEntry> entries;
  for (const std::string& line : SplitLines(text)) {
    LoadListEntry entry;
    const size_t space = line.find(' ');
    // With no space, substr takes the whole line; "T1 select a from T1" gives name "T1" and rest
    // "select a from T1". A line starting with a space has an empty name and is skipped.
    entry.tableName = line.substr(0, space);
    if (entry.tableName.empty()) continue;
    if (space != std::string::npos) {
      entry.hasRest = true;
      const std::string rest = line.substr(space + 1);
      // Only these two spellings mark a query; anything else after the name is a remark.
      if (rest.find("select") != std::string::npos || rest.find("SELECT") != std::string::npos) {
        // A mixed-case "Select" matches neither spelling, so it stays a remark and the table loads
        // whole.
        entry.query = rest;
      }
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<std::string> ParseSaveTablesList(const std::string& text) {
  std::vector<std::string> names;
  for (const std::string& line : SplitLines(text)) {
    std::string name = line.substr(0, line.find(' '));
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

std::vector<std::string> ParseDefaultDataList(const std::string& text) {
  std::vector<std::string> names;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && IsBlankChar(text[at])) ++at;
    const size_t start = at;
    while (at < text.size() && !IsBlankChar(text[at])) ++at;
    // Only a run of non-blank characters is kept, so leading, trailing or repeated blanks add no
    // empty names.
    if (at > start) names.push_back(text.substr(start, at - start));
  }
  return names;
}

bool ReadListFile(const char* name, bool rootOnly, std::string* text, std::string* folder) {
  // Null arguments fail before any output is touched; otherwise *text is replaced, not appended
  // to.
  if (name == nullptr || text == nullptr || folder == nullptr) return false;
  DataFile file;
  if (rootOnly) {
    std::string path;
    // Without a root path no file is tried at all.
    if (!RootDataFilePath(name, &path)) return false;
    LogDebug("Opening %s\n", path.c_str());
    if (!file.OpenPath(path)) return false;
  } else if (!file.Open(nullptr, name)) {
    return false;
  }
  ReadRest(&file, text, folder);
  return true;
}

bool ReadListFileAt(const char* path, std::string* text, std::string* folder) {
  if (path == nullptr || text == nullptr || folder == nullptr) return false;
  DataFile file;
  if (!file.OpenPath(path)) return false;
  ReadRest(&file, text, folder);
  return true;
}
