// End-to-end tests of the real ktprereqhandler executable and its log rotation: a full log is
// moved to the first backup before the run's log opens, a log below the threshold is kept, and a
// timed pass runs while the uninstaller is still busy.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "handlerrunfixture.h"

namespace {

using kttest::FileExists;
using kttest::ReadWholeFile;
using kttest::SplitCrLfLines;
using kttest::WriteWholeFile;

class HandlerRotationTest : public kttest::HandlerRunFixture {
 protected:
  void SetUp() override {
    HandlerRunFixture::SetUp();
    logs_ = LogsDirectory();
    mkdir(logs_.c_str(), 0755);
  }

  std::string InLogs(const std::string& name) const { return logs_ + "/" + name; }

  std::vector<std::string> LogFileNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(logs_))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string logs_;
};

bool HasMessage(const std::string& line, const std::string& taggedMessage) {
  size_t at = line.find(" ] [");
  at = at == std::string::npos ? at : line.find(" ] ", at + 4);
  return line.rfind("[ ", 0) == 0 && at != std::string::npos &&
         line.compare(at + 3, taggedMessage.size(), taggedMessage) == 0;
}

TEST_F(HandlerRotationTest, FullLogGoesToTheFirstBackupBeforeTheRunOpensItsLog) {
  std::string earlier(2000000, 'E');
  WriteWholeFile(InLogs("ktprereqhandler.log"), earlier);
  StandInUninstaller("exit 0");
  EXPECT_EQ(RunHandler(), 0);

  EXPECT_EQ(ReadWholeFile(InLogs("ktprereqhandler1.log")), earlier);
  std::vector<std::string> lines = SplitCrLfLines(ReadWholeFile(InLogs("ktprereqhandler.log")));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_TRUE(HasMessage(lines.front(), "[INFO] Log open time: ")) << lines.front();
  EXPECT_TRUE(HasMessage(lines.back(), "[INFO] Log close time: ")) << lines.back();
  EXPECT_EQ(LogFileNames(), (std::vector<std::string>{"ktprereqhandler.log", "ktprereqhandler1.log"}));
}

TEST_F(HandlerRotationTest, LogBelowTheThresholdIsKeptAndAppendedTo) {
  std::string earlier(1999999, 'E');
  WriteWholeFile(InLogs("ktprereqhandler.log"), earlier);
  StandInUninstaller("exit 0");
  EXPECT_EQ(RunHandler(), 0);

  std::string text = ReadWholeFile(InLogs("ktprereqhandler.log"));
  ASSERT_GT(text.size(), earlier.size());
  EXPECT_EQ(text.substr(0, earlier.size()), earlier);
  std::vector<std::string> lines = SplitCrLfLines(text.substr(earlier.size()));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(HasMessage(lines.front(), "[INFO] Log open time: ")) << lines.front();
  EXPECT_EQ(LogFileNames(), std::vector<std::string>{"ktprereqhandler.log"});
}

// With a minute of 200 ms the rotation period is 3 s and the run's limit 6 s. The stand-in waits
// until a timed pass has ended, so the run sees one without depending on how fast it goes.
TEST_F(HandlerRotationTest, TimedPassRunsWhileTheUninstallerWorks) {
  std::string log = InLogs("ktprereqhandler.log");
  StandInUninstaller("until grep -q 'End of LoggerTimerRoutine' '" + log +
                     "' 2>/dev/null; do sleep 0.05; done\nexit 0");
  EXPECT_EQ(RunHandler("200"), 0);

  std::vector<std::string> lines = SplitCrLfLines(ReadWholeFile(log));
  std::vector<std::string> wanted = {
      "[INFO] Log open time: ",
      "[INFO] LoggerTimerRoutine : Inside LoggerTimerRoutine Method",
      "[INFO] RotateLoggerForEverRunningProcess : cSfileName : " + logs_ + "\\ktprereqhandler.log ",
      "[DEBUG] LoggerTimerMethod : Registered the TimerRoutime callback in next 15 minutes . ",
      "[INFO] LoggerTimerRoutine : End of LoggerTimerRoutine Method",
      "[INFO] Log close time: ",
  };
  size_t next = 0;
  for (const std::string& line : lines)
    if (next < wanted.size() && HasMessage(line, wanted[next])) ++next;
  EXPECT_EQ(next, wanted.size()) << "missing: " << (next < wanted.size() ? wanted[next] : "");
  EXPECT_TRUE(HasMessage(lines.back(), "[INFO] Log close time: "));
  EXPECT_FALSE(FileExists(InLogs("ktprereqhandler1.log")));
}

}  // namespace
