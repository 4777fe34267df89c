// End-to-end tests of the real ktprereqhandler executable: a registry file fixture, a stand-in
// uninstaller placed first on PATH, and the exit code and log file that a person would look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "handlerrunfixture.h"

namespace {

using kttest::FileExists;
using kttest::ReadWholeFile;
using kttest::SplitCrLfLines;

const char kCommandLine[] = "MsiExec.exe /X{F0C3E5D1-1ADE-321E-8167-68EF0DE699A5} /q";
// A regular expression for the prefix of each log line: a bracketed timestamp with milliseconds,
// then a bracketed number, each followed by a space.
const char kPrefix[] = R"(\[ \d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}:\d{3} \] \[ \d+ \] )";

class HandlerTest : public kttest::HandlerRunFixture {
 protected:
  std::string Log() const { return ReadWholeFile(LogPath()); }
  // Every file named like the handler's log anywhere under the fixture's directory, or where a
  // path relative to the directory the handler runs in would put it.
  std::vector<std::string> HandlerLogsWritten() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path()))
      if (entry.path().filename() == "ktprereqhandler.log") found.push_back(entry.path().string());
    std::filesystem::path here = std::filesystem::current_path();
    for (const auto& relative : {here / "ktprereqhandler.log", here / "logs" / "ktprereqhandler.log"})
      if (std::filesystem::exists(relative)) found.push_back(relative.string());
    return found;
  }
};

// Asserts that lines appear in the text in this order.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& lines) {
  size_t at = 0;
  for (const std::string& line : lines) {
    // Each search starts where the previous match ended, so a line found only before an earlier
    // one fails; the ASSERT leaves only this helper, and the test's later checks still run.
    size_t found = text.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << text;
    at = found + line.size();
  }
}

TEST_F(HandlerTest, SuccessfulUninstallExitsZeroAndLogsTheRun) {
  std::string argsFile = dir_.file("args");
  // echo joins "$@" with spaces and adds a newline, which is the form compared below.
  StandInUninstaller("echo \"$@\" > '" + argsFile + "'\nexit 0");
  EXPECT_EQ(RunHandler(), 0);
  EXPECT_EQ(ReadWholeFile(argsFile), "/X{F0C3E5D1-1ADE-321E-8167-68EF0DE699A5} /q\n");

  std::string text = Log();
  ASSERT_GE(text.size(), 2u);
  // Every log line ends in CRLF, down to the last one.
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  std::vector<std::string> lines = SplitCrLfLines(text);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_TRUE(std::regex_match(lines.front(), std::regex(std::string(kPrefix) + R"(\[INFO\] Log open time: .*)")))
      << lines.front();
  EXPECT_TRUE(std::regex_match(lines.back(), std::regex(std::string(kPrefix) + R"(\[INFO\] Log close time: .*)")))
      << lines.back();
  ExpectInOrder(text, {
                          "[DEBUG] @@@@@@@@ Inside execute Method @@@@@@@@ \r\n",
                          std::string("[INFO] execute : Process successfully created for application ") +
                              kCommandLine + " \r\n",
                          "[INFO] execute : Exit code for the application : 0 \r\n",
                          "[INFO] execute : Remarks from the CreateProcess is ",
                          "[DEBUG] @@@@@@@@ End Of execute Method @@@@@@@@ \r\n",
                          "[INFO] Log close time: ",
                      });
}

TEST_F(HandlerTest, UninstallerExitCodeIsPassedOn) {
  // The log is appended to across the three runs, so each search looks for its own code among all
  // the runs' lines.
  for (int code : {5, 69, 1}) {
    StandInUninstaller("exit " + std::to_string(code));
    EXPECT_EQ(RunHandler(), code);
    EXPECT_NE(Log().find("[INFO] execute : Exit code for the application : " + std::to_string(code) + " \r\n"),
              std::string::npos);
  }
}

TEST_F(HandlerTest, MissingUninstallerExitsTwoAndSaysWhy) {
  EXPECT_EQ(RunHandler(), 2);
  std::string text = Log();
  EXPECT_NE(text.find("[INFO] execute : Failed to Create the Process for the application \r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("[ERROR] Error Code : 2 , Error Message : "), std::string::npos);
}

TEST_F(HandlerTest, RunPastThirtyMinutesIsTerminated) {
  // exec makes the sleep replace the shell, so the process the handler terminates is the sleeper
  // itself; with 10 ms minutes the 30-minute limit passes after about 300 ms.
  StandInUninstaller("exec sleep 60");
  // 30 shortened minutes of 10 ms; the exit status keeps the low 8 bits of 258.
  EXPECT_EQ(RunHandler("10"), 258 & 0xFF);
  std::string text = Log();
  EXPECT_NE(text.find(std::string("[INFO] execute : Terminating the Process for application ") + kCommandLine +
                      " as time is exceeded 30 Minutes \r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("[INFO] execute : The process has been successfully terminated ..! \r\n"),
            std::string::npos);
}

TEST_F(HandlerTest, NoInstallDirectoryMeansNoLogButTheRunGoesOn) {
  WriteRegistry({"\"KTAgentLogLevel\"=dword:00000004"});
  StandInUninstaller("exit 5");
  EXPECT_EQ(RunHandler(), 5);
  EXPECT_FALSE(FileExists(installDir_ + "logs"));
  EXPECT_TRUE(HandlerLogsWritten().empty());
}

TEST_F(HandlerTest, LogLevelFromTheRegistryFiltersLines) {
  WriteRegistry({"\"KTAgentInstallDir\"=\"" + installDir_ + "\""});  // no level: 2
  StandInUninstaller("exit 0");
  EXPECT_EQ(RunHandler(), 0);
  std::string text = Log();
  // Without a level no DEBUG line is written, while INFO lines still are.
  EXPECT_EQ(text.find("[DEBUG]"), std::string::npos);
  EXPECT_NE(text.find("[INFO] execute : Exit code for the application : 0 \r\n"), std::string::npos);
}

TEST_F(HandlerTest, UnwritableLogDirectoryLeavesTheRunWithoutLog) {
  const std::string blocker = "a file where the directory should be";
  // A plain file at the logs path keeps the directory from being made; the file must be left
  // untouched and no log may appear anywhere else.
  kttest::WriteWholeFile(installDir_ + "logs", blocker);
  StandInUninstaller("exit 0");
  EXPECT_EQ(RunHandler(), 0);
  EXPECT_EQ(ReadWholeFile(installDir_ + "logs"), blocker);
  EXPECT_TRUE(HandlerLogsWritten().empty());
}

TEST_F(HandlerTest, MalformedRegistryCountsAsMissing) {
  // Unparsable text yields no install directory, so no logs directory is made, and the run still
  // exits 0.
  kttest::WriteWholeFile(dir_.file("registry.reg"), "this is not a registry file\n[[[\n\"x\"=\"");
  StandInUninstaller("exit 0");
  EXPECT_EQ(RunHandler(), 0);
  EXPECT_FALSE(FileExists(installDir_ + "logs"));
}

}  // namespace
