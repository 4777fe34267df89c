// Tests of the log writer: line format, levels, placement of the file, open and close lines and
// concurrent writers.
#include "agent/logging/logwriter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "common/locklist.h"
#include "support/testsupport.h"

namespace {

using kttest::FileExists;
using kttest::ReadWholeFile;
using kttest::SplitCrLfLines;
using kttest::TempDir;

const char kPrefix[] = R"(\[ \d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}:\d{3} \] \[ \d+ \] )";

// Fixture for each test: it gets a fresh temporary directory, and TearDown closes the file, frees
// the settings and clears the root directory, so the next test starts with no name, no stream and
// no root set.
class LogWriterTest : public ::testing::Test {
 protected:
  void SetUp() override { InitMutex(); }
  // Closing comes before freeing, so the close line is written while the settings still exist.
  void TearDown() override {
    CloseLogFile();
    FreeLogSettings();
    SetLogRootDirectory(nullptr);
  }

  // Opens "<dir>/test.log" truncated at the given level.
  std::string OpenAt(unsigned level) {
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
    // returning void. The order is defaults, then name, directory and level, then opening the file
    // truncated.
    EXPECT_TRUE(SetLogDefaults());
    EXPECT_TRUE(ConfigureLog("test.log", dir_.path().c_str(), level));
    EXPECT_TRUE(OpenNewLogFile());
    return dir_.file("test.log");
  }

  // Closing first writes the close line and releases the stream before the file is read back whole
  // and split at each CR LF.
  std::vector<std::string> CloseAndReadLines(const std::string& path) {
    CloseLogFile();
    return SplitCrLfLines(ReadWholeFile(path));
  }

  TempDir dir_;
};

TEST_F(LogWriterTest, LinesHaveTheSharedFormatWithCrLfEnds) {
  std::string path = OpenAt(4);
  LogInfo("value %d\n", 42);
  CloseLogFile();
  std::string text = ReadWholeFile(path);
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  EXPECT_EQ(text.find("\n"), text.find("\r\n") + 1) << "every line end is CR LF";
  std::vector<std::string> lines = SplitCrLfLines(text);
  // Three lines: the open line, the message, the close line.
  ASSERT_EQ(lines.size(), 3u);
  std::smatch match;
  ASSERT_TRUE(std::regex_match(
      lines[0], match,
      std::regex(std::string(kPrefix) +
                 R"(\[INFO\] Log open time: (\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}:\d{3}))")));
  // Group 1 of the open line must appear, bracketed, inside that same line's prefix, so the stated
  // open time and the prefix timestamp must be identical text.
  EXPECT_NE(lines[0].find("[ " + match[1].str() + " ]"), std::string::npos)
      << "the open line repeats the prefix's own timestamp";
  EXPECT_TRUE(
      std::regex_match(lines[1], std::regex(std::string(kPrefix) + R"(\[INFO\] value 42)")));
  EXPECT_TRUE(std::regex_match(
      lines[2],
      std::regex(std::string(kPrefix) +
                 R"(\[INFO\] Log close time: \d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}:\d{3})")));
}

TEST_F(LogWriterTest, LevelDecidesWhichTagsAreWritten) {
  struct Case {
    unsigned level;
    std::vector<std::string> written;
  };
  // Each level from 1 to 4 adds one tag, in the order INFO, ERROR, DEBUG, TRACE. 200 behaves like
  // 4, and 256 behaves like 0 because its low 8 bits are zero.
  const Case cases[] = {
      {0, {}},
      {1, {"[INFO]"}},
      {2, {"[INFO]", "[ERROR]"}},
      {3, {"[INFO]", "[ERROR]", "[DEBUG]"}},
      {4, {"[INFO]", "[ERROR]", "[DEBUG]", "[TRACE]"}},
      {200, {"[INFO]", "[ERROR]", "[DEBUG]", "[TRACE]"}},
      {256, {}},  // only the low 8 bits of a configured level count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    std::string path = OpenAt(c.level);
    LogInfo("info line\n");
    LogError("error line\n");
    LogDebug("debug line\n");
    LogTrace("trace line\n");
    std::vector<std::string> lines = CloseAndReadLines(path);
    // For example, level 2 gives 2 + 2 = 4 lines: open, INFO, ERROR, close.
    ASSERT_EQ(lines.size(), c.written.size() + 2) << "open and close lines are always written";
    // The tags are checked in call order, starting after the open line at index 0.
    for (size_t i = 0; i < c.written.size(); ++i)
      EXPECT_NE(lines[i + 1].find(c.written[i]), std::string::npos) << lines[i + 1];
    // Settings are freed before the next round's OpenAt, so each level is configured from nothing.
    FreeLogSettings();
  }
}

// Without a trailing line feed no line is ended, so the second message's prefix follows "first "
// on the same line, and the file still has three lines.
TEST_F(LogWriterTest, MessageWithoutNewlineRunsIntoNextPrefix) {
  std::string path = OpenAt(1);
  LogInfo("first ");
  LogInfo("second\n");
  std::vector<std::string> lines = CloseAndReadLines(path);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(std::string(kPrefix) + R"(\[INFO\] first )" +
                                                    kPrefix + R"(\[INFO\] second)")));
}

