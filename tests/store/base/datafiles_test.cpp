// Where the store's configuration files are found, and how their lines read.
#include "store/base/datafiles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "store/base/tesselroot.h"
#include "store/storetestsupport.h"

namespace {

using Places = std::vector<std::string>;

// A root directory with a data directory, and a working directory beside that data directory so
// that "../data/<name>" reaches it; the process works there for the life of the fixture.
class DataFilesTest : public ::testing::Test {
 protected:
  // mkdir -p makes both directories in one call and succeeds if they already exist. Single quotes
  // keep a path that contains spaces whole.
  void SetUp() override {
    const std::string made = "mkdir -p '" + root_.path() + "/data' '" + root_.path() + "/work'";
    ASSERT_EQ(0, system(made.c_str()));
    // getcwd with a null buffer returns a string it allocated. That string is copied into
    // previous_ and then released with free.
    char* previous = getcwd(nullptr, 0);
    ASSERT_NE(nullptr, previous);
    previous_ = previous;
    free(previous);
    // The previous directory is saved before this chdir so that TearDown can return to it.
    ASSERT_EQ(0, chdir((root_.path() + "/work").c_str()));
  }
  void TearDown() override {
    // Leaving the work directory and clearing any root a test set keeps the next test from seeing
    // this test's directory or root.
    EXPECT_EQ(0, chdir(previous_.c_str()));
    ResetTesselRootForTesting();
  }
  // The data directory is where the relative place "../data/<name>" reaches from the work
  // directory.
  void WriteData(const std::string& name, const std::string& content) {
    kttest::WriteWholeFile(root_.path() + "/data/" + name, content);
  }
  // Every line of a file holding content, each with its line-end flag as "+" or "-".
  std::vector<std::string> Lines(const std::string& content) {
    // OpenPath opens this exact file and skips the search through places.
    kttest::WriteWholeFile(root_.file("lines.txt"), content);
    DataFile file;
    EXPECT_TRUE(file.OpenPath(root_.file("lines.txt")));
    std::vector<std::string> lines;
    std::string line;
    // ended tells whether the line was closed by a line end. A last line without one is marked
    // "-".
    bool ended = false;
    while (file.ReadLine(&line, &ended)) lines.push_back(line + (ended ? "+" : "-"));
    return lines;
  }

  storetest::CapturedLog log_;
  kttest::TempDir root_;
  std::string previous_;
};

// Without a root there is one place: the caller's path if one is given, otherwise
// "../data/<name>". Setting a root appends "<root>/data/<name>" as the second place.
TEST_F(DataFilesTest, PlacesAreTheCallersPathOrTheRelativeOneThenTheRootsOnlyWithARoot) {
  EXPECT_EQ((Places{"my/c.txt"}), DataFilePlaces("my/c.txt", "connparams.txt"));
  EXPECT_EQ((Places{"../data/connparams.txt"}), DataFilePlaces(nullptr, "connparams.txt"));
  SetTesselRoot("/srv/tessel");
  EXPECT_EQ((Places{"my/c.txt", "/srv/tessel/data/connparams.txt"}),
            DataFilePlaces("my/c.txt", "connparams.txt"));
  EXPECT_EQ((Places{"../data/connparams.txt", "/srv/tessel/data/connparams.txt"}),
            DataFilePlaces(nullptr, "connparams.txt"));
}

TEST_F(DataFilesTest, OpenReportsThePlaceThatOpened) {
  // The relative place can only reach this file because SetUp made "work" the working directory.
  WriteData("list.txt", "x\n");
  DataFile relative;
  ASSERT_TRUE(relative.Open(nullptr, "list.txt"));
  EXPECT_EQ("../data/list.txt", relative.path());
  EXPECT_EQ("../data/", relative.directory());

  SetTesselRoot(root_.path().c_str());
  DataFile underRoot;
  // "absent.txt" does not exist, so Open falls through to the root's place and logs which place it
  // opened at DEBUG.
  ASSERT_TRUE(underRoot.Open("absent.txt", "list.txt"));
  const std::string rootPlace = root_.path() + "/data/list.txt";
  EXPECT_EQ(rootPlace, underRoot.path());
  // directory() is the place with the file name cut off, and it keeps its trailing slash.
  EXPECT_EQ(root_.path() + "/data/", underRoot.directory());
  EXPECT_TRUE(log_.Has("[DEBUG]", "Opening " + rootPlace + "\n"));

  DataFile missing;
  // When no place opens, path stays empty and ReadLine returns false instead of reading.
  EXPECT_FALSE(missing.Open("absent.txt", "absent.txt"));
  EXPECT_EQ("", missing.path());
  std::string line;
  EXPECT_FALSE(missing.ReadLine(&line));
}

TEST_F(DataFilesTest, WithoutARootOnlyTheFirstPlaceIsTried) {
  DataFile file;
  // The caller's path is the only place without a root, so its failure ends the search and nothing
  // is logged as opening.
  EXPECT_FALSE(file.Open("absent.txt", "connparams.txt"));
  EXPECT_EQ(std::string::npos, log_.Text().find("Opening"));
}

// LF and CR LF each end a line, but a lone CR stays inside the line. Embedded NUL bytes survive,
// and a 100000-byte line is read whole.
TEST_F(DataFilesTest, LinesAreWholeWithEitherLineEnd) {
  using namespace std::string_literals;
  const std::string longLine(100000, 'w');
  struct Case {
    std::string content;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"one\ntwo\r\n", {"one+", "two+"}},
      {"\n\r\n", {"+", "+"}},
      {"last without end", {"last without end-"}},
      {"a\rb\nc\r", {"a\rb+", "c\r-"}},  // only a CR before the LF belongs to the line end
      {"ze\0ro\n"s, {"ze\0ro+"s}},
      {longLine + "\r\n" + longLine, {longLine + "+", longLine + "-"}},
  };
  for (const Case& c : cases) {
    // Only the first 40 bytes are described, so the long-line case stays readable in the trace.
    SCOPED_TRACE(kttest::DescribeBytes(c.content.substr(0, 40)));
    EXPECT_EQ(c.lines, Lines(c.content));
  }
}

}  // namespace
