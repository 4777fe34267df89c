// Tests of the process runner with real child processes: stand-in programs placed first on PATH
// that exit with a chosen status, sleep, or are missing. Waits use a shortened minute.
#include "PrerequisiteHandlers/processrunner.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "agent/settings/resultmessages.h"
#include "platform/clock.h"
#include "support/testsupport.h"

namespace {

using kttest::ReadWholeFile;
using kttest::ScopedTestLog;
using kttest::TempDir;

std::string SystemText(int32_t code) {
  // GetErrorMessage hands back a heap text that the caller frees, so it is copied before free().
  char* text = GetErrorMessage(code);
  std::string copy = text;
  free(text);
  return copy;
}

std::string CurrentDirectory() {
  char buffer[4096];
  // An empty text when getcwd fails, for example on a path longer than 4096 bytes.
  return getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
}

// Signal 0 sends nothing and only checks the pid; a process that exists but may not be signalled
// also gives false.
bool ProcessAlive(pid_t pid) { return kill(pid, 0) == 0; }

class ProcessRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = dir_.file("bin");
    mkdir(bin_.c_str(), 0755);
    const char* path = getenv("PATH");
    oldPath_ = path != nullptr ? path : "";
    setenv("PATH", (bin_ + ":" + oldPath_).c_str(), 1);
    // A generous limit for runs that must end by themselves, even on a loaded machine.
    PlSetMillisecondsPerMinuteForTesting(1000);
  }
  void TearDown() override {
    setenv("PATH", oldPath_.c_str(), 1);
    // Both changes made in SetUp are undone, so later tests in the same process see neither.
    PlSetMillisecondsPerMinuteForTesting(0);
  }

  // Places an executable shell script named name in the directory that PATH searches first.
  void StandIn(const std::string& name, const std::string& body) {
    std::string path = bin_ + "/" + name;
    kttest::WriteWholeFile(path, "#!/bin/sh\n" + body + "\n");
    chmod(path.c_str(), 0755);
  }

  int32_t Run(const std::string& commandLine, int32_t minutes, std::string* remark,
              const char* workingDirectory = nullptr, bool mapped = false) {
    std::string writable = commandLine;
    char* text = nullptr;
    // mapped selects ExecuteAndMapExitCode; the test expects it to leave each of the codes used
    // below unchanged.
    int32_t result = mapped ? ExecuteAndMapExitCode(workingDirectory, writable.data(), &text, minutes, 0)
                            : execute(workingDirectory, writable.data(), &text, minutes, 0);
    *remark = text != nullptr ? text : "<none>";
    free(text);
    return result;
  }

  TempDir dir_;
  std::string bin_;
  std::string oldPath_;
};

TEST_F(ProcessRunnerTest, ExitCodeIsTheResultAndTheRemarkItsText) {
  // A Linux exit status holds 8 bits, so codes above 255 cannot come from a real process here.
  for (int code : {0, 1, 5, 69, 194, 255}) {
    SCOPED_TRACE(code);
    StandIn("MsiExec.exe", "exit " + std::to_string(code));
    std::string remark;
    EXPECT_EQ(Run("MsiExec.exe /X{F0C3E5D1-1ADE-321E-8167-68EF0DE699A5} /q", 30, &remark), code);
    EXPECT_EQ(remark, SystemText(code));
    EXPECT_EQ(Run("MsiExec.exe /q", 30, &remark, nullptr, true), code);
  }
}

TEST_F(ProcessRunnerTest, MappingTurnsSuccessCodesIntoZero) {
  struct Case {
    int32_t result;
    int32_t mapped;
  };
  // Only 0, 1508, 1641 and 3010 become 0; every other code, -1 included, passes through, and the
  // neighbours 1507 and 3011 show that only those exact values count.
  const Case cases[] = {{0, 0},       {1508, 0},     {1641, 0},   {3010, 0},   {258, 258},
                        {5, 5},       {1605, 1605},  {1603, 1603}, {2, 2},     {3011, 3011},
                        {-1, -1},     {1507, 1507}};
  for (const Case& c : cases) EXPECT_EQ(MapExitCode(c.result), c.mapped) << c.result;
}

