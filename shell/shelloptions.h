// The shell's command-line options.
//
// Holds no state: the options are read into a plain record that main() hands on.
#pragma once

#include <string>
#include <vector>

#include "shell/outputformat.h"

// One script source: a command given with -c, or a file given with -f ("-": standard input).
struct ScriptSource {
  bool isFile = false;
  std::string text;   // the command, or the file's path
};

struct ShellOptions {
  std::string root;                           // "" means the current directory
  std::vector<ScriptSource> scripts;          // in the order given; none: read standard input
  bool bail = false;
  OutputFormat format = OutputFormat::kTable;
  std::vector<std::string> personalityFiles;  // -p; none: the data folder's personality-*.xml
  std::string logLevel;                       // "" keeps the store's default
  bool help = false;
  bool version = false;
};

// Reads argv. False, with *error naming the fault (one line), for an unknown option, a missing
// argument or more than one ROOT.
bool ParseShellOptions(int argc, const char* const* argv, ShellOptions* options,
                       std::string* error);

// A log level name (none, info, error, debug, trace) or digit 0 to 4 as its number; -1 otherwise.
int ParseLogLevel(const std::string& text);
// The name of a log level number (levels above 4 are "trace").
const char* LogLevelName(int level);
