// Randomized run of the list-file harness that the libFuzzer target uses: its seeds and seed
// files, mutations of them by tokens of the list formats, and random token strings, with a fixed
// seed so that a failure repeats.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fuzz/tablelists_harness.h"
#include "support/harnessfuzztest.h"
#include "support/tokenmutation.h"

namespace {

constexpr unsigned kRandomSeed = 20261212;
constexpr int kMutationsPerSeed = 120;
constexpr int kRandomInputs = 800;

const std::string kTokens[] = {
    "Users",      "Groups",     "Orders",     "NoSuch",      " ",         "\t",
    "\n",         "\r\n",       "\r",         std::string(1, '\0'),      " select ",
    " SELECT ",   " Select ",   "select",     " * from Users", " from Groups",
    " where ID > 5", " FAIL",   "'",          ";",           "groups.xml", "users.xml",
    "../outside.xml", "/",      "missing.xml", std::string(260, 'x'),
};

std::string Token(std::mt19937& random) { return kTokens[random() % std::size(kTokens)]; }

std::vector<std::string> AllSeeds() {
  return kttest::WithSeedFiles(TableListsHarnessSeeds(), "tablelists_seeds");
}

class TableListsFuzzTest : public kttest::HarnessFuzzTest {
 protected:
  void Run(const std::string& input) { RunHarness(RunTableListsHarness, input); }
};

TEST_F(TableListsFuzzTest, SeedsHold) {
  for (const std::string& seed : AllSeeds()) Run(seed);
}

TEST_F(TableListsFuzzTest, MutatedSeedsHold) {
  std::mt19937 random(kRandomSeed);
  for (const std::string& seed : AllSeeds()) {
    for (int m = 0; m < kMutationsPerSeed; ++m) {
      Run(kttest::MutateWithWords(seed, random, Token));
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(TableListsFuzzTest, RandomTokenListsHold) {
  std::mt19937 random(kRandomSeed + 1);
  for (int i = 0; i < kRandomInputs; ++i) {
    std::string input;
    for (size_t t = random() % 40; t > 0; --t) input += Token(random);
    Run(input);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
