// libFuzzer entry for the data-dictionary XML reader.
//
// Each input is written to a scratch file (in /dev/shm when there is one) and read through the
// reader as a dictionary file would be. The log is open at the trace level (discarded) so
// that every message is formatted as well.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/dictionary_harness.h"
#include "fuzz/harnesssupport.h"

namespace {

std::string scratchPath;

std::string ScratchDirectory() {
  if (access("/dev/shm", W_OK) == 0) return "/dev/shm";
  const char* temporary = std::getenv("TMPDIR");
  return temporary != nullptr ? temporary : "/tmp";
}

void RemoveScratchFile() { std::remove(scratchPath.c_str()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  OpenTraceLogIntoNull();
  scratchPath = ScratchDirectory() + "/dictionary_xml_fuzz." + std::to_string(getpid()) + ".xml";
  std::atexit(RemoveScratchFile);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string failure = RunDictionaryXmlHarness(data, size, scratchPath);
  if (!failure.empty()) {
    std::fprintf(stderr, "dictionary XML harness: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
