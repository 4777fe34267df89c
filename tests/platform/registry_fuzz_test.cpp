// Randomized run of the registry harness that the libFuzzer target uses: the seed files, mutations
// of them and random texts from the export syntax's alphabet, with a fixed seed so that a failure
// repeats.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fuzz/registry_harness.h"
#include "fuzz/seedfiles.h"
#include "support/testsupport.h"

namespace {

constexpr unsigned kRandomSeed = 20240611;
constexpr int kMutationsPerSeed = 250;
constexpr int kRandomInputs = 6000;

const std::string kPieces[] = {"REGEDIT4\n",
                               "Windows Registry Editor Version 5.00\r\n",
                               "[HKEY_LOCAL_MACHINE\\Software\\Quillon]\r\n",
                               "[-HKLM\\Software]\n",
                               "[HKCU]\n",
                               "\"Name\"=",
                               "@=",
                               "\"text\"",
                               "dword:",
                               "hex:",
                               ",\\\r\n  ",
                               "\\\\",
                               "\\\"",
                               "=-",
                               "; note\n",
                               "\xEF\xBB\xBF",
                               "\xFF\xFE",
                               std::string(1, '\0'),
                               "\r\n",
                               "\n"};
const std::string kAlphabet = "[]\\\"@=:,-;\r\n \t0123456789abcdefxHKLMhex(2)dwordREGEDIT4\xff\xfe";


std::string Mutate(std::string input, std::mt19937& random) {
  for (int n = 1 + static_cast<int>(random() % 6); n > 0; --n) {
    size_t at = input.empty() ? 0 : random() % input.size();
    switch (random() % 6) {
      case 0:
        if (!input.empty()) input[at] = kAlphabet[random() % kAlphabet.size()];
        break;
      case 1:
        input.insert(at, kPieces[random() % std::size(kPieces)]);
        break;
      case 2:
        input.erase(at, 1 + random() % 8);
        break;
      case 3:
        if (!input.empty()) input[at] = static_cast<char>(random());
        break;
      case 4:
        input.insert(at, input.substr(at, random() % 24));  // repeat a piece
        break;
      default:
        input.resize(at);  // cut off
        break;
    }
  }
  return input;
}

// Points KT_REGISTRY_FILE at a scratch file in a private directory for the life of the test.
class RegistryFuzzTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("registry.reg");
    fixture_ = std::make_unique<kttest::RegistryFixture>(path_, "");
  }

  void Run(const std::string& input) {
    std::string failure =
        RunRegistryHarness(reinterpret_cast<const uint8_t*>(input.data()), input.size(), path_);
    ASSERT_EQ(failure, "") << "input: \"" << kttest::DescribeBytes(input) << "\"";
  }

  std::vector<std::string> Seeds() {
    std::vector<std::string> seeds = LoadSeedFiles(kttest::SourceDir() + "/fuzz/registry_seeds");
    EXPECT_GE(seeds.size(), 5u) << "seed files not found; is KT_SOURCE_DIR set?";
    return seeds;
  }

  kttest::TempDir dir_;
  std::string path_;
  std::unique_ptr<kttest::RegistryFixture> fixture_;
};

TEST_F(RegistryFuzzTest, SeedsHold) {
  for (const std::string& seed : Seeds()) {
    Run(seed);
    if (HasFatalFailure()) return;
  }
  Run("");
}

TEST_F(RegistryFuzzTest, MutatedSeedsHold) {
  std::mt19937 random(kRandomSeed);
  for (const std::string& seed : Seeds()) {
    for (int m = 0; m < kMutationsPerSeed; ++m) {
      Run(Mutate(seed, random));
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(RegistryFuzzTest, RandomTextsHold) {
  std::mt19937 random(kRandomSeed + 1);
  for (int i = 0; i < kRandomInputs; ++i) {
    // Raw bytes mostly steer the written file; texts of the syntax's alphabet behind a header test
    // the parser's handling of near-valid lines.
    std::string input(random() % 200, '\0');
    bool rawBytes = i % 2 == 0;
    for (char& c : input)
      c = rawBytes ? static_cast<char>(random()) : kAlphabet[random() % kAlphabet.size()];
    if (!rawBytes)
      input.insert(0, i % 4 == 1 ? "REGEDIT4\n" : "Windows Registry Editor Version 5.00\r\n");
    Run(input);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
