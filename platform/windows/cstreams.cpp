// Windows side of the C run-time file access.
//
// Streams are always opened in binary mode: the log writer writes its CR LF line ends itself, and
// the C run time's text mode would turn each of them into CR CR LF. Readers see the bytes of the
// file as they are, as on Linux.
#include "platform/cstreams.h"

#include <direct.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/errors.h"

FILE* PlOpenStream(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) {
    errno = EINVAL;
    PlSetLastError(KT_ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string binaryMode(mode);
  if (binaryMode.find_first_of("bt") == std::string::npos) binaryMode += 'b';
  FILE* stream = fopen(path, binaryMode.c_str());
  if (stream == nullptr) PlSetLastErrorFromErrno(errno);
  return stream;
}

int PlMakeDirectory(const char* path) {
  if (path == nullptr) return EINVAL;
  if (_mkdir(path) == 0) return 0;
  return errno;
}
