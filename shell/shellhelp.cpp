// The shell's help texts; see shellhelp.h.
#include "shell/shellhelp.h"

#include <strings.h>

namespace {

// name is what help COMMAND is matched against; text is the entry printed as it stands, with its
// synopsis on the first line and its description indented below.
struct CommandHelp {
  const char* name;
  const char* text;
};

// One entry per command: its synopsis lines, then what it does.
constexpr CommandHelp kCommands[] = {
    {"tables", "  tables\n      The dictionary's tables and the loaded views: loaded or not, rows in"
               " memory,\n      rows changed and not yet saved.\n"},
    {"personalities", "  personalities\n      The personalities read: dominant and constituent "
                      "tables.\n"},
    {"queries", "  queries\n      The stored queries: number and SELECT statement.\n"},
    {"describe", "  describe TABLE\n      The table's columns (type, size, key, NULL allowed, "
                 "default, generator)\n      and foreign keys.\n"},
    {"select", "  select TABLE [order COLUMN [asc|desc]] [where CRITERIA]\n      The rows of a "
               "loaded table on which the criteria text is true (every row\n      without one), "
               "sorted by COLUMN when asked. Rows deleted but not yet\n      saved are not "
               "shown.\n"},
    {"insert", "  insert TABLE COLUMN=VALUE...\n      Adds a row to a loaded table; the columns "
               "not named get their generated\n      keys and defaults. Shows the row as "
               "added.\n"},
    {"update", "  update TABLE COLUMN=VALUE... where CRITERIA | all\n      Sets the values in "
               "every row the criteria selects (all: every row).\n      Key columns cannot be "
               "changed.\n"},
    {"delete", "  delete TABLE where CRITERIA | all\n      Deletes the rows the criteria selects "
               "(all: every row).\n"},
    {"save", "  save TABLE | all\n      Writes the table's changed rows (all: every table's) to "
             "the database.\n"},
    {"load", "  load TABLE [SELECT-STATEMENT]\n      Loads the whole table, or the rows of the "
             "statement (the rest of the\n      line, passed to the database as written).\n"},
    {"unload", "  unload [-f] TABLE | all\n      Removes a table (all: every table) from memory. "
               "Refused while it has\n      unsaved changes, unless -f.\n"},
    {"reload", "  reload [-f] [TABLE]\n      Loads the table again (as loadtablelist.txt says "
               "when it names it),\n      or without TABLE every table of loadtablelist.txt. "
               "Refused while\n      changes are unsaved, unless -f.\n"},
    {"fetch", "  fetch PERSONALITY [where CRITERIA]\n      The data object of the personality: "
              "its tables' rows, selected in the\n      database by the criteria (each column is "
              "looked for in the dominant\n      table first, then in the constituent tables "
              "in order).\n"},
    {"query", "  query NUMBER\n      Runs the stored query and shows its rows.\n"},
    {"log", "  log\n  log level none|info|error|debug|trace\n      Shows the log's path and "
            "level, or sets the level.\n"},
    {"format", "  format table|csv|json\n      The output form of the commands that follow.\n"},
    {"help", "  help [COMMAND]\n      This list, or one command's entry.\n"},
    {"quit", "  quit | exit\n      Ends the session (so does the end of input, Ctrl-D).\n"},
};

// Only the usage text prints this; the command summary points to tessel --help for it instead.
constexpr const char kQuoting[] =
    "Quoting: words are separated by blanks. Text in double quotes keeps its blanks\n"
    "(NAME=\"Lyon office\"); inside them \\\" is a quote and \\\\ a backslash. Single quotes\n"
    "belong to the criteria language and are kept. The bare word NULL is the SQL NULL\n"
    "(\"NULL\" in quotes is the text). The CRITERIA after where, and the statement after\n"
    "load TABLE, are the rest of the line as written. Criteria: name op value, joined by\n"
    "and/or, with parentheses; op is one of < > <= >= = !=; values are numbers or\n"
    "'quoted texts'. A final ; is dropped; lines starting with # are comments.\n";

}  // namespace

std::string ShellUsageText() {
  // The option lines are laid out in fixed columns. The entry texts indent synopses by two spaces
  // and descriptions by six, so the commands read alike here and in the help command.
  std::string text =
      "Usage: tessel [OPTIONS] [ROOT]\n"
      "The command-line host of the Tessel store: starts the store on ROOT (its data/ and\n"
      "logs/; the current directory when omitted), runs commands, and shuts the store down.\n"
      "\n"
      "Options:\n"
      "  -c, --command COMMAND    run COMMAND (may be repeated), then end\n"
      "  -f, --file FILE          run the commands of FILE (- is standard input), then end\n"
      "  --bail                   stop a script at its first failed command\n"
      "  --csv, --json, --table   output form (default: table)\n"
      "  -p, --personality FILE   read this personality file (may be repeated) in place of\n"
      "                           ROOT/data/personality-*.xml\n"
      "  --log-level LEVEL        none, info, error, debug or trace (or 0-4)\n"
      "  --help, --version\n"
      "Without -c or -f, commands are read from the terminal (line editing, history in\n"
      "~/.tessel_history), or from standard input when it is not a terminal.\n"
      "\n"
      "Commands:\n";
  // Commands appear in kCommands order, the same order the help summary uses, so adding a command
  // means adding one entry to that array.
  for (const CommandHelp& command : kCommands) text += command.text;
  text += std::string("\n") + kQuoting +
          "\n"
          "Exit status: 0 when every command succeeded, 1 when one failed (or changes were\n"
          "left unsaved by a script), 2 when the store could not start or the usage was wrong.\n";
  return text;
}

bool ShellCommandHelp(const std::string& topic, std::string* text) {
  // An empty topic gives the summary of every command rather than a lookup.
  if (topic.empty()) {
    *text = "Commands:\n";
    // Only each entry's first line is kept, up to and including its line end: "  tables\n      The
    // dictionary's ..." gives "  tables\n". For log, whose entry has two synopsis lines, only the
    // first one, "  log", appears.
    for (const CommandHelp& command : kCommands) {
      *text += std::string(command.text).substr(0, std::string(command.text).find('\n') + 1);
    }
    *text += "Type help COMMAND for one command, and see tessel --help for the quoting rule.\n";
    return true;
  }
  for (const CommandHelp& command : kCommands) {
    // Matching ignores case, so HELP Select finds select. The word exit has no entry of its own
    // and shows quit's, whose synopsis names both words.
    if (strcasecmp(topic.c_str(), command.name) == 0 ||
        (strcasecmp(topic.c_str(), "exit") == 0 && std::string(command.name) == "quit")) {
      *text = command.text;
      return true;
    }
  }
  // On an unknown topic *text is left as it was, and the caller reports the unknown command.
  return false;
}
