// Windows-style command-line splitting (see cmdline.h). Owns nothing.
#include "platform/linux/cmdline.h"

namespace plcmd {
namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\t'; }

// The program name starting at *pos; *pos ends past it (and past a closing quote).
std::string ReadProgramName(std::string_view line, size_t* pos) {
  size_t start = *pos;
  if (line[start] == '"') {
    size_t close = line.find('"', start + 1);
    if (close == std::string_view::npos) close = line.size();
    *pos = close < line.size() ? close + 1 : close;
    return std::string(line.substr(start + 1, close - start - 1));
  }
  size_t end = start;
  while (end < line.size() && !IsSeparator(line[end])) ++end;
  *pos = end;
  return std::string(line.substr(start, end - start));
}

// One argument starting at *pos (not a separator); *pos ends at the separator after it.
std::string ReadArgument(std::string_view line, size_t* pos) {
  std::string word;
  bool quoted = false;
  size_t i = *pos;
  while (i < line.size() && (quoted || !IsSeparator(line[i]))) {
    if (line[i] == '\\') {
      size_t backslashes = 0;
      while (i < line.size() && line[i] == '\\') {
        ++backslashes;
        ++i;
      }
      if (i < line.size() && line[i] == '"') {
        word.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          word.push_back('"');
          ++i;
        }
        // An even count leaves the quote to toggle quoting below.
      } else {
        word.append(backslashes, '\\');
      }
      continue;
    }
    if (line[i] == '"') {
      quoted = !quoted;
    } else {
      word.push_back(line[i]);
    }
    ++i;
  }
  *pos = i;
  return word;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> words;
  size_t pos = 0;
  while (pos < line.size() && IsSeparator(line[pos])) ++pos;
  if (pos >= line.size()) return words;
  words.push_back(ReadProgramName(line, &pos));
  for (;;) {
    while (pos < line.size() && IsSeparator(line[pos])) ++pos;
    if (pos >= line.size()) break;
    words.push_back(ReadArgument(line, &pos));
  }
  return words;
}

}  // namespace plcmd
