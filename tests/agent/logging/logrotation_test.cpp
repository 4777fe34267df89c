// Tests of the agent log's set-up, rotation and close: backup names, the rotation cascade and its
// log lines, the size threshold, both rotation modes, the count taken from the directory, bad
// input that must be survived without touching other files, timed passes, the close with a pass
// in flight, and a soak in which two threads write while passes rotate every few milliseconds.
#include "agent/logging/logrotation.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "agent/logging/logwriter.h"
#include "support/testsupport.h"

namespace {

using kttest::AgentRegistryText;
using kttest::FileExists;
using kttest::ReadWholeFile;
using kttest::RegistryFixture;
using kttest::ScopedTestLog;
using kttest::SplitCrLfLines;
using kttest::TempDir;
using kttest::WriteWholeFile;

// A bound against hangs only; no test measures time.
const auto kPatience = std::chrono::seconds(120);

// Files of a directory with their contents; a directory shows as "<dir>".
using Snapshot = std::map<std::string, std::string>;

// directory_iterator is built with an error_code, so a missing or unreadable directory yields an
// empty snapshot instead of throwing.
Snapshot TakeSnapshot(const std::string& directory) {
  Snapshot files;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(directory, ignored)) {
    std::string name = entry.path().filename().string();
    // A directory planted where a file is expected shows as "<dir>", which differs from any
    // content that ContentOf makes.
    files[name] = entry.is_directory() ? "<dir>" : ReadWholeFile(entry.path().string());
  }
  return files;
}

// Each name gets its own content, so a snapshot shows which file's content moved to which number.
std::string ContentOf(const std::string& name) { return "content of " + name + "\n"; }

// Where the tag of a whole log line starts, after "[ <timestamp> ] [ <thread id> ] ", or npos when
// the line does not start so or no tag follows. Checked by hand: std::regex is too slow for the
// soak's lines.
size_t TagStart(const std::string& line) {
  // A 'd' in the pattern needs a digit at that place, and every other character must match
  // exactly.
  const std::string stamp = "[ dddd-dd-dd dd:dd:dd:ddd ] [ ";
  if (line.size() < stamp.size()) return std::string::npos;
  for (size_t i = 0; i < stamp.size(); ++i) {
    bool digit = line[i] >= '0' && line[i] <= '9';
    if (stamp[i] == 'd' ? !digit : line[i] != stamp[i]) return std::string::npos;
  }
  size_t at = stamp.size();
  size_t digits = at;
  while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
  // at == digits means no thread-id digit followed the prefix; compare also fails when fewer than
  // three characters remain.
  if (at == digits || line.compare(at, 3, " ] ") != 0) return std::string::npos;
  at += 3;
  // Only these four tags are accepted; any other text at this place makes the line count as not
  // whole.
  for (const char* tag : {"[INFO] ", "[ERROR] ", "[DEBUG] ", "[TRACE] "})
    if (line.compare(at, strlen(tag), tag) == 0) return at;
  return std::string::npos;
}

// True when line is a whole log line whose tag and message start with tagged.
bool IsLine(const std::string& line, const std::string& tagged) {
  size_t tag = TagStart(line);
  return tag != std::string::npos && line.compare(tag, tagged.size(), tagged) == 0;
}

// The log's text after its open line with each line prefix reduced to its tag and the search
// handle's number, which differs from run to run, replaced by N.
std::string MessagesAfterOpenLine(const std::string& logText) {
  std::string text;
  std::vector<std::string> lines = SplitCrLfLines(logText);
  for (size_t i = 1; i < lines.size(); ++i) {
    size_t tag = TagStart(lines[i]);
    text += (tag == std::string::npos ? lines[i] : lines[i].substr(tag)) + "\r\n";
  }
  const std::string handle = "first file  ";
  // For example "first file  4711  ." becomes "first file  N  ."; the search resumes one character
  // after each match, and with no digits after the handle an N is inserted.
  for (size_t at = text.find(handle); at != std::string::npos; at = text.find(handle, at + 1)) {
    size_t digits = at + handle.size();
    size_t end = text.find_first_not_of("0123456789", digits);
    text.replace(digits, end - digits, "N");
  }
  return text;
}

// Tagged messages as the log stores them.
std::string Expected(const std::vector<std::string>& messages) {
  std::string text;
  // Messages are joined in order, so comparing against MessagesAfterOpenLine checks the count and
  // order of lines as well as their text.
  for (const std::string& message : messages) text += kttest::AsLogged(message);
  return text;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

using kttest::Signal;

// The fixture makes a temp dir holding logs, the directory that is rotated, and testlog, the
// test's own log directory, and writes a registry that names the temp dir as the install dir and
// sets level 4.
class RotationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With no directory argument, RotateSpecificLogs rotates in logs_ under this install dir, as
    // the install-directory test shows.
    installDir_ = dir_.path() + "/";
    logs_ = dir_.file("logs");
    mkdir(logs_.c_str(), 0755);
    mkdir(dir_.file("testlog").c_str(), 0755);
    UseRegistry({"\"KTAgentInstallDir\"=\"" + installDir_ + "\"",
                 "\"KTAgentLogLevel\"=dword:00000004"});
  }

  void TearDown() override {
    // Hooks point at objects on the test's stack; clearing them first keeps a pass that runs after
    // the test from calling into a destroyed object.
    SetLoggerTestHooksForTesting(nullptr);
    log_.reset();
  }

  void UseRegistry(const std::vector<std::string>& values) {
    // The old fixture is destroyed before the new one is made for the same registry file, so the
    // two never exist at the same time.
    registry_.reset();
    registry_ =
        std::make_unique<RegistryFixture>(dir_.file("registry.reg"), AgentRegistryText(values));
  }

  // The test's own log, outside the rotated directory, so that the rotation's lines can be read.
  void OpenTestLog() {
    log_ = std::make_unique<ScopedTestLog>(dir_.file("testlog"), "test.log", 4);
  }
  std::string LogText() const { return log_->Contents(); }

  std::string InLogs(const std::string& name) const { return logs_ + "/" + name; }
  // The directory as a timed pass hands it to the rotation, and a file in it as the rotation
  // names it.
  std::string RotationDir() const { return logs_ + "\\"; }
  // Because RotationDir already ends in a backslash, expected names hold a doubled one, as in
  // logs_ + "\\\\a1.log".
  std::string Named(const std::string& name) const { return RotationDir() + "\\" + name; }

  uint32_t Rotate(const std::string& names, int32_t maxFiles, int32_t threshold, int32_t mode) {
    // RotateSpecificLogs takes a mutable buffer, so it gets a copy and the caller's string is left
    // unchanged.
    std::string writable = names;
    return RotateSpecificLogs(RotationDir().c_str(), writable.data(), maxFiles, threshold, mode);
  }

  void WriteFiles(const std::vector<std::string>& names) {
    for (const std::string& name : names) WriteWholeFile(InLogs(name), ContentOf(name));
  }

  // Files that no rotation of a.log may touch.
  void PlaceBystanders() { WriteFiles({"other.txt", "b.log", "b1.log"}); }
  void ExpectBystandersUntouched() {
    for (const char* name : {"other.txt", "b.log", "b1.log"})
      EXPECT_EQ(ReadWholeFile(InLogs(name)), ContentOf(name)) << name;
  }

  LogRotationConfig* NewSettings(const std::string& fileName, int32_t period) {
    // The config's fileName is heap memory: the default is freed before a strdup copy replaces it,
    // and the returned config is not freed here.
    LogRotationConfig* settings = CreateLogRotationConfig(logs_.c_str());
    free(settings->fileName);
    settings->fileName = strdup(fileName.c_str());
    settings->timerPeriod = period;
    return settings;
  }

  TempDir dir_;
  std::string installDir_;
  std::string logs_;
  std::unique_ptr<RegistryFixture> registry_;
  std::unique_ptr<ScopedTestLog> log_;
};

