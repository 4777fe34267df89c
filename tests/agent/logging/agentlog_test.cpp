// Tests of opening the agent's log: the level from the registry, the open modes and a failed
// open.
#include "agent/logging/agentlog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent/logging/logwriter.h"
#include "support/testsupport.h"

namespace {

using kttest::ReadWholeFile;
using kttest::SplitCrLfLines;
using kttest::TempDir;

// The fixture's TearDown closes the log and frees its settings, so a test that stops early on a
// failed assertion does not leave the log open for the next test.
class AgentLogTest : public ::testing::Test {
 protected:
  void TearDown() override {
    CloseLogFile();
    FreeLogSettings();
  }

  std::string RegistryWith(const std::vector<std::string>& values) {
    return kttest::AgentRegistryText(values);
  }

  TempDir dir_;
};

TEST_F(AgentLogTest, LevelComesFromTheRegistryOrIsTwo) {
  struct Case {
    std::vector<std::string> values;
    bool debugWritten;
    bool errorWritten;
  };
  // Each case pairs registry values with whether a debug line and an error line reach the log:
  // dword 3 lets both through, a missing or non-dword value falls back to 2, which keeps the error
  // line and drops the debug line, and 256 drops both.
  const Case cases[] = {
      {{"\"KTAgentLogLevel\"=dword:00000003"}, true, true},
      {{}, false, true},                                           // missing: level 2
      {{"\"KTAgentLogLevel\"=\"a long text value\""}, false, true},  // unreadable: level 2
      {{"\"KTAgentLogLevel\"=dword:00000100"}, false, false},      // 256 acts as 0
  };
  for (const Case& c : cases) {
    // The registry fixture is local to the loop body, so each case reads only its own values.
    kttest::RegistryFixture registry(dir_.file("registry.reg"), RegistryWith(c.values));
    // Open mode 2 truncates, as the next test shows, so a line written in an earlier case cannot
    // be found in a later case's file.
    ASSERT_EQ(OpenAgentLog("agent.log", dir_.path().c_str(), 2), 0);
    LogError("error line\n");
    LogDebug("debug line\n");
    CloseLogFile();
    FreeLogSettings();
    // The file is read only after the log has been closed and its settings freed.
    std::string text = ReadWholeFile(dir_.file("agent.log"));
    EXPECT_EQ(text.find("[DEBUG] debug line") != std::string::npos, c.debugWritten) << text;
    EXPECT_EQ(text.find("[ERROR] error line") != std::string::npos, c.errorWritten) << text;
  }
}

TEST_F(AgentLogTest, OpenModeTwoTruncatesOtherModesAppend) {
  kttest::RegistryFixture registry(dir_.file("registry.reg"), RegistryWith({}));
  std::string path = dir_.file("agent.log");
  kttest::WriteWholeFile(path, "old content\r\n");
  ASSERT_EQ(OpenAgentLog("agent.log", dir_.path().c_str(), 1), 0);
  CloseLogFile();
  FreeLogSettings();
  // rfind with position 0 matches only at the start, so this checks that mode 1 kept the old
  // content as the file's first line.
  EXPECT_EQ(ReadWholeFile(path).rfind("old content\r\n", 0), 0u);
  ASSERT_EQ(OpenAgentLog("agent.log", dir_.path().c_str(), 2), 0);
  CloseLogFile();
  FreeLogSettings();
  std::string text = ReadWholeFile(path);
  EXPECT_EQ(text.find("old content"), std::string::npos);
  // After the truncating open and its close, only two CRLF lines written by that open and close
  // remain.
  EXPECT_EQ(SplitCrLfLines(text).size(), 2u);
}

TEST_F(AgentLogTest, OpenFailureAnswersThirteen) {
  kttest::RegistryFixture registry(dir_.file("registry.reg"), RegistryWith({}));
  std::string blocker = dir_.file("plainfile");
  kttest::WriteWholeFile(blocker, "x");
  // "plainfile/logs" cannot be opened because plainfile is a regular file, so the open fails,
  // answers 13 and leaves gv_logFilePtr null.
  EXPECT_EQ(OpenAgentLog("agent.log", (blocker + "/logs").c_str(), 1), 13);
  EXPECT_EQ(gv_logFilePtr, nullptr);
}

}  // namespace
