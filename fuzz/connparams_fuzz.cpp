// libFuzzer entry for the readers of connparams.txt and dsn_table_map.txt.
//
// Each input is written as both files into a private scratch directory (in /dev/shm when there is
// one) and read through the readers. The log is open at the trace level (discarded) so that
// every message of the readers is formatted as well.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/connparams_harness.h"
#include "fuzz/harnesssupport.h"

namespace {

std::string scratchDirectory;

std::string TemporaryBase() {
  if (access("/dev/shm", W_OK) == 0) return "/dev/shm";
  const char* temporary = std::getenv("TMPDIR");
  return temporary != nullptr ? temporary : "/tmp";
}

void RemoveScratch() {
  std::remove((scratchDirectory + "/data/connparams.txt").c_str());
  std::remove((scratchDirectory + "/data/dsn_table_map.txt").c_str());
  rmdir((scratchDirectory + "/data").c_str());
  rmdir(scratchDirectory.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  OpenTraceLogIntoNull();
  std::string pattern = TemporaryBase() + "/connparams_fuzz.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("connparams harness: mkdtemp");
    std::abort();
  }
  scratchDirectory = pattern;
  std::atexit(RemoveScratch);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string failure = RunConnParamsHarness(data, size, scratchDirectory);
  if (!failure.empty()) {
    std::fprintf(stderr, "connparams harness: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