TEST_F(ProcessRunnerTest, SuccessfulRunLogsEveryStepInOrder) {
  StandIn("tool", "exit 0");
  // Level 4 is needed for the DEBUG lines that open and close the run.
  ScopedTestLog log(dir_.path(), "runner.log", 4);
  std::string remark;
  // The quoted argument "b c" must appear in the log exactly as it was given.
  ASSERT_EQ(Run("tool /a \"b c\"", 30, &remark), 0);
  std::string text = log.Contents();
  const std::string expected[] = {
      "[DEBUG] @@@@@@@@ Inside execute Method @@@@@@@@ \r\n",
      "[INFO] execute : Process successfully created for application tool /a \"b c\" \r\n",
      "[INFO] Message : " + SystemText(0) + " \r\n",
      "[INFO] execute : Exit code for the application : 0 \r\n",
      "[INFO] execute : Remarks from the CreateProcess is " + SystemText(0) +
          " for the executable tool /a \"b c\" \r\n",
      "[DEBUG] @@@@@@@@ End Of execute Method @@@@@@@@ \r\n",
  };
  size_t at = 0;
  for (const std::string& line : expected) {
    size_t found = text.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << text;
    at = found + line.size();
  }
}

TEST_F(ProcessRunnerTest, ProgramThatDoesNotExistAnswersFileNotFound) {
  ScopedTestLog log(dir_.path(), "runner.log", 2);
  std::string remark;
  // A program that is on no PATH directory answers 2, both as the result and as the remark's text.
  EXPECT_EQ(Run("NoSuchProgram-kt.exe /q", 30, &remark, nullptr, true), 2);
  EXPECT_EQ(remark, SystemText(2));
  std::string text = log.Contents();
  EXPECT_NE(text.find("[INFO] execute : Failed to Create the Process for the application \r\n"),
            std::string::npos);
  EXPECT_NE(text.find("[ERROR] Error Code : 2 , Error Message : "), std::string::npos);
}

