// The tessel program on a real pseudo-terminal, as a person types at it: the prompt, line editing
// and history, Ctrl-C clearing the line, a failing command answered with one line while the
// session goes on (also when the database has gone), the question about unsaved changes at
// Ctrl-D, and the exit status.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>

#include "shelltestsupport.h"

namespace {

using shelltest::ShellRoot;

constexpr char kPrompt[] = "tessel> ";

// One tessel process on the slave side of a pseudo-terminal.
class Terminal {
 public:
  explicit Terminal(const ShellRoot& root) {
    struct winsize size = {};
    size.ws_row = 40;
    size.ws_col = 200;
    const std::string command = root.CommandPrefix() + " " + shelltest::Quoted(root.root());
    child_ = forkpty(&master_, nullptr, nullptr, &size);
    if (child_ == 0) {
      setenv("LANG", "C.UTF-8", 1);
      setenv("TERM", "xterm", 1);
      execl("/bin/sh", "sh", "-c", ("exec env " + command).c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Terminal() {
    if (child_ > 0 && !exited_) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  bool started() const { return child_ > 0 && master_ >= 0; }

  void Type(const std::string& keys) {
    ASSERT_EQ(static_cast<ssize_t>(keys.size()), write(master_, keys.data(), keys.size()));
  }

  // Reads until text appears after everything read before; false after the time limit.
  bool WaitFor(const std::string& text, int seconds = 60) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (seen_.find(text, mark_) == std::string::npos) {
      if (std::chrono::steady_clock::now() > limit || !ReadSome(200)) {
        if (std::chrono::steady_clock::now() > limit) return false;
      }
    }
    mark_ = seen_.find(text, mark_) + text.size();
    // libedit writes its prompt before it puts the terminal into its own mode; keys typed in
    // between would meet the line discipline instead, as they never do when a person types.
    if (text == kPrompt) usleep(300 * 1000);
    return true;
  }

  // Everything read since the last WaitFor that matched, up to the next match of text.
  std::string Since(size_t from) const { return seen_.substr(from); }
  size_t mark() const { return mark_; }

  // Waits for the process to end; its exit status, or -1.
  int Exit(int seconds = 180) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < limit) {
      ReadSome(100);
      int status = 0;
      if (waitpid(child_, &status, WNOHANG) == child_) {
        exited_ = true;
        while (ReadSome(50)) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
    }
    return -1;
  }

  const std::string& seen() const { return seen_; }

 private:
  // Reads what is there within the wait; false when nothing came.
  bool ReadSome(int milliseconds) {
    struct pollfd poll_fd = {master_, POLLIN, 0};
    if (poll(&poll_fd, 1, milliseconds) <= 0) return false;
    char buffer[4096];
    const ssize_t count = read(master_, buffer, sizeof buffer);
    if (count <= 0) return false;
    seen_.append(buffer, static_cast<size_t>(count));
    return true;
  }

  int master_ = -1;
  pid_t child_ = -1;
  bool exited_ = false;
  std::string seen_;
  size_t mark_ = 0;
};

class TesselTerminalTest : public ::testing::Test {
 protected:
  ShellRoot root_;
};

TEST_F(TesselTerminalTest, EditingHistoryCtrlCAndCtrlD) {
  Terminal terminal(root_);
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.WaitFor(kPrompt)) << terminal.seen();

  // Typed with a mistake, mended by moving to the start of the line (Ctrl-A) and inserting.
  terminal.Type("elect Sites order NAME\x01s\r");
  ASSERT_TRUE(terminal.WaitFor("(2 rows)")) << terminal.seen();
  EXPECT_NE(std::string::npos, terminal.seen().find("Lyon"));
  ASSERT_TRUE(terminal.WaitFor(kPrompt));

  // Backspace mends the end of the line.
  terminal.Type("select Sitez\x7fs where NAME = 'Lyon'\r");
  ASSERT_TRUE(terminal.WaitFor("(1 row)")) << terminal.seen();
  ASSERT_TRUE(terminal.WaitFor(kPrompt));

  // Ctrl-C drops the line typed so far: nothing of it runs.
  terminal.Type("frobnicate the store");
  ASSERT_TRUE(terminal.WaitFor("the store"));
  terminal.Type("\x03");
  ASSERT_TRUE(terminal.WaitFor(kPrompt)) << terminal.seen();
  const size_t afterInterrupt = terminal.mark();
  terminal.Type("tables\r");
  ASSERT_TRUE(terminal.WaitFor("(20 rows)")) << terminal.seen();
  EXPECT_EQ(std::string::npos, terminal.Since(afterInterrupt).find("unknown command"))
      << terminal.seen();
  ASSERT_TRUE(terminal.WaitFor(kPrompt));

  // The arrow up brings back the last line (tables); two more bring back the select of Lyon.
  terminal.Type("\x1b[A\x1b[A\r");
  ASSERT_TRUE(terminal.WaitFor("(1 row)")) << terminal.seen();
  ASSERT_TRUE(terminal.WaitFor(kPrompt));

  // A failing command is one line, and the session goes on.
  terminal.Type("select Devices where NOPE = 1\r");
  ASSERT_TRUE(terminal.WaitFor("tessel: table Devices has no column NOPE")) << terminal.seen();
  ASSERT_TRUE(terminal.WaitFor(kPrompt));

  // Ctrl-D with a change not saved: asked, answered no, the session ends.
  terminal.Type("insert Sites NAME=Oslo COUNTRY=NO\r");
  ASSERT_TRUE(terminal.WaitFor("(1 row)")) << terminal.seen();
  ASSERT_TRUE(terminal.WaitFor(kPrompt));
  terminal.Type("\x04");
  ASSERT_TRUE(terminal.WaitFor("Save the changes to Sites (1 row)? [y/n] ")) << terminal.seen();
  // Ctrl-C at the question takes the end back: the prompt again.
  usleep(300 * 1000);
  terminal.Type("\x03");
  ASSERT_TRUE(terminal.WaitFor(kPrompt)) << terminal.seen();
  terminal.Type("quit\r");
  ASSERT_TRUE(terminal.WaitFor("Save the changes to Sites (1 row)? [y/n] ")) << terminal.seen();
  usleep(300 * 1000);
  terminal.Type("n\r");
  EXPECT_EQ(1, terminal.Exit()) << "a command failed in the session\n" << terminal.seen();
}

TEST_F(TesselTerminalTest, ChangesSavedAtTheQuestionAndAGoneDatabaseKeepsTheSessionGoing) {
  {
    Terminal terminal(root_);
    ASSERT_TRUE(terminal.WaitFor(kPrompt)) << terminal.seen();
    terminal.Type("update Devices NOTES=\"caf\xC3\xA9\" all\r");
    ASSERT_TRUE(terminal.WaitFor(kPrompt)) << terminal.seen();
    terminal.Type("quit\r");
    ASSERT_TRUE(terminal.WaitFor("Save the changes to Devices (4 rows)? [y/n] "))
        << terminal.seen();
    terminal.Type("y\r");
    EXPECT_EQ(0, terminal.Exit()) << terminal.seen();
  }
  Terminal terminal(root_);
  ASSERT_TRUE(terminal.WaitFor(kPrompt)) << terminal.seen();
  terminal.Type("select Devices order DEVICE_ID\r");
  ASSERT_TRUE(terminal.WaitFor("(4 rows)")) << terminal.seen();
  ASSERT_TRUE(terminal.WaitFor(kPrompt)) << terminal.seen();
  size_t found = 0;
  for (size_t at = terminal.seen().find("caf\xC3\xA9"); at != std::string::npos;
       at = terminal.seen().find("caf\xC3\xA9", at + 1)) {
    ++found;
  }
  EXPECT_EQ(4u, found) << "saved by the first session\n" << terminal.seen();

  // The database file is overwritten under the running store.
  {
    std::ofstream garbage(root_.database(), std::ios::binary | std::ios::trunc);
    garbage << std::string(8192, 'x');
  }
  terminal.Type("query 1\r");
  ASSERT_TRUE(terminal.WaitFor("tessel: ")) << terminal.seen();
  ASSERT_TRUE(terminal.WaitFor(kPrompt)) << terminal.seen();
  terminal.Type("select Sites\r");
  ASSERT_TRUE(terminal.WaitFor("(2 rows)")) << "the session goes on\n" << terminal.seen();
  ASSERT_TRUE(terminal.WaitFor(kPrompt)) << terminal.seen();
  terminal.Type("\x04");
  EXPECT_EQ(1, terminal.Exit()) << terminal.seen();
}

}  // namespace
