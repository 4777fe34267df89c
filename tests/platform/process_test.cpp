// Child processes: command-line splitting, program lookup, waits, termination, exit codes and
// the current directory. Small shell scripts on PATH stand in for real programs.
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/linux/cmdline.h"
#include "support/testsupport.h"

namespace {

struct SplitCase {
  const char* line;
  std::vector<std::string> words;
};

// Each case is checked on its own and prints its line on failure, so one broken rule does not hide
// the others. A quote that opens mid-word joins the pieces, so "a\"b c\"d" gives the single word
// "ab cd". Backslashes are special only when a quote follows them. An unclosed quote runs to the
// end of the line.
TEST(CommandLineSplit, FollowsTheWindowsRules) {
  const SplitCase cases[] = {
      {"MsiExec.exe /X{F0C3E5D1-1ADE-321E-8167-68EF0DE699A5} /q",
       {"MsiExec.exe", "/X{F0C3E5D1-1ADE-321E-8167-68EF0DE699A5}", "/q"}},
      {"  prog \t a  b ", {"prog", "a", "b"}},
      {"\"C:\\Program Files\\app.exe\" x", {"C:\\Program Files\\app.exe", "x"}},
      {"\"prog\"x", {"prog", "x"}},
      {"prog \"a b\" c", {"prog", "a b", "c"}},
      {"prog a\"b c\"d", {"prog", "ab cd"}},
      {"prog a\\\\b", {"prog", "a\\\\b"}},                 // backslashes alone are literal
      {"prog a\\\"b", {"prog", "a\"b"}},                   // 1 backslash + quote: literal quote
      {"prog a\\\\\"b c\"", {"prog", "a\\b c"}},           // 2 backslashes + quote: 1 and toggle
      {"prog a\\\\\\\"b", {"prog", "a\\\"b"}},             // 3 backslashes + quote: 1 and quote
      {"prog \"\"", {"prog", ""}},
      {"prog \"unbalanced arg", {"prog", "unbalanced arg"}},
      {"\"unbalanced program", {"unbalanced program"}},
      {"prog\\dir\\x.exe \"a\"", {"prog\\dir\\x.exe", "a"}},  // no escapes in the program name
      {"", {}},
      {" \t ", {}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(plcmd::SplitCommandLine(c.line), c.words) << "line: " << c.line;
  }
}

// Each test gets a private bin directory placed first on PATH, holding small helper scripts. Bare
// names such as "exitwith" therefore go through PATH lookup. TearDown puts the saved PATH back.
class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = dir_.file("bin");
    std::filesystem::create_directory(bin_);
    const char* path = getenv("PATH");
    // An unset PATH is kept as an empty string so that TearDown always has a value to restore.
    oldPath_ = path != nullptr ? path : "";
    // Prepending makes these scripts win over any program of the same name later on PATH.
    setenv("PATH", (bin_ + ":" + oldPath_).c_str(), 1);
    // argdump writes every argument after the first, one per line, into the file named by the
    // first argument. The test can then see exactly how the command line was split. writepwd
    // records the child's working directory.
    WriteScript("exitwith", "exit \"$1\"\n");
    WriteScript("sleeper", "sleep \"$1\"\n");
    WriteScript("argdump", "out=\"$1\"; shift; printf '%s\\n' \"$@\" > \"$out\"\n");
    WriteScript("writepwd", "pwd > \"$1\"\n");
  }
  void TearDown() override { setenv("PATH", oldPath_.c_str(), 1); }

