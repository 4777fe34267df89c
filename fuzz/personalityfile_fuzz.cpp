// libFuzzer entry for personality files (see fuzz/personalityfile_harness.h for what each input
// checks). The log is open at the trace level (into /dev/null) so that every message is formatted
// as well.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/harnesssupport.h"
#include "fuzz/personalityfile_harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  OpenTraceLogIntoNull();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string failure = RunPersonalityFileHarness(data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "personality-file harness: %s (input %s)\n", failure.c_str(),
                 Printable(std::string_view(reinterpret_cast<const char*>(data), size)).c_str());
    std::abort();
  }
  return 0;
}
