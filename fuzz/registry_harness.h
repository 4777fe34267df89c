// One run of the registry export file parser over arbitrary bytes.
//
// Shared by the libFuzzer target (fuzz/registry_fuzz.cpp) and the randomized GoogleTest
// (tests/platform/registry_fuzz_test.cpp). The parser sees the input in a heap block of exactly its
// size; the keys it answers must be well formed, and every key and value must read back through
// the registry functions from a file of the same bytes with the size rules of a registry query.
// The same bytes also steer the writing of a well-formed export file (names, values, removals,
// encodings, line ends), whose parse must match what the file says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Empty when every property held; otherwise a description of the first one that broke.
// The harness overwrites the file at scratchPath, which KT_REGISTRY_FILE must name.
std::string RunRegistryHarness(const uint8_t* data, size_t size, const std::string& scratchPath);