  // The body gets a /bin/sh shebang so the kernel runs it through the shell. Tests pass 0644 to
  // create a script that PATH lookup must skip.
  void WriteScript(const std::string& name, const std::string& body, mode_t mode = 0755) {
    std::string path = bin_ + "/" + name;
    kttest::WriteWholeFile(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), mode);
  }

  // Starts the command line; fails the test when it cannot.
  PlProcess* Start(const std::string& commandLine, const char* workingDirectory = nullptr) {
    // PlCreateProcess takes a mutable char buffer, so the line is copied into a local string whose
    // data() is writable for the whole call.
    std::string writable = commandLine;
    PlProcess* process = nullptr;
    EXPECT_TRUE(PlCreateProcess(writable.data(), workingDirectory, PL_CREATE_NO_WINDOW, nullptr,
                                &process))
        << commandLine << " error " << PlGetLastError();
    return process;
  }

  // Starts, waits (generously) and answers the exit code.
  uint32_t RunToEnd(const std::string& commandLine, const char* workingDirectory = nullptr) {
    PlProcess* process = Start(commandLine, workingDirectory);
    // The failed start has already failed the test. 0xDEAD is only a value that none of the tested
    // exit codes equals.
    if (process == nullptr) return 0xDEADu;
    // Sixty seconds bounds a hung child. PL_WAIT_OBJECT_0 means the process ended before the
    // timeout.
    EXPECT_EQ(PlWaitForProcess(process, 60000), PL_WAIT_OBJECT_0);
    // If the query writes nothing, this preset value reaches the caller's comparison and shows the
    // failure there.
    uint32_t code = 0xBADu;
    EXPECT_TRUE(PlGetExitCodeProcess(process, &code));
    PlCloseProcess(process);
    return code;
  }

  // Tries to start the command line; answers the last error when it fails, 0 when it starts.
  uint32_t FailureOf(const std::string& commandLine, const char* workingDirectory = nullptr) {
    std::string writable = commandLine;
    // A non-null dummy pointer lets the EXPECT_EQ below prove that a failed creation writes
    // nullptr, instead of leaving the output untouched.
    PlProcess* process = reinterpret_cast<PlProcess*>(1);
    // If the start succeeds anyway, the child is waited for and closed so it does not outlive the
    // test. Returning 0 then fails the caller's comparison, because every expected code is
    // non-zero.
    if (PlCreateProcess(writable.data(), workingDirectory, 0, nullptr, &process)) {
      PlWaitForProcess(process, 60000);
      PlCloseProcess(process);
      return 0;
    }
    EXPECT_EQ(process, nullptr);
    // The last error is read straight after the failing call, before anything else can replace it.
    return PlGetLastError();
  }

  kttest::TempDir dir_;
  std::string bin_;
  std::string oldPath_;
};

// 194 and 255 cover codes above 127 and the top of the eight-bit range that a POSIX exit status
// carries.
TEST_F(ProcessTest, ReportsTheProgramsExitCode) {
  for (uint32_t code : {0u, 5u, 194u, 255u}) {
    EXPECT_EQ(RunToEnd("exitwith " + std::to_string(code)), code);
  }
}

TEST_F(ProcessTest, PassesArgumentsAsSplit) {
  std::string out = dir_.file("args.txt");
  // The line holds a quoted word with a space, a backslash-escaped quote and a final unclosed
  // quote. argdump must receive exactly three arguments.
  RunToEnd("argdump " + out + " \"a b\" c\\\"d \"unbalanced tail");
  EXPECT_EQ(kttest::ReadWholeFile(out), "a b\nc\"d\nunbalanced tail\n");
}

// The program path itself contains a space, so it must be quoted to stay one word. The script
// never reads "ignored".
TEST_F(ProcessTest, QuotedProgramPathWithSpaces) {
  std::string spaced = dir_.file("with space");
  std::filesystem::create_directory(spaced);
  kttest::WriteWholeFile(spaced + "/exit tool", "#!/bin/sh\nexit 3\n");
  chmod((spaced + "/exit tool").c_str(), 0755);
  EXPECT_EQ(RunToEnd("\"" + spaced + "/exit tool\" ignored"), 3u);
}