TEST_F(LogWriterTest, UserTextIsNeverTakenAsFormat) {
  std::string path = OpenAt(1);
  // The user text travels as a %s argument; its %, %s and %n must come out literally.
  LogInfo("%s\n", "100% %s %n done");
  std::vector<std::string> lines = CloseAndReadLines(path);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[1].find("[INFO] 100% %s %n done"), std::string::npos);
}

TEST_F(LogWriterTest, VeryLongMessageIsWrittenWhole) {
  std::string path = OpenAt(1);
  std::string big(300000, 'x');
  // A marker in the middle means that a copy which loses or repeats any middle part fails the
  // find, not just one cut at the end.
  big[150000] = 'M';
  LogInfo("%s|end\n", big.c_str());
  std::vector<std::string> lines = CloseAndReadLines(path);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[1].find(big + "|end"), std::string::npos);
}

// Messages around the length that fits the writer's stack buffer, with line feeds at the start, in
// a run, and at the end: each arrives whole, every line feed as CR LF, no bare one left.
TEST_F(LogWriterTest, LineFeedsBecomeCrLfAtEveryMessageLength) {
  // 510 to 513 straddle 512, while 0, 1 and 4096 cover short and far-over lengths. Each round
  // opens the file afresh.
  for (size_t length : {0u, 1u, 510u, 511u, 512u, 513u, 4096u}) {
    // The body starts with a line feed, has two in a row, and ends with one, so conversion is
    // tested at the first byte, in runs and at the last byte.
    std::string body = "\n" + std::string(length, 'y') + "\n\nz\n";
    std::string path = OpenAt(1);
    LogInfo("%s", body.c_str());
    CloseLogFile();
    std::string text = ReadWholeFile(path);
    std::string expected = "\r\n" + std::string(length, 'y') + "\r\n\r\nz\r\n";
    EXPECT_NE(text.find("[INFO] " + expected), std::string::npos) << "length " << length;
    // Every line feed in the whole file is checked, including those of the open and close lines,
    // and none may be at offset 0 or follow anything but CR.
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
      ASSERT_TRUE(at > 0 && text[at - 1] == '\r') << "bare line feed at " << at;
    }
    FreeLogSettings();
  }
}

TEST_F(LogWriterTest, WritesGoToTheEndAfterTheFileIsTruncatedInPlace) {
  // Both opening modes must survive truncation.
  for (bool fresh : {true, false}) {
    SCOPED_TRACE(fresh ? "new file" : "appending");
    ASSERT_TRUE(SetLogDefaults());
    ASSERT_TRUE(ConfigureLog("test.log", dir_.path().c_str(), 1));
    ASSERT_TRUE(fresh ? OpenNewLogFile() : OpenLogFileForAppend());
    LogInfo("before the truncation, long enough to leave a visible hole\n");
    // The file is cut to zero from outside while the stream stays open. The open line and the
    // first message are gone, leaving two lines: the later message and the close line.
    ASSERT_EQ(truncate(dir_.file("test.log").c_str(), 0), 0);
    LogInfo("after the truncation\n");
    std::vector<std::string> lines = CloseAndReadLines(dir_.file("test.log"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(
        lines[0], std::regex(std::string(kPrefix) + R"(\[INFO\] after the truncation)")))
        << "no zero bytes before the first line: " << lines[0];
    FreeLogSettings();
  }
}

TEST_F(LogWriterTest, WritersAreSilentWithoutDefaultsOrAfterSettingsAreFreed) {
  FILE* stream = tmpfile();
  ASSERT_NE(stream, nullptr);
  // The stream is set directly, without SetLogDefaults, so there is no lock token; even at level 4
  // nothing may be written, which ftell 0 shows.
  ASSERT_TRUE(SetLogFilePtr(stream));
  SetLogLevel(4);
  LogInfo("before defaults\n");  // no lock token yet
  EXPECT_EQ(ftell(stream), 0);
  CloseLogFile();

  std::string path = OpenAt(4);
  FreeLogSettings();
  LogInfo("after free\n");
  std::vector<std::string> lines = CloseAndReadLines(path);
  // Two lines is the count with no message written, the same as at level 0.
  EXPECT_EQ(lines.size(), 2u);
}

TEST_F(LogWriterTest, SecondOpenKeepsTheFirstStream) {
  // Level 4 is needed, because the second open reports itself with a TRACE line.
  std::string path = OpenAt(4);
  FILE* first = gv_logFilePtr;
  // The second open answers true, yet the stream pointer stays the first one.
  EXPECT_TRUE(OpenLogFileForAppend());
  EXPECT_EQ(gv_logFilePtr, first);
  std::vector<std::string> lines = CloseAndReadLines(path);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[1].find("[TRACE] gv_logFilePtr already Set"), std::string::npos);
}

