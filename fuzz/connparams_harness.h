// One run of the readers of connparams.txt and dsn_table_map.txt over arbitrary bytes.
//
// Shared by the libFuzzer target (fuzz/connparams_fuzz.cpp) and the randomized GoogleTest
// (tests/store/db/connparams_fuzz_test.cpp). The readers read files, so the bytes are written as
// both files into the data directory of a private scratch directory and each reader reads them
// twice: once by path and once through the store's root (set to the scratch directory for the
// read, and put back after). The entries must be whole, what the text says, the same both times,
// and found by the lookups; everything read is released again before the harness answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Empty when every property held; otherwise a description of the first one that broke. Both
// lists must be empty when it is called, and are empty again when it returns. scratchDirectory
// must exist; the harness creates "data" in it and overwrites the two files there.
std::string RunConnParamsHarness(const uint8_t* data, size_t size,
                                 const std::string& scratchDirectory);
