// Randomized run of the personality-file harness that the libFuzzer target uses: its seeds and
// seed files, mutations of them by tokens of the file's grammar, and random token strings, with a
// fixed seed so that a failure repeats.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fuzz/personalityfile_harness.h"
#include "support/harnessfuzztest.h"
#include "support/tokenmutation.h"

namespace {

// A fixed seed makes every run draw the same inputs, so a failing input repeats.
// RandomTokenFilesHold seeds with kRandomSeed + 1 so the two tests do not share a stream.
constexpr unsigned kRandomSeed = 20261213;
// Each seed is mutated this many times, and RandomTokenFilesHold builds this many inputs.
constexpr int kMutationsPerSeed = 60;
constexpr int kRandomInputs = 400;

// Grammar pieces of a personality file: element openers and closers, attributes with case
// variants, unknown tables and extreme indexes, comment and quote fragments, an entity declaration
// with its reference, a NUL byte and a 300-character run.
const std::string kTokens[] = {
    "<PersonalityConfiguration", "</PersonalityConfiguration>", "<ConstituentTable",
    "<DominantTableConfig", " personalityname='P'", " dominanttableid='Machines'",
    " DOMINANTTABLEID='FAILHosts'", " dominanttableid='machines'", " tableindex='0'",
    " tableindex='7'", " tableid='Disks'", " tableid='Jobs'", " tableid='MACHINES'",
    " tableid='Nowhere'", " isindexed='true'", " isindexed='FALSE'", " mandatory='false'",
    " fkconstraint_id='x'", "/>", ">", "<P>", "</P>", "<!--", "-->", "&e;", "'", "\"",
    "<!DOCTYPE P [<!ENTITY e 'Days'>]>", std::string(1, '\0'), std::string(300, 'x'),
};

// Picks one token by random() modulo the token count.
std::string Token(std::mt19937& random) { return kTokens[random() % std::size(kTokens)]; }

std::vector<std::string> AllSeeds() {
  // The harness's built-in seeds joined with the files of the personalityfile_seeds directory.
  return kttest::WithSeedFiles(PersonalityFileHarnessSeeds(), "personalityfile_seeds");
}

class PersonalityFileFuzzTest : public kttest::HarnessFuzzTest {
 protected:
  // RunHarness feeds one input to the same harness function the libFuzzer target uses.
  void Run(const std::string& input) { RunHarness(RunPersonalityFileHarness, input); }
};

TEST_F(PersonalityFileFuzzTest, SeedsHold) {
  for (const std::string& seed : AllSeeds()) Run(seed);
}

TEST_F(PersonalityFileFuzzTest, MutatedSeedsHold) {
  std::mt19937 random(kRandomSeed);
  for (const std::string& seed : AllSeeds()) {
    for (int m = 0; m < kMutationsPerSeed; ++m) {
      Run(kttest::MutateWithWords(seed, random, Token));
      // Stops at the first fatal failure, so one bad input is reported once and the loop does not
      // flood the output.
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(PersonalityFileFuzzTest, RandomTokenFilesHold) {
  std::mt19937 random(kRandomSeed + 1);
  for (int i = 0; i < kRandomInputs; ++i) {
    std::string input = "<P>";
    // "<P>" followed by 0 to 39 tokens, with the root never closed, so most inputs are unfinished
    // documents.
    for (size_t t = random() % 40; t > 0; --t) input += Token(random);
    Run(input);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