// ---- Names and counts ----------------------------------------------------------------------

TEST_F(RotationTest, BackupNamesTakeTheStemBeforeTheFirstDotLog) {
  // The backup name is directory + "\\" + the stem before the first ".log" + n + ".log":
  // "a.log.log" gives stem a, "noextension" gives an empty stem and so "2.log", and 0 or -1 are
  // printed as they are.
  struct Case {
    const char* directory;
    const char* fileName;
    int n;
    const char* expected;
  };
  const Case cases[] = {
      {"C:\\agent\\logs", "ktprereqhandler.log", 1, "C:\\agent\\logs\\ktprereqhandler1.log"},
      {"/opt/ktagent/logs\\", "ktprereqhandler.log", 4,
       "/opt/ktagent/logs\\\\ktprereqhandler4.log"},
      {"d", "a.log.log", 3, "d\\a3.log"},
      {"d", "noextension", 2, "d\\2.log"},
      {"d", "a.log", 0, "d\\a0.log"},
      {"d", "a.log", -1, "d\\a-1.log"},
  };
  for (const Case& c : cases) {
    char* name = GetBackupFileName(c.directory, c.fileName, c.n);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, c.expected);
    free(name);
  }
  // A null directory or file name yields nullptr, not an empty string.
  EXPECT_EQ(GetBackupFileName(nullptr, "a.log", 1), nullptr);
  EXPECT_EQ(GetBackupFileName("d", nullptr, 1), nullptr);
}

TEST_F(RotationTest, CountIsEveryEntryThatStartsWithTheStem) {
  // The a3.log directory counts as an entry, and A2.LOG matches the stem a despite its case.
  WriteFiles({"a.log", "a1.log", "A2.LOG", "ab.txt", "b.log", "xa.log"});
  mkdir(InLogs("a3.log").c_str(), 0755);
  struct Case {
    std::string directory;
    const char* stem;
    int expected;
  };
  // For stem a the count is 5: a.log, a1.log, A2.LOG, ab.txt and the a3.log directory, while b.log
  // and xa.log do not start with it; a stem that matches nothing, or a missing directory, answers
  // -1 rather than 0.
  const Case cases[] = {
      {RotationDir(), "a", 5},
      // An empty stem matches every entry, "." and ".." included.
      {RotationDir(), "", 9},
      {RotationDir(), "zzz", -1},
      {dir_.file("missing") + "\\", "a", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("stem '") + c.stem + "' in " + c.directory);
    EXPECT_EQ(FindNoOfRepeatedFileNames(c.directory.c_str(), c.stem), c.expected);
  }
}

// ---- The cascade ---------------------------------------------------------------------------

TEST_F(RotationTest, TimedRotationCascadesTheNumberedBackups) {
  struct Case {
    const char* label;
    std::vector<std::string> before;
    int count;
    Snapshot after;
  };
  // With count 5 and 5 max files, a4.log is deleted, then a3, a2 and a1 are each copied one number
  // up and their source deleted, and a.log is copied to a1.log and truncated; with count 6, backup
  // 5 is the one deleted and a4.log is overwritten with a3.log's content.
  const Case cases[] = {
      {"live file only", {"a.log"}, 1, {{"a.log", ""}, {"a1.log", ContentOf("a.log")}}},
      {"one backup",
       {"a.log", "a1.log"},
       2,
       {{"a.log", ""}, {"a1.log", ContentOf("a.log")}, {"a2.log", ContentOf("a1.log")}}},
      {"full set",
       {"a.log", "a1.log", "a2.log", "a3.log", "a4.log"},
       5,
       {{"a.log", ""},
        {"a1.log", ContentOf("a.log")},
        {"a2.log", ContentOf("a1.log")},
        {"a3.log", ContentOf("a2.log")},
        {"a4.log", ContentOf("a3.log")}}},
      {"six matching files",
       {"a.log", "a1.log", "a2.log", "a3.log", "a4.log", "a5.log"},
       6,
       {{"a.log", ""},
        {"a1.log", ContentOf("a.log")},
        {"a2.log", ContentOf("a1.log")},
        {"a3.log", ContentOf("a2.log")},
        {"a4.log", ContentOf("a3.log")}}},
      // count 7: backup 6 is the one deleted; 5 lies between max files - 1 and count - 1.
      {"seven matching entries",
       {"a.log", "a1.log", "a2.log", "a3.log", "a4.log", "a5.log", "a.log.bak"},
       7,
       {{"a.log", ""},
        {"a1.log", ContentOf("a.log")},
        {"a2.log", ContentOf("a1.log")},
        {"a3.log", ContentOf("a2.log")},
        {"a4.log", ContentOf("a3.log")},
        {"a5.log", ContentOf("a5.log")},
        {"a.log.bak", ContentOf("a.log.bak")}}},
  };
  OpenTestLog();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case starts with an empty logs directory; the test log lives under testlog, so removing
    // logs_ leaves it intact.
    std::filesystem::remove_all(logs_);
    mkdir(logs_.c_str(), 0755);
    WriteFiles(c.before);
    EXPECT_EQ(Rotate("a.log", 5, 10, 1), 0u);
    EXPECT_EQ(TakeSnapshot(logs_), c.after);
    // The logged count includes every matching entry, a.log.bak too, which is why the seventh case
    // reports 7.
    EXPECT_TRUE(Contains(LogText(), "[INFO] RotateSpecificLogs : The return Value from "
                                    "FindNumberOfRepeatedFileNames method is : " +
                                        std::to_string(c.count) + " \r\n"));
  }
}

