// Randomized run of the criteria harness that the libFuzzer target uses: its seeds, mutations of
// them by tokens of the language, random token strings and random bytes, with a fixed seed so
// that a failure repeats.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fuzz/criteria_harness.h"
#include "support/harnessfuzztest.h"

namespace {

// A fixed seed makes the generated inputs the same on every run; changing it changes all of them.
constexpr unsigned kRandomSeed = 20240707;
constexpr int kMutationsPerSeed = 300;
constexpr int kRandomInputs = 3000;

// Keywords in both cases, operators, whitespace, quote marks, literals of each kind, integers at
// and past the 64-bit limits, and a lone 0xff byte.
const char* const kTokens[] = {
    "and", "or", "AND", "(", ")", "<", ">", "<=", ">=", "=", "!=", "!", "\n", " ", "\t", "'",
    "''", "'x'", "'a_1'", "'1_a'", "1", "0", "12", "1.25", "-", "id", "name", "Name", "size",
    "big", "u", "ratio", "dbl", "price", "day", "at", "stamp", "flag", "note", "blob", "tiny",
    "missing", "'2010-05-01'", "'10:00:00'", "'2010-05-01 10:00:00'", "'true'", "'FALSE'",
    "18446744073709551615", "9223372036854775808", "99999999999999999999999", "\xff", ";", "_",
};

std::string Token(std::mt19937& random) { return kTokens[random() % std::size(kTokens)]; }

std::string Mutate(std::string input, std::mt19937& random) {
  // Each mutation applies between 1 and 4 edits.
  for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n) {
    // On empty input at is 0, so inserts go at the front, erase and resize change nothing, and
    // case 3 is skipped.
    size_t at = input.empty() ? 0 : random() % input.size();
    switch (random() % 6) {
      case 0:
        input.insert(at, Token(random));
        break;
      case 1:
        input.insert(at, " " + Token(random) + " ");
        break;
      case 2:
        // erase clips the count at the end of the string.
        input.erase(at, 1 + random() % 6);
        break;
      case 3:
        if (!input.empty()) input[at] = static_cast<char>(random());
        break;
      case 4:
        // substr clips too, so between 0 and 29 bytes are duplicated in place.
        input.insert(at, input.substr(at, random() % 30));   // repeat a piece
        break;
      default:
        // Cuts the input off at the chosen position.
        input.resize(at);
        break;
    }
  }
  return input;
}

class CriteriaFuzzTest : public kttest::HarnessFuzzTest {
 protected:
  void Run(const std::string& input) { RunHarness(RunCriteriaHarness, input); }
};

TEST_F(CriteriaFuzzTest, SeedsHold) {
  for (const std::string& seed : CriteriaHarnessSeeds()) Run(seed);
  Run("");
}

TEST_F(CriteriaFuzzTest, MutatedSeedsHold) {
  std::mt19937 random(kRandomSeed);
  for (const std::string& seed : CriteriaHarnessSeeds()) {
    for (int m = 0; m < kMutationsPerSeed; ++m) {
      Run(Mutate(seed, random));
      // Stops at the first fatal failure instead of repeating it for every remaining input.
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(CriteriaFuzzTest, RandomTokenStringsAndBytesHold) {
  std::mt19937 random(kRandomSeed + 1);
  for (int i = 0; i < kRandomInputs; ++i) {
    std::string input;
    // Between 0 and 23 pieces; every fourth input is raw bytes instead of tokens.
    size_t count = random() % 24;
    bool rawBytes = i % 4 == 0;
    for (size_t t = 0; t < count; ++t) {
      input += rawBytes ? std::string(1, static_cast<char>(random()))
                        : Token(random) + (random() % 2 ? " " : "");
    }
    Run(input);
    if (HasFatalFailure()) return;
  }
}

// Every seed parsed with each of its allocations failing in turn.
TEST_F(CriteriaFuzzTest, ParsesRunningOutOfMemoryHold) {
  for (const std::string& seed : CriteriaHarnessSeeds()) {
    for (int successes = 0; successes < 64; ++successes) {
      // A 0x01 byte and then a single byte from 0 to 63 go in front of the seed; per the comment
      // above, that byte is how many allocations succeed before one fails.
      Run(std::string("\x01", 1) + static_cast<char>(successes) + seed);
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
