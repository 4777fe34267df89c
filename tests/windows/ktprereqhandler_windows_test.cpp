// End-to-end tests of the real ktprereqhandler.exe on Windows (under Wine in CI), started as the
// agent starts it: no arguments, the agent's registry key in the system registry, and a stand-in
// MsiExec.exe in the handler's own directory, where the system's search order looks first. The
// exit codes are read with GetExitCodeProcess, so they are the full 32-bit values.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "support/testsupport.h"

namespace {

using kttest::AgentRegistryText;
using kttest::FileExists;
using kttest::ReadWholeFile;
using kttest::RegistryFixture;
using kttest::SplitCrLfLines;
using kttest::TempDir;

// The exact command line the handler is expected to run. It is compared byte for byte with what
// the program records in its args file and with the handler's log lines.
const char kCommandLine[] = "MsiExec.exe /X{F0C3E5D1-1ADE-321E-8167-68EF0DE699A5} /q";
// The start of every log line: a bracketed date and time with milliseconds, then a bracketed
// number. Tests append the tag and text patterns to it.
const char kPrefix[] = R"(\[ \d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}:\d{3} \] \[ \d+ \] )";
// The log rotation tests show the boundary: a log of exactly this size is moved aside at start,
// and one byte smaller is kept.
const uint64_t kRotationSize = 2000000;

// Paths of the build tree are Unix paths; the Windows side sees them on drive Z:.
std::string WindowsPath(const char* path) {
  // "/tmp/x" becomes "Z:\tmp\x". A path without a leading '/' only has its slashes turned.
  std::string windows = path[0] == '/' ? std::string("Z:") + path : std::string(path);
  for (char& c : windows)
    if (c == '/') c = '\\';
  return windows;
}

// A .reg text quotes backslashes.
std::string RegQuoted(const std::string& text) {
  std::string quoted;
  for (char c : text) {
    if (c == '\\' || c == '"') quoted.push_back('\\');
    quoted.push_back(c);
  }
  return quoted;
}

// Sets one environment variable for the processes this test starts, for the object's life.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    // The change is to this process's environment, which children started by RunToEnd inherit. The
    // destructor deletes the variable and does not restore any earlier value. name_ keeps only the
    // pointer, so callers pass string literals.
    SetEnvironmentVariableA(name, value.c_str());
  }
  ~ScopedEnvironment() { SetEnvironmentVariableA(name_, nullptr); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
};

// Starts program with no arguments, waits for it and answers its exit code.
uint32_t RunToEnd(const std::string& program) {
  // The program path is quoted so that a path with spaces stays a single argument. CreateProcessA
  // may write into the command line, which is why a mutable buffer is used.
  std::string commandLine = "\"" + program + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &info)) {
    ADD_FAILURE() << "cannot start " << program << ": " << GetLastError();
    // UINT32_MAX marks a process that could not be started; the test has already been failed by
    // then.
    return UINT32_MAX;
  }
  // The wait has no bound, so a handler that never ends hangs this test.
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD code = UINT32_MAX;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return code;
}

void WriteFileOfSize(const std::string& path, uint64_t size, char fill) {
  kttest::WriteWholeFile(path, std::string(size, fill));
}

uint64_t FileSize(const std::string& path) { return ReadWholeFile(path).size(); }

class HandlerWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // installDir_ ends in a backslash, so LogDir() appends "logs" with no separator of its own.
    appDir_ = dir_.path() + "\\app";
    installDir_ = dir_.path() + "\\KTAgent\\";
    ASSERT_TRUE(CreateDirectoryA(appDir_.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(installDir_.c_str(), nullptr));
    // The handler is copied into appDir_ so that an MsiExec.exe placed beside it is found before
    // the system's.
    handler_ = appDir_ + "\\ktprereqhandler.exe";
    ASSERT_TRUE(CopyFileA(WindowsPath(KT_HANDLER_EXE).c_str(), handler_.c_str(), FALSE))
        << KT_HANDLER_EXE;
    // The agent key gets the install directory, quoted for .reg syntax, and log level 4.
    registry_ = std::make_unique<RegistryFixture>(
        dir_.file("registry.reg"),
        AgentRegistryText({"\"KTAgentInstallDir\"=\"" + RegQuoted(installDir_) + "\"",
                           "\"KTAgentLogLevel\"=dword:00000004"}));
  }

  void PlaceStandIn() {
    // Tests that skip this call leave the system's own msiexec to answer.
    ASSERT_TRUE(CopyFileA(WindowsPath(KT_STANDIN_EXE).c_str(), (appDir_ + "\\MsiExec.exe").c_str(),
                          FALSE))
        << KT_STANDIN_EXE;
  }

  // Runs the handler with the stand-in told to exit with code.
  uint32_t RunWithStandIn(uint32_t code) {
    ScopedEnvironment exitCode("KT_STANDIN_EXIT_CODE", std::to_string(code));
    return RunToEnd(handler_);
  }

  std::string LogDir() const { return installDir_ + "logs"; }
  std::string LogPath() const { return LogDir() + "\\ktprereqhandler.log"; }
  std::string Log() const { return ReadWholeFile(LogPath()); }

  TempDir dir_;
  std::string appDir_;
  std::string installDir_;
  std::string handler_;
  std::unique_ptr<RegistryFixture> registry_;
};

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST_F(HandlerWindowsTest, UninstallerCodesReachTheCallerAsMapped) {
  PlaceStandIn();
  struct Case {
    uint32_t uninstaller;
    uint32_t handler;
  };
  // 3010 and 1641 are both expected to come out as 0, while 1605 and 5 pass through unchanged. The
  // log line records the uninstaller's raw code, not the mapped one. The log builds up across the
  // loop's runs, so each check looks for its own code's line.
  for (Case c : {Case{3010, 0}, Case{1641, 0}, Case{1605, 1605}, Case{5, 5}}) {
    EXPECT_EQ(RunWithStandIn(c.uninstaller), c.handler) << "uninstaller exit " << c.uninstaller;
    EXPECT_TRUE(Contains(Log(), "[INFO] execute : Exit code for the application : " +
                                    std::to_string(c.uninstaller) + " \r\n"))
        << c.uninstaller;
  }
}