// With a.log and a1.log the count is 2: a1 is copied to a2 and deleted, and then the live file is
// copied to a1 and truncated.
TEST_F(RotationTest, RotationWritesEachStepToTheLog) {
  WriteFiles({"a.log", "a1.log"});
  OpenTestLog();
  Rotate("a.log", 5, 10, 1);
  // The step for the live file logs a0.log as its first name, although a.log is the file that is
  // copied.
  EXPECT_EQ(
      MessagesAfterOpenLine(LogText()),
      Expected({
          "[INFO] \n @@@@@@@@@@@@@@@Inside RotateSpecificLogs Method @@@@@@@@@@@@@\n",
          "[INFO] RotateSpecificLogs : Log File Name : a.log\n",
          "[DEBUG] @@@@@@@@@@@@Inside FindNoOfRepeatedFileNames Method @@@@@@@@@\n",
          "[INFO] FindNoOfRepeatedFileNames : Successfully allocated szFormattedPath and the "
          "value is " +
              Named("a*.*") + "  .\n",
          "[INFO] FindNoOfRepeatedFileNames : Successfully finded out first file  N  .\n",
          "[INFO] FindNoOfRepeatedFileNames : after memset of szSrcPath is  " + Named("a.log") +
              "  .\n",
          "[INFO] FindNoOfRepeatedFileNames : after memset of szSrcPath is  " + Named("a1.log") +
              "  .\n",
          "[INFO] FindNoOfRepeatedFileNames : Going to Free the allocated memory in this method.\n",
          "[DEBUG] @@@@@@@@@@@@End of FindNoOfRepeatedFileNames Method with return value of No "
          "of file count : 2\t  @@@@@@@@@\n",
          "[INFO] RotateSpecificLogs : The return Value from FindNumberOfRepeatedFileNames "
          "method is : 2 \n",
          "[INFO] RotateSpecificLogs : The tempFileName1 : " + Named("a1.log") + " . \n",
          "[INFO] RotateSpecificLogs : The tempFileName2 : " + Named("a2.log") + " . \n",
          "[INFO] RotateSpecificLogs : File copied from " + Named("a1.log") + " to  " +
              Named("a2.log") + " . \n",
          "[INFO] RotateSpecificLogs : The file " + Named("a1.log") +
              " was successfully deleted..:\n",
          "[INFO] RotateSpecificLogs : The tempFileName1 : " + Named("a0.log") + " . \n",
          "[INFO] RotateSpecificLogs : The tempFileName2 : " + Named("a1.log") + " . \n",
          "[INFO] RotateSpecificLogs : The live file " + Named("a.log") + " is copied to  " +
              Named("a1.log") + " and is now truncated . \n",
          "[INFO] \n @@@@@@@@@@@@@@@ End of RotateSpecificLogs Method with error code 0 "
          "@@@@@@@@@@@@@\n",
      }));
}

// ---- The size check of a timed pass --------------------------------------------------------

TEST_F(RotationTest, TimedPassRotatesFromExactlyTheThreshold) {
  struct Case {
    int64_t size;
    bool rotated;
  };
  // The timed pass rotates once the size reaches the threshold: 2000000 bytes against a threshold
  // of 2000000 rotates, and one byte less does not.
  const Case cases[] = {{2000000, true}, {1999999, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::filesystem::remove_all(logs_);
    mkdir(logs_.c_str(), 0755);
    std::string content(static_cast<size_t>(c.size), 'L');
    WriteWholeFile(InLogs("ktprereqhandler.log"), content);
    // The test log is opened for each case and closed at the case's end, so each case's checks
    // read the lines of that case.
    OpenTestLog();
    EXPECT_EQ(RotateLoggerForEverRunningProcess(logs_.c_str(), "ktprereqhandler.log", 5, 2000000),
              0u);
    // logs_ has no trailing separator, so the pass joins it to the file name with a single
    // backslash.
    std::string live = logs_ + "\\ktprereqhandler.log";
    std::string text = LogText();
    EXPECT_TRUE(Contains(
        text, "[INFO] RotateLoggerForEverRunningProcess : cSfileName : " + live + " \r\n"));
    EXPECT_TRUE(Contains(text, "[INFO] CheckLogSizeReached : The log file size of " + live +
                                   " is given by " + std::to_string(c.size) + " \r\n"));
    if (c.rotated) {
      EXPECT_TRUE(Contains(
          text,
          "[INFO] CheckLogSizeReached : The size is greater than the given size .........\r\n"));
      EXPECT_EQ(TakeSnapshot(logs_),
                (Snapshot{{"ktprereqhandler.log", ""}, {"ktprereqhandler1.log", content}}));
    } else {
      EXPECT_TRUE(
          Contains(text, "[DEBUG] CheckLogSizeReached : The size is less the required size \r\n"));
      EXPECT_FALSE(Contains(text, "RotateSpecificLogs"));
      EXPECT_EQ(TakeSnapshot(logs_), (Snapshot{{"ktprereqhandler.log", content}}));
    }
    log_.reset();
  }
}

TEST_F(RotationTest, MissingLiveFileCountsAsEmpty) {
  OpenTestLog();
  // A live file that does not exist logs its size error, code 2, and is then treated as size 0,
  // below the threshold, so no file is created.
  EXPECT_EQ(RotateLoggerForEverRunningProcess(logs_.c_str(), "a.log", 5, 2000000), 0u);
  EXPECT_TRUE(TakeSnapshot(logs_).empty());
  std::string text = LogText();
  EXPECT_TRUE(Contains(text, "[ERROR] CheckLogSizeReached : Unable to get the file handle \r\n"));
  EXPECT_TRUE(
      Contains(text, "[ERROR] CheckLogSizeReached : Error occurred in getting the size 2 \r\n"));
  EXPECT_TRUE(Contains(text, "is given by 0 \r\n"));
  EXPECT_FALSE(Contains(text, "RotateSpecificLogs"));
}

// ---- Moving closed files (mode 0) ----------------------------------------------------------

TEST_F(RotationTest, MoveModeRotatesEachNamedFileAboveTheThresholdOnItsOwn) {
  struct Case {
    const char* label;
    size_t aSize;
    size_t bSize;
    bool aMoved;
    bool bMoved;
  };
  // Here a file moves only when its size is strictly above the threshold, so b at exactly 50
  // stays, unlike the timed pass, which rotates at the threshold itself.
  const Case cases[] = {
      {"only a above", 60, 10, true, false},
      {"both above", 60, 51, true, true},
      {"b exactly at the threshold stays", 60, 50, true, false},
  };
  OpenTestLog();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(logs_);
    mkdir(logs_.c_str(), 0755);
    std::string a(c.aSize, 'a'), b(c.bSize, 'b');
    WriteWholeFile(InLogs("a.log"), a);
    WriteWholeFile(InLogs("b.log"), b);
    // b1.log is an older backup: when b.log moves, b1.log is shifted to b2.log first, and a moved
    // file leaves no live file behind.
    WriteWholeFile(InLogs("b1.log"), "older b");
    EXPECT_EQ(Rotate("a.log;b.log", 5, 50, 0), 0u);
    Snapshot expected;
    if (c.aMoved) expected["a1.log"] = a; else expected["a.log"] = a;
    if (c.bMoved) {
      expected["b1.log"] = b;
      expected["b2.log"] = "older b";
    } else {
      expected["b.log"] = b;
      expected["b1.log"] = "older b";
    }
    EXPECT_EQ(TakeSnapshot(logs_), expected);
    // The size of b.log is logged whether or not it is moved.
    EXPECT_TRUE(Contains(LogText(), "[INFO] RotateSpecificLogs : Sucessfully got the " +
                                        Named("b.log") + " File size = " + std::to_string(c.bSize) +
                                        " \r\n"));
  }
  EXPECT_TRUE(Contains(LogText(), "[INFO] RotateSpecificLogs : File successfully copied from " +
                                      Named("a.log") + " to  " + Named("a1.log") + " . \r\n"));
  EXPECT_TRUE(Contains(LogText(), "[INFO] RotateSpecificLogs : The file " + Named("a.log") +
                                      " was successfully deleted..:\r\n"));
}

