// libFuzzer entry for the text parsers of the conversions and date-time helpers.
//
// With KT_FUZZ_LOG=1 in the environment the log is open at the trace level (discarded), so
// that every entry line and message is formatted for every input as well; it makes a run about ten
// times slower, so it is off by default (the randomized GoogleTest of the same harness always logs).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/harnesssupport.h"
#include "fuzz/textparsers_harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* logSetting = std::getenv("KT_FUZZ_LOG");
  if (logSetting == nullptr || std::strcmp(logSetting, "1") != 0) return 0;
  OpenTraceLogIntoNull();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string failure = RunTextParsersHarness(data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "text parser harness: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
