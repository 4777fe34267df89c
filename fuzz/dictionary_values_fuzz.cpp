// libFuzzer entry for the text-to-stored-value conversions and the date and time readers.
//
// The log is open at the trace level (discarded) so that every message is formatted for
// every input as well.
#include <cstdio>
#include <cstdlib>

#include "fuzz/dictionary_harness.h"
#include "fuzz/harnesssupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  OpenTraceLogIntoNull();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string failure = RunDictionaryValuesHarness(data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "dictionary values harness: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
