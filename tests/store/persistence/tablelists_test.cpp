// The list files of loading and saving: how each kind of line is read, and where the files are
// found.
#include "store/persistence/tablelists.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "store/base/tesselroot.h"
#include "store/storetestsupport.h"

namespace {

// One input text and the entries ParseLoadTableList should return for it. The what field names the
// case in a failure message.
struct LoadCase {
  const char* what;
  std::string text;
  std::vector<LoadListEntry> expected;
};

// Flattens entries into "[name|query|rest or bare]" so that a single EXPECT_EQ compares whole
// lists and shows both of them when they differ.
std::string Describe(const std::vector<LoadListEntry>& entries) {
  std::string text;
  for (const LoadListEntry& entry : entries) {
    text += "[" + entry.tableName + "|" + entry.query + "|" + (entry.hasRest ? "rest" : "bare") +
            "]";
  }
  return text;
}

TEST(ParseLoadTableListTest, ReadsEachKindOfLine) {
  // Over 300 characters, so a reader that used a fixed line buffer would split the query.
  const std::string longQuery =
      "select " + std::string(300, 'c') + " from Users where NAME = 'x y z'";
  const std::string longName(400, 'T');
  // What the cases pin down. A rest that contains "select" or "SELECT" anywhere becomes the query
  // as written. Any other rest, the mixed-case "Select" included, only sets hasRest. A line with
  // no rest is bare. Only the first space after the name separates; a second space stays in the
  // query. CR, CR LF, a missing last newline and lines of blanks all leave no trace.
  const LoadCase cases[] = {
      {"a query in lower case",
       "Users select id, name from Users where id > 5\n",
       {{"Users", "select id, name from Users where id > 5", true}}},
      {"a query in upper case anywhere in the rest",
       "Users -- SELECT * FROM Users\n",
       {{"Users", "-- SELECT * FROM Users", true}}},
      {"a remark after the name", "Users everything\n", {{"Users", "", true}}},
      {"the mixed-case form is no query", "Users Select * from Users\n", {{"Users", "", true}}},
      {"a bare name", "Users\n", {{"Users", "", false}}},
      {"a last line without its newline", "Users\nSites", {{"Users", "", false},
                                                           {"Sites", "", false}}},
      {"CR LF line ends", "Users\r\nSites select * from Sites\r\n",
       {{"Users", "", false}, {"Sites", "select * from Sites", true}}},
      {"a lone CR at the end of the file", "Users\r", {{"Users", "", false}}},
      {"empty lines and lines of blanks", "\n\r\n   \nUsers\n\n", {{"Users", "", false}}},
      {"a query longer than any line buffer stays whole", "Users " + longQuery + "\n",
       {{"Users", longQuery, true}}},
      {"a long name stays whole", longName + "\n", {{longName, "", false}}},
      {"the second space belongs to the query", "Users  select 1\n",
       {{"Users", " select 1", true}}},
  };
  // Each case is checked on its own, so one failing case does not hide the ones after it.
  for (const LoadCase& test : cases) {
    EXPECT_EQ(Describe(test.expected), Describe(ParseLoadTableList(test.text))) << test.what;
  }
}

TEST(ParseSaveTablesListTest, TakesTheNameBeforeTheFirstSpace) {
  const std::string longName(300, 'S');
  // Only the first word of each line is kept, as in "Sites and a remark". Blank lines and CR LF
  // endings are dropped, and the last line counts without its newline.
  EXPECT_EQ((std::vector<std::string>{"Users", "Sites", longName, "Devices"}),
            ParseSaveTablesList("Users\r\nSites and a remark\n\n" + longName + "\nDevices"));
  EXPECT_TRUE(ParseSaveTablesList("\n \r\n").empty());
}

TEST(ParseDefaultDataListTest, SplitsAtAnyWhiteSpace) {
  const std::string longName = std::string(200, 'f') + ".xml";
  // Names are split at blanks, tabs, CR and LF alike, so a line may hold several names and empty
  // stretches give nothing.
  EXPECT_EQ((std::vector<std::string>{"a.xml", "b.xml", longName, "c.xml"}),
            ParseDefaultDataList("  a.xml\tb.xml\r\n" + longName + "\n\nc.xml  "));
  EXPECT_TRUE(ParseDefaultDataList("").empty());
  EXPECT_TRUE(ParseDefaultDataList(" \r\n\t").empty());
}

// A current directory whose "../data" is a directory of the test's own.
class ListFileTest : public ::testing::Test {
 protected:
  // The test runs from work_/run, so "../data" resolves to work_/data, while root_/data stands in
  // for the root's folder. The root is reset so that each test sets its own, or sets none.
  void SetUp() override {
    char here[PATH_MAX];
    ASSERT_NE(nullptr, getcwd(here, sizeof(here)));
    // Saved so TearDown can return there; later tests rely on the current directory through
    // relative paths.
    previous_ = here;
    ASSERT_EQ(0, mkdir(work_.file("data").c_str(), 0700));
    ASSERT_EQ(0, mkdir(work_.file("run").c_str(), 0700));
    ASSERT_EQ(0, mkdir(root_.file("data").c_str(), 0700));
    ASSERT_EQ(0, chdir(work_.file("run").c_str()));
    ResetTesselRootForTesting();
  }
  void TearDown() override {
    ResetTesselRootForTesting();
    ASSERT_EQ(0, chdir(previous_.c_str()));
  }