TEST_F(RotationTest, MoveModeSkipsAMissingFileAndGoesOn) {
  WriteWholeFile(InLogs("b.log"), std::string(100, 'b'));
  OpenTestLog();
  // x.log does not exist; its error, code 2, is logged and b.log in the same list is still
  // rotated.
  EXPECT_EQ(Rotate("x.log;b.log", 5, 50, 0), 0u);
  EXPECT_TRUE(
      Contains(LogText(),
               "[ERROR] RotateSpecificLogs : hFile is NULL or not AVAILABLE (Errorcode : 2) "
               "for the file name " +
                   Named("x.log") + " . \r\n"));
  EXPECT_EQ(TakeSnapshot(logs_), (Snapshot{{"b1.log", std::string(100, 'b')}}));
}

// ---- Bad input -----------------------------------------------------------------------------

TEST_F(RotationTest, BackupThatCannotBeDeletedIsReportedAndTheCascadeGoesOn) {
  // a4.log is a directory with a file in it: it can neither be deleted nor overwritten, both
  // failures log code 5, and the copies below it go on.
  WriteFiles({"a.log", "a1.log", "a2.log", "a3.log"});
  mkdir(InLogs("a4.log").c_str(), 0755);
  WriteWholeFile(InLogs("a4.log/inside.txt"), "kept");
  PlaceBystanders();
  OpenTestLog();
  EXPECT_EQ(Rotate("a.log", 5, 10, 1), 0u);
  std::string text = LogText();
  EXPECT_TRUE(Contains(text, "[INFO] RotateSpecificLogs : Unable to delete the file " +
                                 Named("a4.log") + " and the error code is :5\r\n"));
  EXPECT_TRUE(Contains(text, "[INFO] RotateSpecificLogs : CopyFile failed to move from " +
                                 Named("a3.log") + " to  " + Named("a4.log") +
                                 " and the error code is 5 \r\n"));
  EXPECT_EQ(ReadWholeFile(InLogs("a4.log/inside.txt")), "kept");
  EXPECT_EQ(ReadWholeFile(InLogs("a3.log")), ContentOf("a2.log"));
  EXPECT_EQ(ReadWholeFile(InLogs("a2.log")), ContentOf("a1.log"));
  EXPECT_EQ(ReadWholeFile(InLogs("a1.log")), ContentOf("a.log"));
  EXPECT_EQ(ReadWholeFile(InLogs("a.log")), "");
  ExpectBystandersUntouched();
}

TEST_F(RotationTest, FailedCopyOfTheLiveFileLeavesItUntruncated) {
  WriteFiles({"a.log"});
  // With a1.log a directory the count is 2: the a1-to-a2 copy fails, then the live copy to a1
  // fails, so the live file is not truncated and no a2.log appears.
  mkdir(InLogs("a1.log").c_str(), 0755);
  PlaceBystanders();
  OpenTestLog();
  EXPECT_EQ(Rotate("a.log", 5, 10, 1), 0u);
  std::string text = LogText();
  EXPECT_TRUE(Contains(text, "[INFO] RotateSpecificLogs : CopyFile failed to move from " +
                                 Named("a1.log") + " to  " + Named("a2.log") +
                                 " and the error code is 5 \r\n"));
  EXPECT_TRUE(Contains(text, "[INFO] RotateSpecificLogs : CopyFile failed to move from " +
                                 Named("a.log") + " to  " + Named("a1.log") +
                                 " and the error code is 5 \r\n"));
  EXPECT_FALSE(Contains(text, "truncated"));
  EXPECT_EQ(ReadWholeFile(InLogs("a.log")), ContentOf("a.log"));
  EXPECT_FALSE(FileExists(InLogs("a2.log")));
  ExpectBystandersUntouched();
}

// A file size limit makes the copy's writes fail as on a full disk.
TEST_F(RotationTest, CopyThatRunsOutOfSpaceLeavesTheLiveFileWhole) {
  // 64 KiB of content against a 32 KiB file size limit makes the copy fail partway through.
  std::string content(64 * 1024, 'L');
  WriteWholeFile(InLogs("a.log"), content);
  PlaceBystanders();
  OpenTestLog();
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  // SIGXFSZ is ignored so that writing past the limit fails with an error instead of ending the
  // process.
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = saved;
  limited.rlim_cur = 32 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  uint32_t result = Rotate("a.log", 5, 10, 1);
  // The limit and the signal handler are restored right after the rotation, before any check, so
  // later writes and other tests run without the limit.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(result, 0u);
  EXPECT_TRUE(Contains(LogText(), "[INFO] RotateSpecificLogs : CopyFile failed to move from " +
                                      Named("a.log") + " to  " + Named("a1.log") +
                                      " and the error code is 112 \r\n"));
  EXPECT_EQ(ReadWholeFile(InLogs("a.log")), content);
  Snapshot after = TakeSnapshot(logs_);
  // Only a.log and the three bystanders remain, so the failed copy left no partial a1.log.
  EXPECT_EQ(after.size(), 4u);  // a.log and the bystanders, no partial copy
  ExpectBystandersUntouched();
}