// A 200 ms wait on a 30 s sleep must time out, and meanwhile the exit code reads PL_STILL_ACTIVE.
// After termination, the code is the one the caller chose (0) and not one derived from a signal.
TEST_F(ProcessTest, ATimedOutWaitThenTerminationRecordsTheGivenCode) {
  PlProcess* process = Start("sleeper 30");
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(PlWaitForProcess(process, 200), PL_WAIT_TIMEOUT);
  uint32_t code = 0;
  EXPECT_TRUE(PlGetExitCodeProcess(process, &code));
  EXPECT_EQ(code, PL_STILL_ACTIVE);

  EXPECT_TRUE(PlTerminateProcess(process, 0));
  EXPECT_EQ(PlWaitForProcess(process, 10000), PL_WAIT_OBJECT_0);
  EXPECT_TRUE(PlGetExitCodeProcess(process, &code));
  EXPECT_EQ(code, 0u);

  // As on Windows, a process that is gone cannot be terminated again.
  EXPECT_FALSE(PlTerminateProcess(process, 1));
  EXPECT_EQ(PlGetLastError(), 5u);
  PlCloseProcess(process);
}

// kill with signal 0 only probes. ESRCH means the pid is gone, while any other failure, such as
// EPERM, counts as still present. A zombie has exited but is not yet reaped, so it also counts as
// gone.
bool IsGoneOrZombie(pid_t pid) {
  if (kill(pid, 0) != 0) return errno == ESRCH;
  std::string stat = kttest::ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
  // The command name in /proc/<pid>/stat sits inside parentheses and may itself contain ')', so
  // the last one is used. In "123 (sleep) Z 1", the 'Z' state letter is two characters after it.
  size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// The spawner writes the grandchild's pid through a temporary file and mv, so the test never reads
// a half-written file. Terminating the spawner must also stop that grandchild.
TEST_F(ProcessTest, TerminationStopsWhatTheProgramStarted) {
  std::string pidFile = dir_.file("grandchild.pid");
  WriteScript("spawner", "sleep 30 &\necho $! > \"$1.tmp\"; mv \"$1.tmp\" \"$1\"\nwait\n");
  PlProcess* process = Start("spawner " + pidFile);
  ASSERT_NE(process, nullptr);
  // The loop polls at most 1000 times at 10 ms, about ten seconds in all.
  for (int i = 0; i < 1000 && !kttest::FileExists(pidFile); ++i) usleep(10000);
  // atoi gives 0 for an empty or non-numeric file, which the next assertion rejects.
  pid_t grandchild = static_cast<pid_t>(atoi(kttest::ReadWholeFile(pidFile).c_str()));
  ASSERT_GT(grandchild, 0);

  EXPECT_TRUE(PlTerminateProcess(process, 9));
  bool gone = false;
  for (int i = 0; i < 1000 && !gone; ++i) {
    gone = IsGoneOrZombie(grandchild);
    if (!gone) usleep(10000);
  }
  EXPECT_TRUE(gone);
  uint32_t code = 0;
  EXPECT_TRUE(PlGetExitCodeProcess(process, &code));
  // The recorded code is the 9 passed to PlTerminateProcess, whatever signal ended the processes.
  EXPECT_EQ(code, 9u);
  PlCloseProcess(process);
}

// A child killed by a signal that PlTerminateProcess did not send reports 128 plus the signal
// number. SIGTERM is 15 on Linux, so the expected code is 143.
TEST_F(ProcessTest, ASignalFromElsewhereGives128PlusItsNumber) {
  WriteScript("selfkill", "kill -TERM $$\nsleep 30\n");
  EXPECT_EQ(RunToEnd("selfkill"), 128u + SIGTERM);
}

// Because the script uses exec, sleep keeps the pid the script wrote, so the file names the
// process that is actually running. Closing the record must not kill it, so the test kills it
// itself afterwards.
TEST_F(ProcessTest, ClosingTheRecordLeavesTheProcessRunning) {
  std::string pidFile = dir_.file("self.pid");
  WriteScript("pidsleeper", "echo $$ > \"$1.tmp\"; mv \"$1.tmp\" \"$1\"\nexec sleep 30\n");
  PlProcess* process = Start("pidsleeper " + pidFile);
  ASSERT_NE(process, nullptr);
  for (int i = 0; i < 1000 && !kttest::FileExists(pidFile); ++i) usleep(10000);
  pid_t pid = static_cast<pid_t>(atoi(kttest::ReadWholeFile(pidFile).c_str()));
  ASSERT_GT(pid, 0);
  PlCloseProcess(process);
  EXPECT_EQ(kill(pid, 0), 0);
  EXPECT_FALSE(IsGoneOrZombie(pid));
  kill(pid, SIGKILL);
  // The next creation reaps the closed child once it has ended.
  EXPECT_EQ(RunToEnd("exitwith 0"), 0u);
}

// A zero timeout answers at once for a running child. The child is then terminated so that its 30
// s sleep does not outlive the test.
TEST_F(ProcessTest, ZeroWaitAnswersAtOnce) {
  PlProcess* process = Start("sleeper 30");
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(PlWaitForProcess(process, 0), PL_WAIT_TIMEOUT);
  EXPECT_TRUE(PlTerminateProcess(process, 0));
  PlCloseProcess(process);
}

// Each FailureOf call checks the error code for one kind of start failure. Missing programs, an
// empty line and a missing working directory give 2. A plain file or a directory gives 5. A
// working directory that is a file gives 267.
TEST_F(ProcessTest, StartFailuresCarryTheReason) {
  std::string plain = dir_.file("plain.txt");
  kttest::WriteWholeFile(plain, "not a program");
  chmod(plain.c_str(), 0644);
  std::string noShebang = dir_.file("noshebang");
  // The literal is split in two because E is a hex digit, so "\x7fE" would otherwise be read as
  // one escape.
  kttest::WriteWholeFile(noShebang, "\x7f" "ELF garbage");
  chmod(noShebang.c_str(), 0755);
  WriteScript("notexecutable", "exit 0\n", 0644);

  EXPECT_EQ(FailureOf("no-such-program-kt 1"), 2u);
  EXPECT_EQ(FailureOf("notexecutable"), 2u);  // PATH holds executable files only
  EXPECT_EQ(FailureOf(dir_.file("missing") + " x"), 2u);
  EXPECT_EQ(FailureOf(plain), 5u);
  // valgrind runs posix_spawn's child in a way that hides its exec failure from the parent.
  const char* preload = getenv("LD_PRELOAD");
  if (preload == nullptr || strstr(preload, "vgpreload") == nullptr) {
    EXPECT_EQ(FailureOf(noShebang), 193u);
  }
  EXPECT_EQ(FailureOf(bin_), 5u);  // a directory
  EXPECT_EQ(FailureOf(""), 2u);
  EXPECT_EQ(FailureOf("exitwith 0", dir_.file("no-such-dir").c_str()), 2u);
  EXPECT_EQ(FailureOf("exitwith 0", plain.c_str()), 267u);

  PlProcess* process = nullptr;
  // A null command line is refused with 87 before any lookup happens.
  EXPECT_FALSE(PlCreateProcess(nullptr, nullptr, 0, nullptr, &process));
  EXPECT_EQ(PlGetLastError(), 87u);
}

// The child must run in the given directory, compared against its canonical path. The parent's own
// current directory must be unchanged afterwards.
TEST_F(ProcessTest, RunsInTheGivenWorkingDirectory) {
  std::string work = dir_.file("work");
  std::filesystem::create_directory(work);
  char before[4096];
  ASSERT_GT(PlGetCurrentDirectory(sizeof before, before), 0u);

  std::string out = dir_.file("pwd.txt");
  EXPECT_EQ(RunToEnd("writepwd " + out, work.c_str()), 0u);
  EXPECT_EQ(kttest::ReadWholeFile(out), std::filesystem::canonical(work).string() + "\n");

  char after[4096];
  ASSERT_GT(PlGetCurrentDirectory(sizeof after, after), 0u);
  EXPECT_STREQ(after, before);
}

TEST_F(ProcessTest, StandardInputIsEmptyAndOtherDescriptorsStayBehind) {
  // dup2 does not carry close-on-exec to the new descriptor, so a plain exec would hand descriptor
  // 57 to the child. The test expects it not to arrive.
  int highFd = dup2(open("/dev/null", O_RDONLY), 57);  // not close-on-exec
  ASSERT_EQ(highFd, 57);
  std::string out = dir_.file("child.txt");
  // cat copies standard input into the file, so empty output means the child's stdin was empty and
  // reached end of file at once. "inherited" is appended only if descriptor 57 exists in the
  // child.
  WriteScript("inspect",
              "cat > \"$1\"\n"
              "if [ -e /proc/$$/fd/57 ]; then echo inherited >> \"$1\"; fi\n");
  EXPECT_EQ(RunToEnd("inspect " + out), 0u);
  EXPECT_EQ(kttest::ReadWholeFile(out), "");
  close(highFd);
}

// These tests change the working directory of the whole test binary, so it is saved and restored.
// TearDown runs before dir_ is destroyed, so the process leaves the temporary directory before
// that directory is deleted.
class CurrentDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char buffer[4096];
    ASSERT_GT(PlGetCurrentDirectory(sizeof buffer, buffer), 0u);
    saved_ = buffer;
  }
  void TearDown() override { EXPECT_TRUE(PlSetCurrentDirectory(saved_.c_str())); }

  kttest::TempDir dir_;
  std::string saved_;
};

