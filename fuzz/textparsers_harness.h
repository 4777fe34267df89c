// One run of the text parsers of the conversions and date-time helpers, and of the shared
// text-scanning pieces, over arbitrary bytes.
//
// Shared by the libFuzzer target (fuzz/textparsers_fuzz.cpp) and the randomized GoogleTest
// (tests/common/textparsers_fuzz_test.cpp). Every parser sees the input in a heap block of exactly
// its size, so that AddressSanitizer catches a read past what it was given; properties that must
// hold for any input (round trips, bounds of results) are checked as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Empty when every property held; otherwise a description of the first one that broke.
std::string RunTextParsersHarness(const uint8_t* data, size_t size);

// Valid inputs of every form the parsers accept, as starting points for mutation.
struct HarnessSeed {
  const char* bytes;
  size_t size;
};
const HarnessSeed* TextParsersSeeds(size_t* count);
