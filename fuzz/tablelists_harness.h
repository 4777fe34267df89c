// One run of the store's list files over arbitrary bytes, shared by the libFuzzer target
// (fuzz/tablelists_fuzz.cpp) and the randomized GoogleTest
// (tests/store/persistence/tablelists_fuzz_test.cpp).
//
// An input is up to three texts separated by zero bytes: the load list, the save list and the
// default-data list. They are written as "loadtablelist.txt", "savetableslist.txt" and
// "defaultdata.txt" into the data folder of a private root (with two small XML data files beside
// them), and the harness loads the listed tables, changes their rows, saves the listed tables,
// saves the default data and unloads every table, all against a recording provider that needs no
// database. Beyond "no crash, no leak, no endless loop" it checks: only defined tables are ever
// loaded; every change statement the provider receives names a defined table; a save issues at
// most one statement per changed row; every unloaded table is gone; and nothing is read outside
// the data folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Empty when every property held; otherwise a description of the first one that broke.
std::string RunTableListsHarness(const uint8_t* data, size_t size);

// Inputs over the harness dictionary, as starting points.
const std::vector<std::string>& TableListsHarnessSeeds();