TEST_F(RotationTest, LiveFileReplacedByADirectoryIsLeftAlone) {
  mkdir(InLogs("a.log").c_str(), 0755);
  WriteWholeFile(InLogs("a.log/inside.txt"), "kept");
  PlaceBystanders();
  OpenTestLog();
  // Read as empty, it is below any positive threshold.
  EXPECT_EQ(RotateLoggerForEverRunningProcess(logs_.c_str(), "a.log", 5, 2000000), 0u);
  // The directory is read as size 0, the same as a missing file.
  EXPECT_TRUE(Contains(LogText(), "is given by 0 \r\n"));
  // With a threshold of 0 the rotation runs and its copy fails.
  EXPECT_EQ(RotateLoggerForEverRunningProcess(logs_.c_str(), "a.log", 5, 0), 0u);
  // A threshold of 0 is reached by size 0, so the pass rotates, and its copy of the directory
  // fails with code 5.
  EXPECT_TRUE(Contains(LogText(), "[INFO] RotateSpecificLogs : CopyFile failed to move from " +
                                      Named("a.log") + " to  " + Named("a1.log") +
                                      " and the error code is 5 \r\n"));
  EXPECT_EQ(ReadWholeFile(InLogs("a.log/inside.txt")), "kept");
  EXPECT_FALSE(FileExists(InLogs("a1.log")));
  ExpectBystandersUntouched();
}

TEST_F(RotationTest, VanishedDirectoryCreatesNothing) {
  std::filesystem::remove_all(logs_);
  OpenTestLog();
  EXPECT_EQ(RotateLoggerForEverRunningProcess(logs_.c_str(), "a.log", 5, 2000000), 0u);
  // With the directory gone the count is -1, so the cascade copies backup -2 to -1, giving names
  // a-2.log and a-1.log, and the copy fails with code 3.
  EXPECT_EQ(Rotate("a.log", 5, 0, 1), 0u);
  std::string text = LogText();
  EXPECT_TRUE(Contains(
      text, "[ERROR] FindNumberOfRepeatedFileNames : Unable to find the files/folder.\r\n"));
  EXPECT_TRUE(Contains(text, "[INFO] RotateSpecificLogs : CopyFile failed to move from " +
                                 Named("a-2.log") + " to  " + Named("a-1.log") +
                                 " and the error code is 3 \r\n"));
  // Neither call recreated the directory.
  EXPECT_FALSE(FileExists(logs_));
}

TEST_F(RotationTest, WithoutDirectoryTheInstallDirectoryIsReadOrItsErrorAnswered) {
  WriteFiles({"a.log"});
  std::string names = "a.log";
  // With a null directory, the install dir is read from the registry and a.log under its logs
  // directory is rotated.
  EXPECT_EQ(RotateSpecificLogs(nullptr, names.data(), 5, 0, 1), 0u);
  EXPECT_EQ(ReadWholeFile(InLogs("a1.log")), ContentOf("a.log"));

  UseRegistry({"\"KTAgentLogLevel\"=dword:00000004"});
  names = "a.log";
  testing::internal::CaptureStdout();
  // Without an install dir in the registry the call answers 2 and reports on stdout, not in the
  // log.
  EXPECT_EQ(RotateSpecificLogs(nullptr, names.data(), 5, 0, 1), 2u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "RotateSpecificLogs : Unable to get the agent installed directory 2 \n");
}

// ---- Set-up and close ----------------------------------------------------------------------

TEST_F(RotationTest, InitializeLoggerWithoutInstallDirectoryCreatesNothing) {
  std::filesystem::remove_all(logs_);
  UseRegistry({"\"KTAgentLogLevel\"=dword:00000004"});
  Snapshot before = TakeSnapshot(dir_.path());
  // InitializeLogger answers 2 when the install dir is missing, and leaves both the timer queue
  // and the log file null.
  EXPECT_EQ(InitializeLogger("ktprereqhandler.log"), 2u);
  EXPECT_EQ(gv_loggerTimerQueue, nullptr);
  EXPECT_EQ(gv_logFilePtr, nullptr);
  // CloseLogger after the failed start still answers 0, and nothing in the temp dir changes.
  EXPECT_EQ(CloseLogger(), 0);
  EXPECT_EQ(TakeSnapshot(dir_.path()), before);
}

TEST_F(RotationTest, InitializeLoggerRotatesAFullLogAndOpensAFreshOne) {
  // 2000000 bytes is the size at which the timed pass above rotates, so the start of the logger
  // moves this content to the first backup.
  std::string content(2000000, 'F');
  WriteWholeFile(InLogs("ktprereqhandler.log"), content);
  EXPECT_EQ(InitializeLogger("ktprereqhandler.log"), 0u);
  EXPECT_NE(gv_loggerTimerQueue, nullptr);
  EXPECT_EQ(ReadWholeFile(InLogs("ktprereqhandler1.log")), content);
  std::vector<std::string> lines = SplitCrLfLines(ReadWholeFile(InLogs("ktprereqhandler.log")));
  // The fresh log holds only its open line, and after the close only its open and close lines.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(IsLine(lines[0], "[INFO] Log open time: ")) << lines[0];

  EXPECT_EQ(CloseLogger(), 0);
  EXPECT_EQ(gv_loggerTimerQueue, nullptr);
  lines = SplitCrLfLines(ReadWholeFile(InLogs("ktprereqhandler.log")));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(IsLine(lines[1], "[INFO] Log close time: ")) << lines[1];
  EXPECT_EQ(TakeSnapshot(logs_).size(), 2u);
}

