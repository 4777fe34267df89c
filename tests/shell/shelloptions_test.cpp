// The shell's command-line options: each option, their order, and the faults that end in usage.
#include "shell/shelloptions.h"

#include <gtest/gtest.h>

namespace {

// ParseShellOptions takes argc and argv as main gets them, so a program name goes first; args is a
// copy, so the caller's list is untouched.
bool Parse(std::vector<const char*> args, ShellOptions* options, std::string* error) {
  args.insert(args.begin(), "tessel");
  return ParseShellOptions(static_cast<int>(args.size()), args.data(), options, error);
}

TEST(ShellOptionsTest, ScriptsKeepTheirOrderAndTheRestIsRead) {
  ShellOptions options;
  std::string error;
  // -c, -f and --command= all land in scripts in the order given, with isFile set only for -f; the
  // one argument that is no option becomes the root.
  ASSERT_TRUE(Parse({"-c", "tables", "--bail", "-f", "x.tsl", "--command=save all", "--json",
                     "-p", "p.xml", "--log-level", "trace", "/srv/root"},
                    &options, &error))
      << error;
  ASSERT_EQ(3u, options.scripts.size());
  EXPECT_FALSE(options.scripts[0].isFile);
  EXPECT_EQ("tables", options.scripts[0].text);
  EXPECT_TRUE(options.scripts[1].isFile);
  EXPECT_EQ("x.tsl", options.scripts[1].text);
  EXPECT_EQ("save all", options.scripts[2].text);
  EXPECT_TRUE(options.bail);
  EXPECT_EQ(OutputFormat::kJson, options.format);
  EXPECT_EQ(std::vector<std::string>{"p.xml"}, options.personalityFiles);
  EXPECT_EQ("trace", options.logLevel);
  EXPECT_EQ("/srv/root", options.root);

  // The options object is reused, so the empty scripts show that parsing starts afresh; after --
  // an argument starting with a dash is the root.
  ASSERT_TRUE(Parse({"--", "-odd-root"}, &options, &error));
  EXPECT_EQ("-odd-root", options.root);
  EXPECT_TRUE(options.scripts.empty());
}

TEST(ShellOptionsTest, FaultsNameTheirCause) {
  const struct {
    std::vector<const char*> args;
    const char* says;
  } cases[] = {
      {{"--frob"}, "unknown option \"--frob\""},
      {{"-c"}, "option -c needs an argument"},
      {{"a", "b"}, "only one ROOT may be given (\"b\" is a second)"},
      {{"--log-level", "loud"}, "\"loud\" is no log level"},
  };
  for (const auto& c : cases) {
    // A fresh options and error for each case, so no message carries over from an earlier one.
    ShellOptions options;
    std::string error;
    EXPECT_FALSE(Parse(c.args, &options, &error));
    EXPECT_NE(std::string::npos, error.find(c.says)) << error;
  }
}

// Names are accepted in upper case too, digits up to 4 are accepted, and 5 gives -1.
TEST(ShellOptionsTest, LogLevelsByNameOrDigit) {
  EXPECT_EQ(0, ParseLogLevel("none"));
  EXPECT_EQ(3, ParseLogLevel("DEBUG"));
  EXPECT_EQ(4, ParseLogLevel("4"));
  EXPECT_EQ(-1, ParseLogLevel("5"));
  EXPECT_STREQ("error", LogLevelName(2));
  // A number above the range still names trace.
  EXPECT_STREQ("trace", LogLevelName(9));
}

}  // namespace
