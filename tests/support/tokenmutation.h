// Mutations of a text input for the GoogleTest runs of the fuzz harnesses whose inputs are made of
// the harness's own words: one to four edits, each an inserted word, an erased run of up to eight
// bytes, a replaced byte, a repeated piece of up to forty bytes or a cut. Deterministic for a given
// generator state.
#pragma once

#include <random>
#include <string>

namespace kttest {

// word(random) gives the word to insert.
template <typename WordFn>
std::string MutateWithWords(std::string input, std::mt19937& random, WordFn word) {
  for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n) {
    size_t at = input.empty() ? 0 : random() % input.size();
    switch (random() % 5) {
      case 0:
        input.insert(at, word(random));
        break;
      case 1:
        input.erase(at, 1 + random() % 8);
        break;
      case 2:
        if (!input.empty()) input[at] = static_cast<char>(random());
        break;
      case 3:
        input.insert(at, input.substr(at, random() % 40));
        break;
      default:
        input.resize(at);
        break;
    }
  }
  return input;
}

}  // namespace kttest