TEST_F(RotationTest, WithoutTimerOnePassRunsAtStartAndNoQueueExists) {
  WriteFiles({"a.log"});
  LogRotationConfig* settings = NewSettings("a.log", 60000);
  settings->useTimer = 0;
  // "content of a.log\n" is 17 bytes, above the threshold of 10, so the single start-up pass
  // rotates it.
  settings->sizeThreshold = 10;
  EXPECT_EQ(StartLogger(settings), 0);
  EXPECT_EQ(gv_loggerTimerQueue, nullptr);
  EXPECT_EQ(ReadWholeFile(InLogs("a1.log")), ContentOf("a.log"));
  CloseLogger();
}

// Counts timed passes and lets a test wait for a number of them.
struct PassCounter {
  // Passes are counted from the timer thread and read from the test thread, so every access takes
  // the mutex.
  std::mutex mutex;
  std::condition_variable changed;
  int passes = 0;

  static void Count(void* context) {
    auto* self = static_cast<PassCounter*>(context);
    std::lock_guard<std::mutex> guard(self->mutex);
    ++self->passes;
    self->changed.notify_all();
  }
  bool WaitFor(int wanted) {
    std::unique_lock<std::mutex> lock(mutex);
    // The wait is bounded by kPatience and answers false on timeout, so the assertion fails
    // instead of hanging.
    return changed.wait_for(lock, kPatience, [&] { return passes >= wanted; });
  }
};

TEST_F(RotationTest, TimedPassesRepeatAfterEachPeriod) {
  PassCounter counter;
  // The first hook runs as a pass is let in, the second runs while CloseLogger waits, and the last
  // member is the context that both receive.
  LoggerTestHooks hooks{PassCounter::Count, nullptr, &counter};
  SetLoggerTestHooksForTesting(&hooks);
  LogRotationConfig* settings = NewSettings("a.log", 1);
  // A threshold of 1 GiB keeps the passes from rotating, so only their own lines are written.
  settings->sizeThreshold = 1 << 30;
  EXPECT_EQ(StartLogger(settings), 0);
  // Three passes show that the timer re-arms after each period instead of firing once.
  ASSERT_TRUE(counter.WaitFor(3));
  CloseLogger();
  std::string text = ReadWholeFile(InLogs("a.log"));
  EXPECT_TRUE(Contains(text, "[INFO] LoggerTimerRoutine : Inside LoggerTimerRoutine Method\r\n"));
  EXPECT_TRUE(Contains(text, "[INFO] LoggerTimerRoutine : End of LoggerTimerRoutine Method\r\n"));
  EXPECT_TRUE(Contains(
      text,
      "[DEBUG] LoggerTimerMethod : Registered the TimerRoutime callback in next 0 minutes . \r\n"));
  EXPECT_TRUE(Contains(
      text, "[INFO] RotateLoggerForEverRunningProcess : cSfileName : " + logs_ + "\\a.log \r\n"));
}

// A timed pass is held in flight until CloseLogger has fenced off new passes; the close must
// wait for it, so the pass's last line lands before the close line, and nothing after.
struct HeldPass {
  // Only the first pass that is let in blocks; any later pass counts itself and returns at once.
  Signal inFlight;
  Signal closeWaiting;
  std::atomic<int> admitted{0};

  static void Admitted(void* context) {
    auto* self = static_cast<HeldPass*>(context);
    if (++self->admitted == 1) {
      self->inFlight.Raise();
      self->closeWaiting.Wait();
    }
  }
  static void CloseWaiting(void* context) { static_cast<HeldPass*>(context)->closeWaiting.Raise(); }
};

TEST_F(RotationTest, CloseWaitsForAPassInFlightAndNoLaterPassTouchesTheLog) {
  HeldPass held;
  LoggerTestHooks hooks{HeldPass::Admitted, HeldPass::CloseWaiting, &held};
  SetLoggerTestHooksForTesting(&hooks);
  LogRotationConfig* settings = NewSettings("live.log", 1);
  EXPECT_EQ(StartLogger(settings), 0);
  ASSERT_TRUE(held.inFlight.Wait());
  // CloseLogger runs while the first pass is still blocked in its hook, and the join returns only
  // after the close is done.
  std::thread closer([] { CloseLogger(); });
  closer.join();

  std::string text = ReadWholeFile(InLogs("live.log"));
  std::vector<std::string> lines = SplitCrLfLines(text);
  ASSERT_GE(lines.size(), 3u);
  // The pass's end line comes right before the close line, so the close waited for the pass and no
  // pass wrote after it.
  EXPECT_TRUE(Contains(lines[lines.size() - 2],
                       "[INFO] LoggerTimerRoutine : End of LoggerTimerRoutine Method"));
  EXPECT_TRUE(IsLine(lines.back(), "[INFO] Log close time: ")) << lines.back();
  EXPECT_EQ(held.admitted.load(), 1);
  EXPECT_EQ(gv_logFilePtr, nullptr);
  // After the close, both the log file and the log lock token are null.
  EXPECT_EQ(GetLogLockToken(), nullptr);

  // A timer that fires after the close finds the gate shut.
  Snapshot before = TakeSnapshot(logs_);
  // A timer that fires after the close runs the routine directly; it calls no hook and leaves the
  // files unchanged.
  LoggerTimerRoutine(settings, true);
  EXPECT_EQ(held.admitted.load(), 1);
  EXPECT_EQ(TakeSnapshot(logs_), before);
  EXPECT_EQ(gv_logFilePtr, nullptr);
}

TEST_F(RotationTest, TimerOfAnEarlierSessionDoesNothingInANewOne) {
  PassCounter counter;
  LoggerTestHooks hooks{PassCounter::Count, nullptr, &counter};
  SetLoggerTestHooksForTesting(&hooks);
  LogRotationConfig* first = NewSettings("first.log", 60000);
  StartLogger(first);
  CloseLogger();
  LogRotationConfig* second = NewSettings("second.log", 60000);
  StartLogger(second);
  // The routine called with the closed session's settings does not reach the hook, and the new
  // session's log gets no routine lines.
  LoggerTimerRoutine(first, true);
  EXPECT_EQ(counter.passes, 0);
  CloseLogger();
  EXPECT_FALSE(Contains(ReadWholeFile(InLogs("second.log")), "LoggerTimerRoutine"));
}

// ---- Chains armed by a caller without a session ---------------------------------------------

