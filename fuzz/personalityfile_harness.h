// One read of a personality file over arbitrary bytes, shared by the libFuzzer target
// (fuzz/personalityfile_fuzz.cpp) and the randomized GoogleTest
// (tests/store/persistence/personalityfile_fuzz_test.cpp).
//
// The input is written as one file into a private directory and read with
// CreatePersonalityFromXMLFile over a small dictionary, against a recording provider that needs no
// database (a statement holding FAIL is refused, yet a query holding it answers, as for a table
// that exists already). Each personality read is then printed, listed and fetched, and every
// personality is released again. Beyond "no crash, no leak, no endless loop" it checks: the result
// is 1, 0 or 99; every statement the provider received is an index-table CREATE TABLE of a
// defined table, the probe that follows a refused one, or a SELECT of a personality; every
// personality has a name and a dominant table that its constituents share; no constituent is the
// dominant table itself or lacks a name; the look-ups list every personality in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Empty when every property held; otherwise a description of the first one that broke.
std::string RunPersonalityFileHarness(const uint8_t* data, size_t size);

// Inputs over the harness dictionary, as starting points.
const std::vector<std::string>& PersonalityFileHarnessSeeds();