TEST_F(LogWriterTest, SetLogDefaultsOnlyActsWhenNothingIsSet) {
  ASSERT_TRUE(SetLogDefaults());
  const void* token = GetLogLockToken();
  // Defaults give a non-null lock token and level 3.
  EXPECT_NE(token, nullptr);
  EXPECT_EQ(GetLogLevel(), 3);
  SetLogLevel(1);
  EXPECT_TRUE(SetLogDefaults());  // a name is set and no file is open: nothing changes
  EXPECT_EQ(GetLogLevel(), 1);
  EXPECT_EQ(GetLogLockToken(), token);
}

TEST_F(LogWriterTest, FileGoesUnderTheStoreRootWhenNoDirectoryIsSet) {
  // No ConfigureLog call, so the name and directory come from the defaults and the root:
  // <root>/logs/tessel.log, with the missing directories created.
  std::string root = dir_.file("store");
  SetLogRootDirectory(root.c_str());
  ASSERT_TRUE(SetLogDefaults());
  ASSERT_TRUE(OpenNewLogFile());
  EXPECT_STREQ(GetLogFullPath(), (root + "/logs/tessel.log").c_str());
  CloseLogFile();
  EXPECT_TRUE(FileExists(root + "/logs/tessel.log"));
}

TEST_F(LogWriterTest, FileGoesToParentLogsWithoutDirectoryOrRoot) {
  std::string work = dir_.file("work");
  ASSERT_EQ(MakeDirectory(work.c_str()), 0);
  // The working directory is saved, and it is restored before any check, so a failing expectation
  // does not leave later tests in "work".
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(chdir(work.c_str()), 0);
  ASSERT_TRUE(SetLogDefaults());
  bool opened = OpenNewLogFile();
  CloseLogFile();
  ASSERT_EQ(chdir(saved), 0);
  EXPECT_TRUE(opened);
  // With neither a directory nor a root, the file lands in logs under the parent of the working
  // directory.
  EXPECT_TRUE(FileExists(dir_.file("logs/tessel.log")));
}

TEST_F(LogWriterTest, OpenFailsWhenTheDirectoryCannotBeMade) {
  // With backslashes only "/" counts as a level, so the missing parent is not created.
  std::string directory = dir_.path() + "/missing\\sub";
  ASSERT_TRUE(SetLogDefaults());
  ASSERT_TRUE(ConfigureLog("x.log", directory.c_str(), 4));
  EXPECT_FALSE(OpenNewLogFile());
  EXPECT_EQ(gv_logFilePtr, nullptr);
  EXPECT_STREQ(GetLogFullPath(), (directory + "/x.log").c_str()) << "the tried path is kept";
  EXPECT_FALSE(FileExists(dir_.file("missing")));

  // A plain file where a directory is needed also makes opening fail.
  std::string blocker = dir_.file("plainfile");
  kttest::WriteWholeFile(blocker, "x");
  ASSERT_TRUE(ConfigureLog("x.log", (blocker + "/logs").c_str(), 4));
  EXPECT_FALSE(OpenNewLogFile());
}

TEST_F(LogWriterTest, MakeDirectoryTreeResults) {
  // MakeDirectoryTree answers 0 when it creates the path and 1 when the path already exists. A
  // trailing slash is accepted.
  EXPECT_EQ(MakeDirectoryTree(dir_.file("a/b/c").c_str()), 0);
  EXPECT_TRUE(FileExists(dir_.file("a/b/c")));
  EXPECT_EQ(MakeDirectoryTree(dir_.file("a/b/c").c_str()), 1);
  EXPECT_EQ(MakeDirectoryTree(dir_.file("a/b/d/").c_str()), 0);
  // MakeDirectory makes one level only: 17 for an existing path, 2 for a missing parent.
  EXPECT_EQ(MakeDirectory(dir_.file("a").c_str()), 17);
  EXPECT_EQ(MakeDirectory(dir_.file("x/y").c_str()), 2);
  // A path with no "/" is a single level, so its missing parent gives the same 2 as MakeDirectory.
  EXPECT_EQ(MakeDirectoryTree("nolevels-missing-parent-\\x"), 2);
}

TEST_F(LogWriterTest, LinesOfConcurrentWritersNeverInterleave) {
  std::string path = OpenAt(1);
  const int kThreads = 4;
  const int kLines = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i)
        LogInfo("thread %d line %d %s\n", t, i, "payload-payload-payload");
    });
  for (std::thread& thread : threads) thread.join();
  std::vector<std::string> lines = CloseAndReadLines(path);
  // 4 × 500 + 2 = 2002 lines: every message plus the open and close lines, so none is lost or
  // split.
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines + 2));
  std::regex shape(std::string(kPrefix) +
                   R"(\[INFO\] thread (\d) line (\d+) payload-payload-payload)");
  std::vector<int> next(kThreads, 0);
  // The open and close lines are skipped. Each remaining line must match the shape whole, so any
  // interleaving fails the regex, and next[] checks each thread's line numbers rise 0, 1, 2 and so
  // on.
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[i], match, shape)) << lines[i];
    int thread = std::stoi(match[1].str());
    EXPECT_EQ(std::stoi(match[2].str()), next[thread]++) << "each thread's lines stay in order";
  }
}

}  // namespace