TEST_F(HandlerWindowsTest, SuccessfulRunRunsTheFixedCommandAndWritesTheLog) {
  PlaceStandIn();
  std::string argsFile = dir_.path() + "\\args.txt";
  ScopedEnvironment args("KT_STANDIN_ARGS_FILE", argsFile);
  EXPECT_EQ(RunWithStandIn(0), 0u);
  EXPECT_EQ(ReadWholeFile(argsFile), kCommandLine);

  std::string text = Log();
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  // A second conversion of the line ends would show up as "\r\r\n".
  EXPECT_FALSE(Contains(text, "\r\r\n")) << "line ends must not be converted twice";
  std::vector<std::string> lines = SplitCrLfLines(text);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_TRUE(std::regex_match(lines.front(),
                               std::regex(std::string(kPrefix) + R"(\[INFO\] Log open time: .*)")))
      << lines.front();
  EXPECT_TRUE(std::regex_match(lines.back(),
                               std::regex(std::string(kPrefix) + R"(\[INFO\] Log close time: .*)")))
      << lines.back();
  EXPECT_TRUE(Contains(text, std::string("[INFO] execute : Process successfully created for "
                                         "application ") +
                                 kCommandLine + " \r\n"));
  EXPECT_TRUE(Contains(text, "[INFO] Message : "));
}

TEST_F(HandlerWindowsTest, RunPastTheLimitIsTerminatedAndExits258) {
  PlaceStandIn();
  // A minute of 10 ms makes the 30-minute limit 300 ms, while the program sleeps 600000 ms. The
  // handler therefore ends it and exits with 258.
  ScopedEnvironment minute("KT_TEST_MINUTE_MS", "10");
  ScopedEnvironment sleep("KT_STANDIN_SLEEP_MS", "600000");
  EXPECT_EQ(RunWithStandIn(0), 258u);
  std::string text = Log();
  EXPECT_TRUE(Contains(text, std::string("[INFO] execute : Terminating the Process for application ") +
                                 kCommandLine + " as time is exceeded 30 Minutes \r\n"))
      << text;
  EXPECT_TRUE(Contains(text, "[INFO] execute : The process has been successfully terminated ..! \r\n"));
}

TEST_F(HandlerWindowsTest, LogAtTheThresholdIsRotatedAtStart) {
  PlaceStandIn();
  ASSERT_TRUE(CreateDirectoryA(LogDir().c_str(), nullptr));
  // A log of exactly kRotationSize bytes; the test below uses one byte less.
  WriteFileOfSize(LogPath(), kRotationSize, 'x');
  EXPECT_EQ(RunWithStandIn(0), 0u);
  std::string backup = LogDir() + "\\ktprereqhandler1.log";
  ASSERT_TRUE(FileExists(backup));
  EXPECT_EQ(ReadWholeFile(backup), std::string(kRotationSize, 'x'));
  std::string live = Log();
  EXPECT_LT(live.size(), kRotationSize);
  // A live file that begins with a "[ " prefix holds none of the old 'x' bytes.
  EXPECT_EQ(live.rfind("[ ", 0), 0u) << "the live file was truncated in place and written anew";
}

TEST_F(HandlerWindowsTest, LogBelowTheThresholdIsKept) {
  PlaceStandIn();
  ASSERT_TRUE(CreateDirectoryA(LogDir().c_str(), nullptr));
  WriteFileOfSize(LogPath(), kRotationSize - 1, 'x');
  EXPECT_EQ(RunWithStandIn(0), 0u);
  EXPECT_FALSE(FileExists(LogDir() + "\\ktprereqhandler1.log"));
  // The kept file grows by the new run's lines instead of being replaced.
  EXPECT_GT(FileSize(LogPath()), kRotationSize - 1);
}

TEST_F(HandlerWindowsTest, WithoutTheInstallDirectoryThereIsNoLogButTheSameExitCode) {
  PlaceStandIn();
  // The old fixture is destroyed first, so its teardown finishes before the new registry text
  // replaces it.
  registry_.reset();
  registry_ = std::make_unique<RegistryFixture>(dir_.file("registry.reg"),
                                                AgentRegistryText({"\"KTAgentLogLevel\"=dword:4"}));
  EXPECT_EQ(RunWithStandIn(3010), 0u);
  EXPECT_FALSE(FileExists(LogDir()));
}

// No stand-in: the system's own msiexec answers for a product that is not installed.
TEST_F(HandlerWindowsTest, SystemUninstallerAnswersForAProductThatIsNotInstalled) {
  uint32_t code = RunToEnd(handler_);
  // The actual code is written into the test's recorded properties and printed, so an unexpected
  // system answer can be seen even when the check fails.
  RecordProperty("system_msiexec_exit_code", std::to_string(code));
  std::printf("the system's msiexec answered %u\n", static_cast<unsigned>(code));
  EXPECT_EQ(code, 1605u);
  EXPECT_TRUE(Contains(Log(), "[INFO] execute : Exit code for the application : 1605 \r\n"));
}

}  // namespace
