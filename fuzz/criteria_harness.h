// One run of the criteria language over arbitrary bytes: parse, bind to a small table holding a
// column of most kinds, evaluate on its rows, release.
//
// Shared by the libFuzzer target (fuzz/criteria_fuzz.cpp) and the randomized GoogleTest
// (tests/store/tables/criteria_fuzz_test.cpp). Beyond "no crash, no leak", it checks what must
// hold for any input: a tree's links and operator codes, that printing a tree back as fully
// parenthesised criteria text parses to the same tree, binding by case-blind name, that the
// whole tree's result is the and/or of its leaves' results, and that each leaf's six operators
// agree with one another. An input starting with the byte 0x01 parses its rest (from the third
// byte) with the allocation after the number of the second byte failing, and checks that such a
// parse gives no tree or the same tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Empty when every property held; otherwise a description of the first one that broke.
std::string RunCriteriaHarness(const uint8_t* data, size_t size);

// Valid and nearly valid criteria over the harness table's columns, as starting points.
const std::vector<std::string>& CriteriaHarnessSeeds();
