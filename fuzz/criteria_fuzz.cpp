// libFuzzer entry for the criteria language: parse, bind, evaluate and release over arbitrary
// bytes (see fuzz/criteria_harness.h for what each input checks).
//
// With KT_FUZZ_LOG=1 in the environment the log is open at the trace level (discarded), so
// that the memory and conversion messages are formatted for every input as well.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/criteria_harness.h"
#include "fuzz/harnesssupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* logSetting = std::getenv("KT_FUZZ_LOG");
  if (logSetting == nullptr || std::strcmp(logSetting, "1") != 0) return 0;
  OpenTraceLogIntoNull();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string failure = RunCriteriaHarness(data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "criteria harness: %s (input %s)\n", failure.c_str(),
                 Printable(std::string_view(reinterpret_cast<const char*>(data), size)).c_str());
    std::abort();
  }
  return 0;
}
