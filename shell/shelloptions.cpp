// The shell's command-line options; see shelloptions.h.
#include "shell/shelloptions.h"

#include <strings.h>

#include <cstring>

namespace {

// The index is the level number, so ParseLogLevel and LogLevelName both depend on this order.
constexpr const char* kLevelNames[] = {"none", "info", "error", "debug", "trace"};

// The argument of an option that takes one: "--name=value", or the next word.
bool TakeArgument(int argc, const char* const* argv, int* at, const std::string& name,
                  std::string* value, std::string* error) {
  const std::string word = argv[*at];
  // "--file=x.tsl" checked against "--file" is longer than the name and starts with "--file=", so
  // the value is "x.tsl"; "--file=" alone gives an empty value.
  if (word.size() > name.size() && word.compare(0, name.size() + 1, name + "=") == 0) {
    *value = word.substr(name.size() + 1);
    return true;
  }
  // Otherwise the next word is the value, even when it starts with a dash, and *at moves past it
  // so the caller does not read it again.
  if (*at + 1 >= argc) {
    *error = "option " + name + " needs an argument";
    return false;
  }
  *value = argv[++*at];
  return true;
}

bool Matches(const std::string& word, const std::string& name) {
  // The word matches when it is exactly the name or the name followed by "="; "-cfoo" matches
  // neither and ends up as an unknown option.
  return word == name || word.compare(0, name.size() + 1, name + "=") == 0;
}

}  // namespace

bool ParseShellOptions(int argc, const char* const* argv, ShellOptions* options,
                       std::string* error) {
  *options = ShellOptions{};
  // rootGiven catches a second operand; onlyOperands is set by "--", after which every word, even
  // "-x", is an operand.
  bool rootGiven = false, onlyOperands = false;
  for (int at = 1; at < argc; ++at) {
    const std::string word = argv[at];
    std::string value;
    // Empty words and a lone "-" count as operands, so they are taken as the ROOT.
    if (onlyOperands || word.empty() || word[0] != '-' || word == "-") {
      if (rootGiven) {
        *error = "only one ROOT may be given (\"" + word + "\" is a second)";
        return false;
      }
      options->root = word;
      rootGiven = true;
    } else if (word == "--") {
      onlyOperands = true;
    } else if (word == "--help" || word == "-h") {
      options->help = true;
    } else if (word == "--version") {
      options->version = true;
    } else if (word == "--bail") {
      options->bail = true;
    } else if (word == "--csv") {
      // The output-form options overwrite one another, so the last of --csv, --json and --table
      // wins.
      options->format = OutputFormat::kCsv;
    } else if (word == "--json") {
      options->format = OutputFormat::kJson;
    } else if (word == "--table") {
      options->format = OutputFormat::kTable;
    } else if (Matches(word, "-c") || Matches(word, "--command")) {
      // The name passed on follows the spelling used, so an error message names the option as it
      // was typed.
      if (!TakeArgument(argc, argv, &at, word.rfind("--", 0) == 0 ? "--command" : "-c", &value,
                        error)) {
        return false;
      }
      options->scripts.push_back({false, value});
    } else if (Matches(word, "-f") || Matches(word, "--file")) {
      if (!TakeArgument(argc, argv, &at, word.rfind("--", 0) == 0 ? "--file" : "-f", &value,
                        error)) {
        return false;
      }
      options->scripts.push_back({true, value});
    } else if (Matches(word, "-p") || Matches(word, "--personality")) {
      if (!TakeArgument(argc, argv, &at, word.rfind("--", 0) == 0 ? "--personality" : "-p",
                        &value, error)) {
        return false;
      }
      options->personalityFiles.push_back(value);
    } else if (Matches(word, "--log-level")) {
      if (!TakeArgument(argc, argv, &at, "--log-level", &value, error)) return false;
      // The level is only checked here and kept as text; StartStore parses it again.
      if (ParseLogLevel(value) < 0) {
        *error = "\"" + value + "\" is no log level (none, info, error, debug, trace or 0-4)";
        return false;
      }
      options->logLevel = value;
    } else {
      *error = "unknown option \"" + word + "\"";
      return false;
    }
  }
  return true;
}

int ParseLogLevel(const std::string& text) {
  // Names are compared without regard to case, so "DEBUG" gives 3; the digit form accepts a single
  // digit only, so "03" gives -1.
  for (int level = 0; level < 5; ++level) {
    if (strcasecmp(text.c_str(), kLevelNames[level]) == 0) return level;
  }
  if (text.size() == 1 && text[0] >= '0' && text[0] <= '4') return text[0] - '0';
  return -1;
}

const char* LogLevelName(int level) {
  // Out-of-range numbers are clamped rather than used as an index: -1 gives "none" and 7 gives
  // "trace".
  if (level < 0) return "none";
  return kLevelNames[level > 4 ? 4 : level];
}
