// One run of the XML table-data import over arbitrary bytes, shared by the libFuzzer target
// (fuzz/xmltabledata_fuzz.cpp) and the randomized GoogleTest
// (tests/store/tables/xmltabledata_fuzz_test.cpp).
//
// The harness defines a small dictionary once per process (tables with generators, foreign keys
// through one another, a self-reference, a ring of keys without generators, a table whose
// generator has no counters, and a column of every type code), imports the input as a buffer,
// imports the same document again through its root node, checks the rows both left, and unloads
// every table before the next input. Beyond "no crash, no leak, no endless loop" it checks: a
// document that libxml2 refuses adds no rows; both imports answer alike and the node import adds
// the same rows again; every row is new and every stored value has its column's width; no table
// but a defined one is created; and libxml2 never loads an external resource.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Empty when every property held; otherwise a description of the first one that broke.
std::string RunXmlTableDataHarness(const uint8_t* data, size_t size);

// Documents over the harness dictionary, as starting points.
const std::vector<std::string>& XmlTableDataHarnessSeeds();
