// End-to-end tests of the real ktprereqhandler executable and its log rotation: a full log is
// moved to the first backup before the run's log opens, a log below the threshold is kept, and a
// timed pass runs while the uninstaller is still busy.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/testsupport.h"

extern char** environ;

namespace {

using kttest::AgentRegistryText;
using kttest::FileExists;
using kttest::ReadWholeFile;
using kttest::SplitCrLfLines;
using kttest::TempDir;
using kttest::WriteWholeFile;

class HandlerRotationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    installDir_ = dir_.file("KTAgent") + "/";
    logs_ = installDir_ + "logs";
    bin_ = dir_.file("bin");
    mkdir(installDir_.c_str(), 0755);
    mkdir(logs_.c_str(), 0755);
    mkdir(bin_.c_str(), 0755);
    WriteWholeFile(dir_.file("registry.reg"),
                   AgentRegistryText({"\"KTAgentInstallDir\"=\"" + installDir_ + "\"",
                                      "\"KTAgentLogLevel\"=dword:00000004"}));
  }

  // A shell script in place of the Windows Installer, first on PATH.
  void StandInUninstaller(const std::string& body) {
    std::string path = bin_ + "/MsiExec.exe";
    WriteWholeFile(path, "#!/bin/sh\n" + body + "\n");
    chmod(path.c_str(), 0755);
  }

  // Runs the handler with the fixture's registry and PATH; answers its exit status.
  int RunHandler(const std::string& minuteMs = "") {
    std::map<std::string, std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      std::string text = *entry;
      size_t eq = text.find('=');
      if (eq != std::string::npos) env[text.substr(0, eq)] = text.substr(eq + 1);
    }
    env["PATH"] = bin_ + ":/usr/bin:/bin";
    env["KT_REGISTRY_FILE"] = dir_.file("registry.reg");
    env.erase("KT_TEST_MINUTE_MS");
    if (!minuteMs.empty()) env["KT_TEST_MINUTE_MS"] = minuteMs;
    std::vector<std::string> texts;
    for (const auto& [name, value] : env) texts.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& text : texts) envp.push_back(text.data());
    envp.push_back(nullptr);
    const char* binDir = getenv("KT_BIN_DIR");
    std::string program = std::string(binDir != nullptr ? binDir : "bin") + "/ktprereqhandler";
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0) << program;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string InLogs(const std::string& name) const { return logs_ + "/" + name; }

  std::vector<std::string> LogFileNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(logs_))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir_;
  std::string installDir_;
  std::string logs_;
  std::string bin_;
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
