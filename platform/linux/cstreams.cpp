// Linux side of the C run-time file access: backslashes become "/" before the call.
#include "platform/cstreams.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/errors.h"

namespace {

// Copies path and turns every backslash into "/", so "logs\\a.txt" becomes "logs/a.txt"; forward
// slashes pass through.
std::string NativePath(const char* path) {
  std::string native(path);
  for (char& c : native)
    if (c == '\\') c = '/';
  return native;
}

}  // namespace

FILE* PlOpenStream(const char* path, const char* mode) {
  // A null argument sets both errno and the last error.
  if (path == nullptr || mode == nullptr) {
    errno = EINVAL;
    PlSetLastError(KT_ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  FILE* stream = fopen(NativePath(path).c_str(), mode);
  // A failed fopen records its errno's Windows code as the last error.
  if (stream == nullptr) PlSetLastErrorFromErrno(errno);
  return stream;
}

int PlMakeDirectory(const char* path) {
  // Answers 0 or an errno value and records no last error.
  if (path == nullptr) return EINVAL;
  if (mkdir(NativePath(path).c_str(), 0777) == 0) return 0;
  return errno;
}
