// The shell's command language: the quoting rule, each command's shape, and that no line of
// random bytes crashes the parser or is taken as a command without its parts.
#include "shell/commandparser.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Parses a line that must be accepted, failing the test with the error text otherwise, and returns
// the command for the checks.
ShellCommand Parsed(const std::string& line) {
  ShellCommand command;
  std::string error;
  EXPECT_TRUE(ParseShellCommand(line, &command, &error)) << line << ": " << error;
  return command;
}

// The reverse of Parsed: the line must be refused, and the error message is returned so the test
// can match it.
std::string Refusal(const std::string& line) {
  ShellCommand command;
  std::string error;
  EXPECT_FALSE(ParseShellCommand(line, &command, &error)) << line;
  return error;
}

TEST(CommandParserTest, QuotesGroupBlanksAndEscapeOnlyQuoteAndBackslash) {
  std::vector<ShellWord> words;
  std::string error;
  ASSERT_TRUE(SplitShellWords(R"(a "b c"d NAME="x \"y\" \\ \n" it's)", &words, &error));
  ASSERT_EQ(4u, words.size());
  EXPECT_EQ("a", words[0].text);
  EXPECT_EQ("b cd", words[1].text);
  EXPECT_EQ(R"(NAME=x "y" \ \n)", words[2].text);
  // equals is the offset of the first '=' in the word's text: NAME has four characters, so 4.
  EXPECT_EQ(4u, words[2].equals);
  // Records that quotes appeared after the '='.
  EXPECT_TRUE(words[2].valueQuoted);
  EXPECT_EQ("it's", words[3].text);
  // An unclosed double quote makes the whole split fail.
  EXPECT_FALSE(SplitShellWords("a \"b", &words, &error));
  EXPECT_EQ("a double quote is not closed", error);
}

TEST(CommandParserTest, SelectTakesOrderAndTheRestOfTheLineAsCriteria) {
  // With leading blanks, a mixed-case verb, an order clause and a trailing semicolon, the criteria
  // are the rest of the line after where: trimmed, the semicolon dropped, inner blanks and quotes
  // kept.
  ShellCommand command = Parsed("  SELECT Devices order RAM_MB desc where  HOST_NAME = 'a  b' "
                                "and RAM_MB > 5 ;");
  EXPECT_EQ(ShellVerb::kSelect, command.verb);
  EXPECT_EQ("Devices", command.target);
  EXPECT_EQ("RAM_MB", command.sortColumn);
  EXPECT_TRUE(command.descending);
  EXPECT_TRUE(command.hasCriteria);
  EXPECT_EQ("HOST_NAME = 'a  b' and RAM_MB > 5", command.criteria);

  // Without where or order, hasCriteria is false and sortColumn is empty.
  command = Parsed("select Sites");
  EXPECT_FALSE(command.hasCriteria);
  EXPECT_TRUE(command.sortColumn.empty());
}

TEST(CommandParserTest, AssignmentsKeepQuotedTextsAndTellTheBareNull) {
  // A bare NULL sets isNull; a quoted "NULL" is the text NULL; X= with nothing after it gives an
  // empty value that is not null.
  ShellCommand command = Parsed(R"(insert Sites NAME="Lyon office" COUNTRY=NULL NOTE="NULL" X=)");
  ASSERT_EQ(4u, command.assignments.size());
  EXPECT_EQ("NAME", command.assignments[0].column);
  EXPECT_EQ("Lyon office", command.assignments[0].value);
  EXPECT_TRUE(command.assignments[1].isNull);
  EXPECT_FALSE(command.assignments[2].isNull);
  EXPECT_EQ("NULL", command.assignments[2].value);
  EXPECT_EQ("", command.assignments[3].value);
  EXPECT_FALSE(command.assignments[3].isNull);

  // Only the first '=' splits column from value, so the quoted a=b stays whole.
  command = Parsed("update Devices RAM_MB=4096 NOTES=\"a=b\" where HOST_NAME = 'x'");
  ASSERT_EQ(2u, command.assignments.size());
  EXPECT_EQ("a=b", command.assignments[1].value);
  EXPECT_EQ("HOST_NAME = 'x'", command.criteria);
  // all takes the place of a where clause for delete.
  EXPECT_TRUE(Parsed("delete Devices all").all);
}

TEST(CommandParserTest, EveryOtherCommandHasItsShape) {
  // Empty lines and lines whose first non-blank is # parse as kNothing instead of failing.
  EXPECT_EQ(ShellVerb::kNothing, Parsed("").verb);
  EXPECT_EQ(ShellVerb::kNothing, Parsed("   # a comment").verb);
  EXPECT_EQ(ShellVerb::kTables, Parsed("tables").verb);
  EXPECT_EQ(ShellVerb::kQuit, Parsed("exit").verb);
  EXPECT_EQ("Packages", Parsed("describe Packages").target);
  EXPECT_TRUE(Parsed("save all").all);
  // load keeps everything after the table name as the SQL text, unsplit.
  ShellCommand load = Parsed("load Packages select * from Packages where PRIORITY > 1");
  EXPECT_EQ("select * from Packages where PRIORITY > 1", load.sql);
  // -f sets force and may be combined with all.
  ShellCommand unload = Parsed("unload -f all");
  EXPECT_TRUE(unload.force && unload.all);
  // reload accepts no table at all, leaving target empty.
  EXPECT_TRUE(Parsed("reload").target.empty());
  EXPECT_EQ("Sites", Parsed("reload -f Sites").target);
  EXPECT_EQ("DEVICE_ID = 3", Parsed("fetch DeviceEstate where DEVICE_ID = 3").criteria);
  EXPECT_EQ("2", Parsed("query 2").target);
  EXPECT_EQ("debug", Parsed("log level debug").target);
  // The format value is lowercased, so JSON becomes json.
  EXPECT_EQ("json", Parsed("format JSON").target);
  EXPECT_EQ("select", Parsed("help select").target);
}

TEST(CommandParserTest, IncompleteOrUnknownCommandsSayWhatIsWrong) {
  // Each line must be refused with a message containing the given text; out-of-range and negative
  // query numbers are refused like words, and a quoted select is not taken as the verb.
  const struct {
    const char* line;
    const char* says;
  } cases[] = {
      {"frobnicate", "unknown command \"frobnicate\" (type help for the commands)"},
      {"select", "select: a table is missing"},
      {"select Devices where", "select: where needs a criteria text"},
      {"select Devices order", "select: order needs a column"},
      {"select Devices HOST_NAME = 'x'", "select: expected where, found \"HOST_NAME\""},
      {"insert Sites", "insert: at least one COLUMN=VALUE is required"},
      {"insert Sites NAME", "insert: \"NAME\" is not COLUMN=VALUE"},
      {"insert Sites =x", "insert: \"=x\" is not COLUMN=VALUE"},
      {"update Sites NAME=x", "update: where CRITERIA or all is required"},
      {"delete Sites", "delete: where CRITERIA or all is required"},
      {"tables now", "tables: unexpected \"now\""},
      {"query two", "query: \"two\" is not a stored query number"},
      {"query 99999999999", "query: \"99999999999\" is not a stored query number"},
      {"query -1", "query: \"-1\" is not a stored query number"},
      {"format xml", "format: \"xml\" is none of table, csv, json"},
      {"log lvl 3", "log: expected level, found \"lvl\""},
      {"\"select\" Sites", "unknown command \"select\""},
  };
  // The match is a substring search, so messages may carry more; Refusal runs a second time only
  // to print the message when the match fails.
  for (const auto& c : cases) {
    EXPECT_NE(std::string::npos, Refusal(c.line).find(c.says)) << c.line << ": "
                                                               << Refusal(c.line);
  }
}

TEST(CommandParserTest, RandomLinesNeverCrashAndAreCommandsOnlyWithTheirParts) {
  // The pieces mix keywords, quotes, backslashes, blanks, comment and terminator marks, UTF-8, a
  // lone high byte and a NUL, so random joins reach the parser's edge cases.
  const std::string pieces[] = {"select", "insert", "update", "delete", "where", "all", "order",
                                "desc", "\"", "\\", "=", "'", " ", "\t", ";", "#", "NULL", "-f",
                                "x=1", "Devices", "\xC3\xA9", "\x80", std::string(1, '\0'),
                                "query", "9", "load", "fetch", "help", "log", "level"};
  // A fixed seed makes the 20000 lines the same on every run, so any failure repeats.
  std::mt19937 random(20240501);
  for (int round = 0; round < 20000; ++round) {
    std::string line;
    // From 0 to 11 pieces per line, so empty lines are covered too.
    const int count = static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) line += pieces[random() % std::size(pieces)];
    ShellCommand command;
    std::string error;
    if (ParseShellCommand(line, &command, &error)) {
      // Any accepted line must be complete: these four verbs need a table, flagged criteria must
      // be non-empty, and update needs where or all.
      const bool needsTable = command.verb == ShellVerb::kSelect ||
                              command.verb == ShellVerb::kInsert ||
                              command.verb == ShellVerb::kUpdate ||
                              command.verb == ShellVerb::kDelete;
      if (needsTable) {
        EXPECT_FALSE(command.target.empty()) << line;
      }
      if (command.hasCriteria) {
        EXPECT_FALSE(command.criteria.empty()) << line;
      }
      if (command.verb == ShellVerb::kUpdate) {
        EXPECT_TRUE(command.all || command.hasCriteria) << line;
      }
    } else {
      // Any refusal must carry a message, and that message must fit on one line.
      EXPECT_FALSE(error.empty()) << line;
      EXPECT_EQ(std::string::npos, error.find('\n')) << "one line: " << error;
    }
  }
}

}  // namespace
