// libFuzzer entry for the registry export file parser.
//
// Each input is parsed as it stands and also written to a scratch file in a private directory (in
// /dev/shm when there is one), which KT_REGISTRY_FILE names so that the registry functions read it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/registry_harness.h"

namespace {

std::string scratchDirectory;
std::string scratchPath;

std::string TemporaryBase() {
  if (access("/dev/shm", W_OK) == 0) return "/dev/shm";
  const char* temporary = std::getenv("TMPDIR");
  return temporary != nullptr ? temporary : "/tmp";
}

void RemoveScratch() {
  std::remove(scratchPath.c_str());
  rmdir(scratchDirectory.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = TemporaryBase() + "/registry_fuzz.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("registry harness: mkdtemp");
    std::abort();
  }
  scratchDirectory = pattern;
  scratchPath = scratchDirectory + "/registry.reg";
  setenv("KT_REGISTRY_FILE", scratchPath.c_str(), 1);
  std::atexit(RemoveScratch);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string failure = RunRegistryHarness(data, size, scratchPath);
  if (!failure.empty()) {
    std::fprintf(stderr, "registry harness: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