TEST_F(ProcessRunnerTest, RunPastTheLimitIsTerminatedWith258) {
  std::string pidFile = dir_.file("pid");
  // The shell writes its pid and then execs sleep, so the recorded pid is that of the sleeper the
  // runner must kill.
  StandIn("slow", "echo $$ > '" + pidFile + "'\nexec sleep 30");
  ScopedTestLog log(dir_.path(), "runner.log", 2);
  // With 50 ms minutes the 1-minute limit ends after about 50 ms, long before the 30-second sleep
  // would.
  PlSetMillisecondsPerMinuteForTesting(50);
  std::string remark;
  EXPECT_EQ(Run("slow", 1, &remark, nullptr, true), 258);
  EXPECT_EQ(remark, SystemText(258));
  pid_t pid = static_cast<pid_t>(std::stol(ReadWholeFile(pidFile)));
  EXPECT_FALSE(ProcessAlive(pid));
  std::string text = log.Contents();
  EXPECT_NE(text.find("[INFO] execute : Terminating the Process for application slow as time is "
                      "exceeded 1 Minutes \r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("[INFO] execute : The process has been successfully terminated ..! \r\n"),
            std::string::npos);
}

TEST_F(ProcessRunnerTest, ZeroMinutesStartsWithoutWaiting) {
  std::string pidFile = dir_.file("pid");
  std::string ready = dir_.file("ready");
  // The pid is written to one file and then renamed, so the ready file never appears half written.
  StandIn("background", "echo $$ > '" + pidFile + "'\nmv '" + pidFile + "' '" + ready + "'\nexec sleep 30");
  std::string remark;
  EXPECT_EQ(Run("background", 0, &remark), 0);
  EXPECT_EQ(remark, SystemText(0));
  // The process keeps running after the call: wait until it has announced itself.
  for (int i = 0; i < 1000 && !kttest::FileExists(ready); ++i) usleep(10000);
  ASSERT_TRUE(kttest::FileExists(ready));
  pid_t pid = static_cast<pid_t>(std::stol(ReadWholeFile(ready)));
  EXPECT_TRUE(ProcessAlive(pid));
  // The sleeper is killed here so that it does not outlive the test.
  kill(pid, SIGKILL);
}

TEST_F(ProcessRunnerTest, WorkingDirectoryIsUsedAndRestored) {
  std::string work = dir_.file("work");
  mkdir(work.c_str(), 0755);
  // The script writes where.txt by a relative path, so where the file lands shows the child's
  // working directory.
  StandIn("where", "pwd > where.txt");
  ScopedTestLog log(dir_.path(), "runner.log", 2);
  std::string before = CurrentDirectory();
  std::string remark;
  EXPECT_EQ(Run("where", 30, &remark, work.c_str()), 0);
  EXPECT_EQ(CurrentDirectory(), before);
  EXPECT_EQ(ReadWholeFile(work + "/where.txt"), work + "\n");
  // The three lines that name the directories and the command come in this order, before the
  // process is created.
  std::string text = log.Contents();
  size_t saved = text.find("[INFO] execute : Current Working Directory : " + before + " \r\n");
  size_t source = text.find("[INFO] execute : Executing Application Source : where \r\n");
  size_t set = text.find("[INFO] execute : Set Working Directory : " + work + " \r\n");
  size_t created = text.find("[INFO] execute : Process successfully created for application where \r\n");
  ASSERT_NE(saved, std::string::npos) << text;
  ASSERT_NE(created, std::string::npos) << text;
  EXPECT_LT(saved, source);
  EXPECT_LT(source, set);
  EXPECT_LT(set, created);
}

TEST_F(ProcessRunnerTest, MissingWorkingDirectoryStartsNothing) {
  std::string marker = dir_.file("started");
  StandIn("tool", "touch '" + marker + "'");
  ScopedTestLog log(dir_.path(), "runner.log", 2);
  std::string before = CurrentDirectory();
  std::string remark;
  // A limit of 1 minute is long enough here, since nothing should be started at all.
  int32_t result = Run("tool", 1, &remark, dir_.file("absent").c_str());
  EXPECT_EQ(result, 2);
  EXPECT_EQ(remark, SystemText(result));
  EXPECT_EQ(CurrentDirectory(), before);
  EXPECT_FALSE(kttest::FileExists(marker));
  // The failure's own line, then the code's line, then the remark's line, then the closing remark.
  std::string text = log.Contents();
  size_t failed = text.find("[ERROR] execute : Failed to set the WorkingDirectory " +
                            dir_.file("absent") + " \r\n [ ");
  ASSERT_NE(failed, std::string::npos)
      << "the message ends in a newline and one space, which runs into the next line's prefix\n" << text;
  std::string codeLine = "[ERROR] Error Code : 2 , Error Message : " + SystemText(2) + " \r\n";
  size_t codeOwn = text.find(codeLine, failed);
  ASSERT_NE(codeOwn, std::string::npos) << text;
  // The search starts just after the first match, so it must find a second, separate copy of the
  // code's line.
  EXPECT_NE(text.find(codeLine, codeOwn + 1), std::string::npos) << "the remark logs the code once more";
  EXPECT_EQ(text.find("execute : Remarks from the CreateProcess"), std::string::npos)
      << "nothing was started, so the run ends before its closing remark";
}

TEST_F(ProcessRunnerTest, MissingCommandLineIsRefusedClearly) {
  ScopedTestLog log(dir_.path(), "runner.log", 2);
  char* remark = nullptr;
  // A null command line must answer 87 and still give a remark, which the caller frees.
  EXPECT_EQ(execute(dir_.path().c_str(), nullptr, &remark, 1, 0), 87);
  ASSERT_NE(remark, nullptr);
  EXPECT_EQ(std::string(remark), SystemText(87));
  free(remark);
  EXPECT_NE(log.Contents().find("No command line was given"), std::string::npos);
  // With no working directory either, the test asks only for a non-zero result; free() accepts a
  // remark that stays null.
  EXPECT_NE(execute(nullptr, nullptr, &remark, 1, 0), 0);
  free(remark);
}

TEST_F(ProcessRunnerTest, UnbalancedQuoteStartsOrFailsCleanly) {
  StandIn("MsiExec.exe", "exit 7");
  std::string remark;
  // An unbalanced quote inside the arguments still starts the program, whose exit code 7 comes
  // back.
  EXPECT_EQ(Run("MsiExec.exe \"/X{F0C3E5D1} /q", 30, &remark), 7);
  EXPECT_EQ(Run("\"MsiExec.exe /q", 30, &remark), 2) << "the quote makes the whole rest the program name";
}

TEST_F(ProcessRunnerTest, NegativeLimitIsRefusedBeforeAnythingStarts) {
  std::string marker = dir_.file("started");
  StandIn("tool", "touch '" + marker + "'");
  std::string remark;
  // A limit of -1 answers 87, and the missing marker shows that the script never ran.
  EXPECT_EQ(Run("tool", -1, &remark), 87);
  EXPECT_FALSE(kttest::FileExists(marker));
}

}  // namespace
