// The shell's command language: splitting a line into words by its quoting rule, and reading the
// words as one command.
//
// Quoting rule. Words are separated by spaces and tabs. Inside a word, text between double quotes
// keeps its spaces; there \" stands for a double quote and \\ for a backslash. Outside double
// quotes every character, the backslash and the single quote included, stands for itself (single
// quotes belong to the criteria language). A value written as the bare word NULL is the SQL NULL;
// "NULL" in double quotes is the four-letter text. The criteria after "where" and the SELECT
// statement after "load TABLE" are the rest of the line exactly as written, with no quote removed.
// A line may end in one ";", which is dropped; a line starting with "#" is a comment.
//
// Holds no state; parsing never touches the store.
#pragma once

#include <string>
#include <vector>

struct ShellWord {
  std::string text;        // the word with its quotes removed
  size_t end = 0;          // the position in the line just after the word
  size_t equals = std::string::npos;   // the first "=" outside quotes in text, or npos
  bool valueQuoted = false;            // a double quote appeared after that "="
  bool quoted = false;                 // a double quote appeared anywhere in the word
};

// The words of a line. False, with *error saying why, for a double quote that is not closed.
bool SplitShellWords(const std::string& line, std::vector<ShellWord>* words, std::string* error);

enum class ShellVerb {
  kNothing,   // an empty line or a comment
  kTables, kPersonalities, kQueries, kDescribe,
  kSelect, kInsert, kUpdate, kDelete,
  kSave, kLoad, kUnload, kReload,
  kFetch, kQuery, kLog, kFormat, kHelp, kQuit,
};

// One "COLUMN=VALUE" of insert and update.
struct ShellAssignment {
  std::string column;
  std::string value;
  bool isNull = false;
};

struct ShellCommand {
  ShellVerb verb = ShellVerb::kNothing;
  std::string target;        // table, personality, stored query id, log level, format, topic
  bool all = false;          // "all" in place of a table, or of a "where" clause
  bool force = false;        // "-f": go on although changes are unsaved
  bool hasCriteria = false;
  std::string criteria;      // the text after "where", as written
  std::string sortColumn;    // select ... order COLUMN
  bool descending = false;
  std::vector<ShellAssignment> assignments;
  std::string sql;           // load TABLE SELECT ...
};

// Reads a line as one command. False, with *error naming what is wrong (one line, without the
// program's name), for anything that is not a whole command.
bool ParseShellCommand(const std::string& line, ShellCommand* command, std::string* error);

// The name a verb is typed as ("select"); "" for kNothing.
const char* ShellVerbName(ShellVerb verb);