// For a path of length L, three calls give three answers. A null, zero-size query answers L+1,
// which includes the terminator. A buffer of exactly L+1 receives the path and answers L. A buffer
// of L is too small and answers L+1 again. For "/tmp/x" the answers are 7, 6 and 7.
TEST_F(CurrentDirectoryTest, AnswersLengthsAsWindowsDoes) {
  std::string real = std::filesystem::canonical(dir_.path()).string();
  ASSERT_TRUE(PlSetCurrentDirectory(real.c_str()));
  uint32_t length = static_cast<uint32_t>(real.size());

  EXPECT_EQ(PlGetCurrentDirectory(0, nullptr), length + 1);
  std::string exact(length + 1, 'x');
  EXPECT_EQ(PlGetCurrentDirectory(length + 1, exact.data()), length);
  EXPECT_STREQ(exact.c_str(), real.c_str());
  std::string shortBy1(length, 'x');
  EXPECT_EQ(PlGetCurrentDirectory(length, shortBy1.data()), length + 1);
}

// Each refusal leaves its own code in PlGetLastError: 2 for a missing path, 267 for a file and 87
// for null.
TEST_F(CurrentDirectoryTest, SetFailsWithTheWindowsCode) {
  std::string file = dir_.file("file.txt");
  kttest::WriteWholeFile(file, "x");
  EXPECT_FALSE(PlSetCurrentDirectory(dir_.file("missing").c_str()));
  EXPECT_EQ(PlGetLastError(), 2u);
  EXPECT_FALSE(PlSetCurrentDirectory(file.c_str()));
  EXPECT_EQ(PlGetLastError(), 267u);
  EXPECT_FALSE(PlSetCurrentDirectory(nullptr));
  EXPECT_EQ(PlGetLastError(), 87u);
}

// "\\a\\b" does not exist as one name under the directory, so the backslashes must be taken as
// separators. The call must land in a/b.
TEST_F(CurrentDirectoryTest, BackslashesSeparateComponentsWhenThePathDoesNotExistAsWritten) {
  std::string sub = dir_.file("a");
  std::filesystem::create_directories(sub + "/b");
  std::string windowsStyle = dir_.path() + "\\a\\b";
  ASSERT_TRUE(PlSetCurrentDirectory(windowsStyle.c_str()));
  char buffer[4096];
  ASSERT_GT(PlGetCurrentDirectory(sizeof buffer, buffer), 0u);
  EXPECT_EQ(std::string(buffer), std::filesystem::canonical(sub + "/b").string());
}

}  // namespace
