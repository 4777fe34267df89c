// The two harnesses over the data dictionary's input handling, shared by the libFuzzer targets
// (fuzz/dictionary_values_fuzz.cpp, fuzz/dictionary_xml_fuzz.cpp) and by the randomized
// GoogleTests of the normal suite. Each answers an empty text when every property held for the
// input, otherwise a description of the first one that broke.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The text-to-stored-value conversions, the strict readers, the date and time readers, the
// calendar arithmetic and the format-driven time parser over one input. The first byte picks the
// type code (and the arithmetic unit); the rest is the text.
std::string RunDictionaryValuesHarness(const uint8_t* data, size_t size);

// The bytes as one data-dictionary XML file, read through the dictionary reader from scratchPath
// (which the harness overwrites); the definitions it leaves must be whole and are released again.
std::string RunDictionaryXmlHarness(const uint8_t* data, size_t size,
                                    const std::string& scratchPath);