// Waits until every timer of the default queue that falls due within the next `within`
// milliseconds has run: that queue runs its timers one at a time in the order of their due times,
// so a timer armed now with that due time runs after them.
bool DefaultQueueCaughtUp(uint32_t within = 1) {
  // The signal is heap-allocated because on timeout the timer may still fire later and raise it.
  auto* ran = new Signal();
  PlTimer* timer = nullptr;
  auto raise = [](void* signal, bool) { static_cast<Signal*>(signal)->Raise(); };
  // The timer is armed on the default queue (null queue) with a due time of `within` milliseconds
  // and a period of 0; if it cannot be armed the answer is false.
  if (!PlCreateTimerQueueTimer(&timer, nullptr, raise, ran, within, 0, PL_WT_EXECUTEDEFAULT)) {
    delete ran;
    return false;
  }
  bool caughtUp = ran->Wait();
  if (caughtUp) delete ran;  // else the timer may still raise it
  return caughtUp;
}

int PassesSoFar(PassCounter& counter) {
  // passes changes on the timer thread, so it is read under the counter's mutex.
  std::lock_guard<std::mutex> guard(counter.mutex);
  return counter.passes;
}

// Gives every pass something to rotate: the live file is written anew when a pass is let in.
struct RefillingPasses {
  PassCounter counter;
  std::string liveFile;

  static void Refill(void* context) {
    auto* self = static_cast<RefillingPasses*>(context);
    // "pass\n" is 5 bytes, above the chain's threshold of 1, so every pass has content to rotate.
    WriteWholeFile(self->liveFile, "pass\n");
    PassCounter::Count(&self->counter);
  }
};

enum class ChainEntry { kTimerMethod, kTimerRoutine };

// Each parameter arms a chain directly, without StartLogger, so no session's timer queue exists.
class CallerArmedChain : public RotationTest, public ::testing::WithParamInterface<ChainEntry> {};

TEST_P(CallerArmedChain, KeepsRotatingOnTheDefaultQueueUntilCloseLogger) {
  OpenTestLog();
  RefillingPasses refilling;
  refilling.liveFile = InLogs("a.log");
  LoggerTestHooks hooks{RefillingPasses::Refill, nullptr, &refilling};
  SetLoggerTestHooksForTesting(&hooks);
  WriteWholeFile(InLogs("a.log"), "start\n");
  LogRotationConfig* settings = NewSettings("a.log", 1);
  settings->sizeThreshold = 1;

  if (GetParam() == ChainEntry::kTimerMethod)
    EXPECT_EQ(LoggerTimerMethod(settings), 0u);
  else
    LoggerTimerRoutine(settings, true);
  // Arming from a caller without a session creates no timer queue of its own; the chain runs on
  // the default queue.
  EXPECT_EQ(gv_loggerTimerQueue, nullptr);
  ASSERT_TRUE(refilling.counter.WaitFor(4));
  std::string text = LogText();
  EXPECT_EQ(CloseLogger(), 0);
  // Once the close has answered, no further pass may run: waiting for the default queue to catch
  // up leaves the count unchanged.
  int passesAtClose = PassesSoFar(refilling.counter);
  ASSERT_TRUE(DefaultQueueCaughtUp());
  EXPECT_EQ(PassesSoFar(refilling.counter), passesAtClose);

  // Timed passes rotated what the passes before them had left.
  EXPECT_EQ(ReadWholeFile(InLogs("a1.log")), "pass\n");
  EXPECT_EQ(ReadWholeFile(InLogs("a2.log")), "pass\n");
  EXPECT_TRUE(Contains(text, "[INFO] LoggerTimerRoutine : End of LoggerTimerRoutine Method\r\n"));
  EXPECT_TRUE(Contains(
      text,
      "[DEBUG] LoggerTimerMethod : Registered the TimerRoutime callback in next 0 minutes . \r\n"));
}

INSTANTIATE_TEST_SUITE_P(Entries, CallerArmedChain,
                         ::testing::Values(ChainEntry::kTimerMethod, ChainEntry::kTimerRoutine));

// Lengthens the chain's period to a minute at its first pass, so that any further pass within
// the test comes from a second timer.
struct FirstPassParksTheChain {
  // The settings are shared with the chain, so changing timerPeriod in the hook sets the period of
  // the chain's next arming.
  PassCounter counter;
  LogRotationConfig* settings = nullptr;

  static void Park(void* context) {
    auto* self = static_cast<FirstPassParksTheChain*>(context);
    self->settings->timerPeriod = 60000;
    PassCounter::Count(&self->counter);
  }
};

TEST_F(RotationTest, ArmingAgainReplacesTheArmedTimer) {
  FirstPassParksTheChain parking;
  LoggerTestHooks hooks{FirstPassParksTheChain::Park, nullptr, &parking};
  SetLoggerTestHooksForTesting(&hooks);
  // Long enough for both armings to happen before the first timer is due.
  parking.settings = NewSettings("a.log", 100);
  parking.settings->sizeThreshold = 1 << 30;

  EXPECT_EQ(LoggerTimerMethod(parking.settings), 0u);
  // If the second arming added a timer instead of replacing the first, two passes would be due
  // after 100 and the count would be 2.
  EXPECT_EQ(LoggerTimerMethod(parking.settings), 0u);
  ASSERT_TRUE(parking.counter.WaitFor(1));
  // The parked chain is next due after 60000, well beyond the 1 ms that DefaultQueueCaughtUp waits
  // for, so only timers already due are awaited.
  ASSERT_TRUE(DefaultQueueCaughtUp());
  EXPECT_EQ(PassesSoFar(parking.counter), 1);
  CloseLogger();
}

TEST_F(RotationTest, TimerArmedBeforeASessionDoesNothingInIt) {
  PassCounter counter;
  LoggerTestHooks hooks{PassCounter::Count, nullptr, &counter};
  SetLoggerTestHooksForTesting(&hooks);
  // Long enough for the session to start before the early timer is due.
  LogRotationConfig* early = NewSettings("early.log", 300);
  // The early timer is due after 300, after the session has started.
  EXPECT_EQ(LoggerTimerMethod(early), 0u);
  LogRotationConfig* session = NewSettings("session.log", 60000);
  EXPECT_EQ(StartLogger(session), 0);
  // Waiting for every timer due within 300 covers the early timer; its pass did nothing, not even
  // call the hook.
  ASSERT_TRUE(DefaultQueueCaughtUp(300));
  EXPECT_EQ(PassesSoFar(counter), 0);
  CloseLogger();
  EXPECT_FALSE(Contains(ReadWholeFile(InLogs("session.log")), "LoggerTimerRoutine"));
}

// ---- Soak: no line is lost or torn while passes rotate under two writers --------------------

const char kPayload[] = "0123456789abcdefghijklmnopqrstuvwxyz";

