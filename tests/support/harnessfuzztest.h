// The frame that the GoogleTest runs of the fuzz harnesses share: every test runs with the process
// log open at the trace level into a discarding stream, so that each log line is formatted as
// well; an input that the harness rejects fails the test with its bytes shown; and a harness's
// built-in seeds are joined by the seed files kept beside its libFuzzer target.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "agent/logging/logwriter.h"
#include "fuzz/harnesssupport.h"
#include "fuzz/seedfiles.h"
#include "support/testsupport.h"

namespace kttest {

class HarnessFuzzTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OpenTraceLogIntoNull();
    ASSERT_NE(gv_logFilePtr, nullptr);
  }
  void TearDown() override {
    CloseLogFile();
    FreeLogSettings();
  }

  // harness(data, size) answers "" when the input held and what broke otherwise.
  template <typename Harness>
  void RunHarness(Harness&& harness, const std::string& input) {
    std::string failure = harness(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    ASSERT_EQ(failure, "") << "input: \"" << DescribeBytes(input) << "\"";
  }
};

// The seeds followed by the files of the source tree's fuzz/<folder>; a test fails when there are
// no such files, as the folder was then not found.
inline std::vector<std::string> WithSeedFiles(std::vector<std::string> seeds,
                                              const std::string& folder) {
  std::vector<std::string> files = LoadSeedFiles(SourceDir() + "/fuzz/" + folder);
  EXPECT_FALSE(files.empty()) << "no seed files in fuzz/" << folder
                              << "; is KT_SOURCE_DIR set?";
  for (std::string& file : files) seeds.push_back(std::move(file));
  return seeds;
}

}  // namespace kttest
