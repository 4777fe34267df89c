// Randomized run of the connection-parameter harness that the libFuzzer target uses: the seed
// files, mutations of them and random texts of words, with a fixed seed so that a failure repeats.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fuzz/connparams_harness.h"
#include "support/harnessfuzztest.h"

namespace {

// Each test seeds its own generator from a fixed value, so every run produces the same inputs and
// a failing input comes back on the next run. The random-texts test adds one to the seed so that
// its stream differs from the mutation test's.
constexpr unsigned kRandomSeed = 20240612;
constexpr int kMutationsPerSeed = 200;
constexpr int kRandomInputs = 2000;

// The words mix field values the parser accepts with edge cases: signed numbers, a number too long
// for 64 bits, digits followed by a letter, both cases of the keywords, and a connect string that
// contains a blank.
const char* const kWords[] = {"srv",
                              "1433",
                              "-1",
                              "+70000",
                              "99999999999999999999",
                              "MyDsn",
                              "NULL",
                              "null",
                              "secret",
                              "main",
                              "ODBC",
                              "MYSQL",
                              "SQLITE",
                              "YES",
                              "yes",
                              "No",
                              "DRIVER={SQLite3};Database=/tmp/x y.db",
                              "Orders",
                              "ORDERS",
                              "0x10",
                              "12a"};
// Besides the plain blank, the separators include other whitespace, CR and LF in several orders,
// and one zero byte. The zero byte is built with std::string(1, '\0'), because the literal "\0"
// converted to std::string would give an empty string.
const std::string kSeparators[] = {
    " ", "  ", "\t", "\n", "\r\n", "\r", "\v", "\f", std::string(1, '\0')};

// Applies between 1 and 5 edits. Each edit picks a random position and one of six actions: insert
// a word, insert a separator, erase up to 12 bytes, overwrite one byte with a random value, repeat
// a piece, or cut the text off at that position.
std::string Mutate(std::string input, std::mt19937& random) {
  for (int n = 1 + static_cast<int>(random() % 5); n > 0; --n) {
    // On empty input the position is 0. That is the only position at which insert, erase and
    // resize all accept an empty string. The overwrite case checks for emptiness itself.
    size_t at = input.empty() ? 0 : random() % input.size();
    switch (random() % 6) {
      case 0:
        input.insert(at, kWords[random() % std::size(kWords)]);
        break;
      case 1:
        input.insert(at, kSeparators[random() % std::size(kSeparators)]);
        break;
      case 2:
        // std::string::erase clips a count that runs past the end, so erasing near the end just
        // shortens the text.
        input.erase(at, 1 + random() % 12);
        break;
      case 3:
        if (!input.empty()) input[at] = static_cast<char>(random());
        break;
      case 4:
        // The piece is up to 39 bytes starting at `at`, and it is clipped at the end of the text.
        // It is inserted at its own start, so it appears twice in a row.
        input.insert(at, input.substr(at, random() % 40));  // repeat a piece
        break;
      default:
        input.resize(at);  // cut off
        break;
    }
  }
  return input;
}

// Runs the harness in a private scratch directory.
class ConnParamsFuzzTest : public kttest::HarnessFuzzTest {
 protected:
  void Run(const std::string& input) {
    RunHarness([this](const uint8_t* data,
                      size_t size) { return RunConnParamsHarness(data, size, dir_.path()); },
               input);
  }

  std::vector<std::string> Seeds() {
    std::vector<std::string> seeds = kttest::WithSeedFiles({}, "connparams_seeds");
    // EXPECT rather than ASSERT, so a short seed set is reported but the seeds that were found
    // still run.
    EXPECT_GE(seeds.size(), 4u) << "seed files missing from fuzz/connparams_seeds";
    return seeds;
  }

  kttest::TempDir dir_;
};

TEST_F(ConnParamsFuzzTest, SeedsHold) {
  for (const std::string& seed : Seeds()) {
    Run(seed);
    // Stops at the first fatal failure, so one bad input does not bury the report under repeats.
    if (HasFatalFailure()) return;
  }
  // The empty input is run once on its own, apart from the seed files.
  Run("");
}

TEST_F(ConnParamsFuzzTest, MutatedSeedsHold) {
  std::mt19937 random(kRandomSeed);
  for (const std::string& seed : Seeds()) {
    for (int m = 0; m < kMutationsPerSeed; ++m) {
      Run(Mutate(seed, random));
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(ConnParamsFuzzTest, RandomTextsHold) {
  std::mt19937 random(kRandomSeed + 1);
  for (int i = 0; i < kRandomInputs; ++i) {
    std::string input;
    // One input in four is random bytes with a length from 0 to 159. The others are built from
    // words.
    if (i % 4 == 0) {
      input.resize(random() % 160);
      for (char& c : input) c = static_cast<char>(random());
    } else {
      // Lines of words, most of them ten or more long.
      for (size_t n = random() % 40; n > 0; --n) {
        input += kWords[random() % std::size(kWords)];
        // After each word, one time in eight a separator from the list follows. Otherwise a
        // newline follows one time in eleven, and a blank follows in all other cases.
        input += random() % 8 == 0 ? kSeparators[random() % std::size(kSeparators)]
                                   : (random() % 11 == 0 ? "\n" : " ");
      }
    }
    Run(input);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