struct SoakObserver {
  // backup1 is the first backup file, which PassStarted reads at each pass.
  std::string backup1;
  std::mutex mutex;
  std::condition_variable changed;
  int passes = 0;
  int rotationsSeen = 0;
  std::string lastBackup1;
  // Each writer line is kept as a (thread, number) pair; the set drops lines seen in more than one
  // file.
  std::set<std::pair<int, int>> lines;
  std::vector<std::string> faults;

  // Records every writer line of a file's text and every line that is not whole.
  void Collect(const std::string& text) {
    // Only lines whose message starts with this text are parsed; other whole lines, such as the
    // rotation's own, are skipped.
    const std::string writerStart = "[INFO] soak ";
    for (const std::string& line : SplitCrLfLines(text)) {
      size_t tag = TagStart(line);
      if (tag == std::string::npos) {
        // The second line of a message that starts with a line break.
        if (line.rfind(" @@@@@@@@@@@@@@@", 0) != 0) faults.push_back(line);
        continue;
      }
      if (line.compare(tag, writerStart.size(), writerStart) != 0) continue;
      int thread = -1, number = -1, consumed = 0;
      std::string rest = line.substr(tag + writerStart.size());
      // %n stores how many characters were read, including the space after the number, so the rest
      // must be exactly the payload; a cut or merged line is recorded as a fault.
      if (sscanf(rest.c_str(), "%d %d %n", &thread, &number, &consumed) != 2 ||
          rest.substr(static_cast<size_t>(consumed)) != kPayload) {
        faults.push_back(line);
        continue;
      }
      lines.insert({thread, number});
    }
  }

  // At the start of each timed pass the first backup holds what the previous rotation copied;
  // the next rotation moves it on, and the oldest backup is eventually deleted.
  static void PassStarted(void* context) {
    auto* self = static_cast<SoakObserver*>(context);
    // The file is read before the lock is taken, so the file read does not hold up the writers
    // waiting on the mutex.
    std::string text = ReadWholeFile(self->backup1);
    std::lock_guard<std::mutex> guard(self->mutex);
    ++self->passes;
    // A changed first backup means a rotation since the last pass; its lines are collected before
    // a later rotation moves them on and the oldest backup is deleted.
    if (text != self->lastBackup1) {
      ++self->rotationsSeen;
      self->Collect(text);
      self->lastBackup1 = text;
    }
    // Writers wait on the same condition variable, so each pass raises their line budget.
    self->changed.notify_all();
  }
};

TEST_F(RotationTest, SoakLosesNoLineWhilePassesRotateUnderTwoWriters) {
  const char* wanted = getenv("KT_SOAK_PASSES");
  // KT_SOAK_PASSES sets how many passes to wait for, 3000 if unset; a value that atoi reads as 0
  // leaves only the 20 rotations as the goal.
  const int passesWanted = wanted != nullptr ? atoi(wanted) : 3000;
  UseRegistry(
      {"\"KTAgentInstallDir\"=\"" + installDir_ + "\"", "\"KTAgentLogLevel\"=dword:00000001"});
  SoakObserver observer;
  observer.backup1 = InLogs("soak1.log");
  LoggerTestHooks hooks{SoakObserver::PassStarted, nullptr, &observer};
  SetLoggerTestHooksForTesting(&hooks);
  LogRotationConfig* settings = NewSettings("soak.log", 2);
  // A threshold of 4096 and a period of 2 make rotations frequent.
  settings->sizeThreshold = 4096;
  ASSERT_EQ(StartLogger(settings), 0);

  // Each writer spreads its lines over the passes with short pauses, so that lines are written
  // while a pass copies and truncates, and stays within a budget of lines per pass, so that what
  // a pass has to copy stays small however slowly the machine runs.
  const int kLinesPerPass = 40;
  // stop is read and written only while observer.mutex is held.
  bool stop = false;
  int written[2] = {0, 0};
  std::vector<std::thread> writers;
  for (int t = 0; t < 2; ++t) {
    writers.emplace_back([&, t] {
      for (;;) {
        {
          std::unique_lock<std::mutex> lock(observer.mutex);
          observer.changed.wait(lock, [&] {
            // Writer t may write while written[t] < 40 * (passes + 1): before any pass 40 lines,
            // after two passes up to 120.
            return stop || written[t] < kLinesPerPass * (observer.passes + 1);
          });
          if (stop) return;
        }
        // Both threads log through the same log while timed passes copy and truncate it.
        LogInfo("soak %d %d %s\n", t, written[t], kPayload);
        ++written[t];
        std::this_thread::sleep_for(std::chrono::microseconds(20));
      }
    });
  }
  {
    // The waits for 10 minutes until enough passes and at least 20 rotations have been seen, then
    // sets stop under the lock and wakes the writers.
    std::unique_lock<std::mutex> lock(observer.mutex);
    // Writers go on until the passes have run and rotated often enough.
    EXPECT_TRUE(observer.changed.wait_for(lock, std::chrono::minutes(10), [&] {
      return observer.passes >= passesWanted && observer.rotationsSeen >= 20;
    }));
    stop = true;
  }
  observer.changed.notify_all();
  for (std::thread& writer : writers) writer.join();
  // The logger is closed before the final reads, so the live file holds every line written.
  CloseLogger();
  SetLoggerTestHooksForTesting(nullptr);

  std::lock_guard<std::mutex> guard(observer.mutex);
  // The live file and its four backups hold the lines of the last rotations; older lines were
  // collected by PassStarted.
  for (const char* name : {"soak.log", "soak1.log", "soak2.log", "soak3.log", "soak4.log"})
    observer.Collect(ReadWholeFile(InLogs(name)));
  // gtest streams the message only when the check fails, so faults.front() is read only when
  // faults is not empty.
  EXPECT_TRUE(observer.faults.empty()) << observer.faults.size() << " torn lines, first: "
                                       << observer.faults.front();
  int missing = 0;
  // Every number below written[t] must have been seen once for each thread; any gap counts as a
  // lost line.
  for (int t = 0; t < 2; ++t)
    for (int n = 0; n < written[t]; ++n)
      if (observer.lines.count({t, n}) == 0) ++missing;
  EXPECT_EQ(missing, 0);
  std::cout << "soak: " << observer.passes << " timed passes, " << observer.rotationsSeen
            << " rotations, " << written[0] + written[1] << " lines written by 2 threads, "
            << missing << " lost, " << observer.faults.size() << " torn\n";
  // The counts are recorded as properties of the test in gtest's report.
  RecordProperty("passes", observer.passes);
  RecordProperty("rotations", observer.rotationsSeen);
  RecordProperty("lines", written[0] + written[1]);
}

}  // namespace