  storetest::CapturedLog log_;
  kttest::TempDir work_;
  kttest::TempDir root_;
  std::string previous_;
};

TEST_F(ListFileTest, PrefersTheRelativeDataFolder) {
  // The near copy has CR LF endings, and the text read back has plain LF.
  kttest::WriteWholeFile(work_.file("data/loadtablelist.txt"), "Near\r\n");
  kttest::WriteWholeFile(root_.file("data/loadtablelist.txt"), "Far\n");
  SetTesselRoot(root_.path().c_str());
  std::string text, folder;
  ASSERT_TRUE(ReadListFile("loadtablelist.txt", false, &text, &folder));
  EXPECT_EQ("Near\n", text);
  // The folder is reported in its relative form, exactly as it was searched.
  EXPECT_EQ("../data/", folder);
}

TEST_F(ListFileTest, FallsBackToTheRootAndSaysWhichPathItOpens) {
  kttest::WriteWholeFile(root_.file("data/defaultdata.txt"), "a.xml b.xml");
  SetTesselRoot(root_.path().c_str());
  std::string text, folder;
  ASSERT_TRUE(ReadListFile("defaultdata.txt", false, &text, &folder));
  EXPECT_EQ("a.xml b.xml", text);
  // Without a relative copy, the root's data folder is used and reported as root plus "/data/".
  EXPECT_EQ(root_.path() + "/data/", folder);
  EXPECT_TRUE(log_.Has("[DEBUG]", "Opening " + root_.path() + "/data/defaultdata.txt\n"));
}

TEST_F(ListFileTest, RootOnlyListIgnoresTheRelativeFolder) {
  kttest::WriteWholeFile(work_.file("data/savetableslist.txt"), "Near\n");
  std::string text, folder;
  // When the second argument is true, only the root's folder is searched. With no root set, even
  // the existing relative file gives false.
  EXPECT_FALSE(ReadListFile("savetableslist.txt", true, &text, &folder)) << "no root, no list";
  kttest::WriteWholeFile(root_.file("data/savetableslist.txt"), "Far\n");
  SetTesselRoot(root_.path().c_str());
  ASSERT_TRUE(ReadListFile("savetableslist.txt", true, &text, &folder));
  EXPECT_EQ("Far\n", text);
  EXPECT_TRUE(log_.Has("[DEBUG]", "Opening " + root_.path() + "/data/savetableslist.txt\n"));
}

TEST_F(ListFileTest, MissingEverywhereIsFalse) {
  SetTesselRoot(root_.path().c_str());
  std::string text, folder;
  EXPECT_FALSE(ReadListFile("loadtablelist.txt", false, &text, &folder));
  // ReadListFileAt looks only at the path it is given and returns false when that path is missing.
  EXPECT_FALSE(ReadListFileAt(work_.file("none.txt").c_str(), &text, &folder));
}

TEST_F(ListFileTest, ReadsAGivenPathOnly) {
  kttest::WriteWholeFile(work_.file("mine.txt"), "A\nB\r\n");
  std::string text, folder;
  ASSERT_TRUE(ReadListFileAt(work_.file("mine.txt").c_str(), &text, &folder));
  // CR LF becomes LF, and the folder is the directory of the given path with a trailing slash.
  EXPECT_EQ("A\nB\n", text);
  EXPECT_EQ(work_.path() + "/", folder);
}

}  // namespace
