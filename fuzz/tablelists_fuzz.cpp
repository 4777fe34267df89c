// libFuzzer entry for the store's list files (see fuzz/tablelists_harness.h for what each input
// checks). The log is open at the trace level (discarded) so that every message is formatted
// as well.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/harnesssupport.h"
#include "fuzz/tablelists_harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  OpenTraceLogIntoNull();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string failure = RunTableListsHarness(data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "list-file harness: %s (input %s)\n", failure.c_str(),
                 Printable(std::string_view(reinterpret_cast<const char*>(data), size)).c_str());
    std::abort();
  }
  return 0;
}
