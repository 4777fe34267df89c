// The last error of the Windows platform layer: the system's own per-thread last error, and the
// mapping of C run-time errno values onto Windows codes for the calls that go through the C run
// time (streams, directory creation).
#include "platform/errors.h"

#include <windows.h>

#include <cerrno>

namespace {

struct ErrnoMapping {
  int errnoValue;
  uint32_t code;
};

// The same mapping the Linux layer uses, limited to the values the C run time here defines.
constexpr ErrnoMapping kErrnoMappings[] = {
    {0, KT_ERROR_SUCCESS},
    {ENOENT, KT_ERROR_FILE_NOT_FOUND},
    {ENOTDIR, KT_ERROR_PATH_NOT_FOUND},
    {ELOOP, KT_ERROR_PATH_NOT_FOUND},
    {EMFILE, KT_ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, KT_ERROR_TOO_MANY_OPEN_FILES},
    {EACCES, KT_ERROR_ACCESS_DENIED},
    {EPERM, KT_ERROR_ACCESS_DENIED},
    {EISDIR, KT_ERROR_ACCESS_DENIED},
    {EBADF, KT_ERROR_INVALID_HANDLE},
    {ESRCH, KT_ERROR_INVALID_HANDLE},
    {ENOMEM, KT_ERROR_NOT_ENOUGH_MEMORY},
    {EAGAIN, KT_ERROR_NOT_ENOUGH_MEMORY},
    {EILSEQ, KT_ERROR_NO_UNICODE_TRANSLATION},
    {EROFS, KT_ERROR_WRITE_PROTECT},
    {ETXTBSY, KT_ERROR_SHARING_VIOLATION},
    {ENOSYS, KT_ERROR_NOT_SUPPORTED},
    {EOPNOTSUPP, KT_ERROR_NOT_SUPPORTED},
    {EEXIST, KT_ERROR_ALREADY_EXISTS},
    {EINVAL, KT_ERROR_INVALID_PARAMETER},
    {EPIPE, KT_ERROR_BROKEN_PIPE},
    {ENOSPC, KT_ERROR_DISK_FULL},
    {EFBIG, KT_ERROR_DISK_FULL},
    {ENOTEMPTY, KT_ERROR_DIR_NOT_EMPTY},
    {EBUSY, KT_ERROR_BUSY},
    {ENOEXEC, KT_ERROR_BAD_EXE_FORMAT},
    {ENAMETOOLONG, KT_ERROR_FILENAME_EXCED_RANGE},
    {E2BIG, KT_ERROR_FILENAME_EXCED_RANGE},
    {ETIMEDOUT, KT_ERROR_TIMEOUT},
};

}  // namespace

uint32_t PlGetLastError() { return GetLastError(); }

void PlSetLastError(uint32_t code) { SetLastError(code); }

uint32_t PlErrorFromErrno(int errnoValue) {
  for (const ErrnoMapping& mapping : kErrnoMappings) {
    if (mapping.errnoValue == errnoValue) return mapping.code;
  }
  return KT_ERROR_INVALID_FUNCTION;
}

uint32_t PlSetLastErrorFromErrno(int errnoValue) {
  uint32_t code = PlErrorFromErrno(errnoValue);
  SetLastError(code);
  return code;
}
