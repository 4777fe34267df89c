// libFuzzer entry for the text-to-stored-value conversions and the date and time readers.
//
// The log is open at the trace level (into /dev/null) so that every message is formatted for
// every input as well.
#include <cstdio>
#include <cstdlib>

#include "agent/logging/logwriter.h"
#include "common/locklist.h"
#include "fuzz/dictionary_harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitMutex();
  SetLogDefaults();
  SetLogLevel(4);
  FILE* sink = std::fopen("/dev/null", "w");
  if (sink != nullptr) SetLogFilePtr(sink);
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
