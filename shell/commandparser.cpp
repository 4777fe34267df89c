// The shell's command language; see commandparser.h.
#include "shell/commandparser.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>

namespace {

struct VerbName {
  const char* name;
  ShellVerb verb;
};

// Lookups in both directions scan this table in order. Both "quit" and "exit" read as kQuit, but
// ShellVerbName returns the first match, so kQuit is shown as "quit". Moving "exit" above "quit"
// would change that name.
constexpr VerbName kVerbs[] = {
    {"tables", ShellVerb::kTables}, {"personalities", ShellVerb::kPersonalities},
    {"queries", ShellVerb::kQueries}, {"describe", ShellVerb::kDescribe},
    {"select", ShellVerb::kSelect}, {"insert", ShellVerb::kInsert},
    {"update", ShellVerb::kUpdate}, {"delete", ShellVerb::kDelete},
    {"save", ShellVerb::kSave}, {"load", ShellVerb::kLoad},
    {"unload", ShellVerb::kUnload}, {"reload", ShellVerb::kReload},
    {"fetch", ShellVerb::kFetch}, {"query", ShellVerb::kQuery},
    {"log", ShellVerb::kLog}, {"format", ShellVerb::kFormat},
    {"help", ShellVerb::kHelp}, {"quit", ShellVerb::kQuit}, {"exit", ShellVerb::kQuit}};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool Is(const ShellWord& word, const char* keyword) {
  // Matching ignores case, and a word containing any double quote never matches a keyword. This
  // lets "where" or "all" in quotes be used as a name or a value.
  return !word.quoted && strcasecmp(word.text.c_str(), keyword) == 0;
}

std::string Trimmed(const std::string& text) {
  size_t first = 0, last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// The line without its blanks at the ends and without one final ";".
std::string WithoutEnd(const std::string& line) {
  std::string text = Trimmed(line);
  // Only one ";" is removed, so "a;;" keeps "a;". The second trim turns "x ;" into "x".
  if (!text.empty() && text.back() == ';') text = Trimmed(text.substr(0, text.size() - 1));
  return text;
}

// Reads the words of one command, position by position.
class CommandReader {
 public:
  // line_ is held by reference, and the word end offsets index into it. The line must be the exact
  // text the words were split from, and it must outlive the reader.
  CommandReader(const std::string& line, std::vector<ShellWord> words, ShellCommand* command,
                std::string* error)
      : line_(line), words_(std::move(words)), command_(command), error_(error) {}

  // Precondition: words_ is non-empty. A word matching no entry leaves the verb at kNothing, as
  // reset by ParseShellCommand, and falls through to the unknown-command message.
  bool Read() {
    const std::string verbName = words_[0].text;
    for (const VerbName& entry : kVerbs) {
      if (Is(words_[0], entry.name)) command_->verb = entry.verb;
    }
    next_ = 1;
    // Each case lists the verb's grammar as a chain that stops at the first part that fails. The
    // final End() refuses any words left over.
    switch (command_->verb) {
      case ShellVerb::kTables:
      case ShellVerb::kPersonalities:
      case ShellVerb::kQueries:
      case ShellVerb::kQuit:
        return End();
      case ShellVerb::kDescribe:
        return Name("a table") && End();
      case ShellVerb::kSelect:
        return Name("a table") && Order() && OptionalWhere() && End();
      case ShellVerb::kInsert:
        return Name("a table") && Assignments() && End();
      case ShellVerb::kUpdate:
        return Name("a table") && Assignments() && WhereOrAll() && End();
      case ShellVerb::kDelete:
        return Name("a table") && WhereOrAll() && End();
      case ShellVerb::kSave:
        return NameOrAll("a table or all") && End();
      case ShellVerb::kLoad:
        return Name("a table") && RestAsSql();
      case ShellVerb::kUnload:
        return Force() && NameOrAll("a table or all") && End();
      case ShellVerb::kReload:
        // For reload, the table is optional: with no word left, AtEnd() short-circuits Name().
        return Force() && (AtEnd() || Name("a table")) && End();
      case ShellVerb::kFetch:
        return Name("a personality") && OptionalWhere() && End();
      case ShellVerb::kQuery:
        return QueryId() && End();
      case ShellVerb::kLog:
        return LogLevel() && End();
      case ShellVerb::kFormat:
        return Format() && End();
      case ShellVerb::kHelp:
        return (AtEnd() || Name("a command")) && End();
      case ShellVerb::kNothing:
        break;
    }
    return Fail("unknown command \"" + verbName + "\" (type help for the commands)");
  }

 private:
  bool AtEnd() const { return next_ >= words_.size(); }
  const char* verb() const { return ShellVerbName(command_->verb); }

  bool Fail(const std::string& message) {
    *error_ = message;
    return false;
  }

  bool End() {
    if (AtEnd()) return true;
    return Fail(std::string(verb()) + ": unexpected \"" + words_[next_].text + "\"");
  }

  bool Name(const char* what) {
    // A quoted empty word ("") counts as missing, the same as no word at all.
    if (AtEnd() || words_[next_].text.empty()) {
      return Fail(std::string(verb()) + ": " + what + " is missing");
    }
    command_->target = words_[next_++].text;
    return true;
  }

  bool NameOrAll(const char* what) {
    if (!AtEnd() && Is(words_[next_], "all")) {
      command_->all = true;
      ++next_;
      return true;
    }
    return Name(what);
  }

  bool Force() {
    if (!AtEnd() && Is(words_[next_], "-f")) {
      command_->force = true;
      ++next_;
    }
    return true;
  }

  bool Order() {
    if (AtEnd() || !Is(words_[next_], "order")) return true;
    ++next_;
    // A bare "where" right after "order" is taken as the missing column rather than as a column
    // name. "asc" is accepted and changes nothing.
    if (AtEnd() || Is(words_[next_], "where")) {
      return Fail("select: order needs a column");
    }
    command_->sortColumn = words_[next_++].text;
    if (!AtEnd() && Is(words_[next_], "desc")) {
      command_->descending = true;
      ++next_;
    } else if (!AtEnd() && Is(words_[next_], "asc")) {
      ++next_;
    }
    return true;
  }

  // "where" takes the rest of the line as written.
  bool Where() {
    // Cuts the raw line just after the "where" word, so the criteria keep their quotes and
    // spacing. next_ is then moved to the end so that End() passes.
    const std::string rest = Trimmed(line_.substr(words_[next_].end));
    if (rest.empty()) return Fail(std::string(verb()) + ": where needs a criteria text");
    command_->hasCriteria = true;
    command_->criteria = rest;
    next_ = words_.size();
    return true;
  }

  bool OptionalWhere() {
    if (AtEnd()) return true;
    if (!Is(words_[next_], "where")) {
      return Fail(std::string(verb()) + ": expected where, found \"" + words_[next_].text + "\"");
    }
    return Where();
  }

  bool WhereOrAll() {
    if (!AtEnd() && Is(words_[next_], "all")) {
      command_->all = true;
      ++next_;
      return true;
    }
    if (AtEnd() || !Is(words_[next_], "where")) {
      return Fail(std::string(verb()) + ": where CRITERIA or all is required");
    }
    return Where();
  }

  bool Assignments() {
    // The loop stops at an unquoted "where" or "all", which belong to update's clause.
    while (!AtEnd() && !Is(words_[next_], "where") && !Is(words_[next_], "all")) {
      const ShellWord& word = words_[next_];
      // The column is cut at the first "=" outside quotes. a=b=c gives column a and value b=c. A
      // word quoted whole, such as "a=b", has no such "=" and is refused, as is "=x", which has an
      // empty column.
      if (word.equals == std::string::npos || word.equals == 0) {
        return Fail(std::string(verb()) + ": \"" + word.text + "\" is not COLUMN=VALUE");
      }
      ShellAssignment assignment;
      assignment.column = word.text.substr(0, word.equals);
      assignment.value = word.text.substr(word.equals + 1);
      // The match is case-sensitive. A bare NULL is the SQL NULL, while a="NULL" or a=NU"LL" is
      // text because valueQuoted is set.
      assignment.isNull = !word.valueQuoted && assignment.value == "NULL";
      command_->assignments.push_back(std::move(assignment));
      ++next_;
    }
    if (command_->assignments.empty()) {
      return Fail(std::string(verb()) + ": at least one COLUMN=VALUE is required");
    }
    return true;
  }

  bool RestAsSql() {
    if (AtEnd()) return true;
    // Takes everything after the table name, the word before next_, exactly as written. Without
    // such text, sql stays empty.
    command_->sql = Trimmed(line_.substr(words_[next_ - 1].end));
    next_ = words_.size();
    return true;
  }

  bool QueryId() {
    if (AtEnd()) return Fail("query: a stored query number is missing");
    const std::string& text = words_[next_].text;
    errno = 0;
    char* stop = nullptr;
    const long value = strtol(text.c_str(), &stop, 10);
    // strtol alone would accept "+5", " 5" or "-0"; the digit-only check refuses them. errno
    // catches overflow of long, and the upper bound keeps the number within 32-bit int.
    if (text.empty() || *stop != '\0' || errno != 0 || value < 0 || value > 2147483647L ||
        text.find_first_not_of("0123456789") != std::string::npos) {
      return Fail("query: \"" + text + "\" is not a stored query number");
    }
    // The number is kept as its text; only its form is checked here.
    command_->target = text;
    ++next_;
    return true;
  }

  bool LogLevel() {
    // A bare "log" is valid and leaves target empty. Otherwise the form must be "log level X".
    if (AtEnd()) return true;
    if (!Is(words_[next_], "level")) {
      return Fail("log: expected level, found \"" + words_[next_].text + "\"");
    }
    ++next_;
    return Name("a level");
  }

  bool Format() {
    if (AtEnd()) return Fail("format: table, csv or json is missing");
    for (const char* name : {"table", "csv", "json"}) {
      if (Is(words_[next_], name)) {
        // The canonical lowercase name is stored, so typing "CSV" gives "csv".
        command_->target = name;
        ++next_;
        return true;
      }
    }
    return Fail("format: \"" + words_[next_].text + "\" is none of table, csv, json");
  }

  const std::string& line_;
  std::vector<ShellWord> words_;
  size_t next_ = 0;
  ShellCommand* command_;
  std::string* error_;
};

}  // namespace

bool SplitShellWords(const std::string& line, std::vector<ShellWord>* words, std::string* error) {
  words->clear();
  size_t at = 0;
  while (true) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (at >= line.size()) return true;
    ShellWord word;
    bool inQuotes = false;
    // A quote toggles quoting anywhere in a word without ending it. ab"c d"e is one word, abc de.
    for (; at < line.size() && (inQuotes || !IsBlank(line[at])); ++at) {
      const char c = line[at];
      if (c == '"') {
        inQuotes = !inQuotes;
        word.quoted = true;
        // The flag is set by any quote after the first unquoted "=", including a closing one.
        if (word.equals != std::string::npos) word.valueQuoted = true;
      } else if (inQuotes && c == '\\' && at + 1 < line.size() &&
                 (line[at + 1] == '"' || line[at + 1] == '\\')) {
        word.text.push_back(line[++at]);
      } else {
        // An "=" inside quotes never becomes the split point.
        if (c == '=' && !inQuotes && word.equals == std::string::npos) {
          word.equals = word.text.size();
        }
        word.text.push_back(c);
      }
    }
    if (inQuotes) {
      *error = "a double quote is not closed";
      return false;
    }
    // end is the offset just past the word, in the same text that was split. Where and RestAsSql
    // rely on this offset.
    word.end = at;
    words->push_back(std::move(word));
  }
}

bool ParseShellCommand(const std::string& line, ShellCommand* command, std::string* error) {
  *command = ShellCommand{};
  const std::string text = WithoutEnd(line);
  if (text.empty() || text[0] == '#') return true;
  std::vector<ShellWord> words;
  if (!SplitShellWords(text, &words, error)) return false;
  if (words.empty()) return true;
  // The trimmed text is passed, not line, because the word offsets were computed on it.
  return CommandReader(text, std::move(words), command, error).Read();
}

const char* ShellVerbName(ShellVerb verb) {
  for (const VerbName& entry : kVerbs) {
    if (entry.verb == verb) return entry.name;
  }
  // kNothing and any verb missing from kVerbs give "".
  return "";
}
