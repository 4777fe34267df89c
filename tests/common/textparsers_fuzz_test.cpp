// Randomized run of the text-parser harness that the libFuzzer target uses: seeds, mutations of
// them and random texts from the parsers' alphabet, with a fixed seed so that a failure repeats.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fuzz/textparsers_harness.h"
#include "support/harnessfuzztest.h"

namespace {

// A fixed seed makes every run draw the same inputs, so a failing input can be reproduced.
constexpr unsigned kRandomSeed = 20240506;
// Number of mutated variants made from each seed.
constexpr int kMutationsPerSeed = 300;
constexpr int kRandomInputs = 3000;

const std::string kAlphabet =
    "0123456789.,:-+ \tJanFebMarAprMayJunJulAugSepOctNovDecGMTSunx\xff\r\nTRUEtrue@`";

// Applies one to four random edits to its own copy of the input; each edit picks a position and an
// alphabet character, then one of five kinds: overwrite with the character, insert it, delete a
// byte, overwrite with a random raw byte, or repeat up to 8 bytes from the position.
std::string Mutate(std::string input, std::mt19937& random) {
  std::uniform_int_distribution<int> edits(1, 4);
  for (int n = edits(random); n > 0; --n) {
    std::uniform_int_distribution<int> kind(0, 4);
    // On an empty input the position is 0 and only the two insert kinds can change it.
    size_t at =
        input.empty() ? 0 : std::uniform_int_distribution<size_t>(0, input.size() - 1)(random);
    char c = kAlphabet[std::uniform_int_distribution<size_t>(0, kAlphabet.size() - 1)(random)];
    switch (kind(random)) {
      case 0:
        if (!input.empty()) input[at] = c;
        break;
      case 1:
        input.insert(at, 1, c);
        break;
      case 2:
        if (!input.empty()) input.erase(at, 1);
        break;
      case 3:
        if (!input.empty()) input[at] = static_cast<char>(random());
        break;
      default:
        // substr stops at the end of the input, so near the end fewer than 8 bytes are repeated.
        input.insert(at, input.substr(at, 8));   // repeat a piece
        break;
    }
  }
  return input;
}

class TextParsersFuzzTest : public kttest::HarnessFuzzTest {
 protected:
  // Each input goes through RunHarness, which the fixture provides, with the text-parser entry
  // point.
  void Run(const std::string& input) { RunHarness(RunTextParsersHarness, input); }
};

TEST_F(TextParsersFuzzTest, SeedsHold) {
  size_t count = 0;
  const HarnessSeed* seeds = TextParsersSeeds(&count);
  for (size_t i = 0; i < count; ++i) Run(std::string(seeds[i].bytes, seeds[i].size));
  // The empty input is run as well.
  Run("");
}

TEST_F(TextParsersFuzzTest, MutatedSeedsHold) {
  std::mt19937 random(kRandomSeed);
  size_t count = 0;
  const HarnessSeed* seeds = TextParsersSeeds(&count);
  for (size_t i = 0; i < count; ++i) {
    std::string seed(seeds[i].bytes, seeds[i].size);
    for (int m = 0; m < kMutationsPerSeed; ++m) {
      Run(Mutate(seed, random));
      // The loop stops at the first fatal failure so one broken input does not produce a flood of
      // repeats.
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(TextParsersFuzzTest, RandomTextsHold) {
  // A different seed from the mutation test, so the two tests draw different random streams.
  std::mt19937 random(kRandomSeed + 1);
  std::uniform_int_distribution<size_t> length(0, 48);
  std::uniform_int_distribution<size_t> letter(0, kAlphabet.size() - 1);
  for (int i = 0; i < kRandomInputs; ++i) {
    std::string input(length(random), '\0');
    // Every fourth input uses raw random bytes instead of alphabet characters, so bytes outside
    // the alphabet are reached too.
    bool rawBytes = i % 4 == 0;
    for (char& c : input) c = rawBytes ? static_cast<char>(random()) : kAlphabet[letter(random)];
    Run(input);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
