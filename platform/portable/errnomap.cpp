// The mapping of C run-time errno values onto Windows codes, shared by every platform: the
// calls that go through the C run time (streams, directory creation, and on Linux every system
// call) report errno, and callers expect the Windows code for the same situation.
#include <cerrno>

#include "platform/errors.h"

namespace {

struct ErrnoMapping {
  int errnoValue;
  uint32_t code;
};

// Each errno that the layer's system calls can report, with the code a Windows caller would
// have seen for the same situation.
constexpr ErrnoMapping kErrnoMappings[] = {
    {0, KT_ERROR_SUCCESS},
    {ENOENT, KT_ERROR_FILE_NOT_FOUND},
    {ENOTDIR, KT_ERROR_PATH_NOT_FOUND},
    {ELOOP, KT_ERROR_PATH_NOT_FOUND},
    {EMFILE, KT_ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, KT_ERROR_TOO_MANY_OPEN_FILES},
    {EACCES, KT_ERROR_ACCESS_DENIED},
    {EPERM, KT_ERROR_ACCESS_DENIED},
    // Windows refuses to open a directory as a file with "access denied".
    {EISDIR, KT_ERROR_ACCESS_DENIED},
    {EBADF, KT_ERROR_INVALID_HANDLE},
    {ESRCH, KT_ERROR_INVALID_HANDLE},
    {ENOMEM, KT_ERROR_NOT_ENOUGH_MEMORY},
    // Thread and process creation answer EAGAIN when the system is out of resources.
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
#ifdef EDQUOT
    {EDQUOT, KT_ERROR_DISK_FULL},
#endif
    {EFBIG, KT_ERROR_DISK_FULL},
    {ENOTEMPTY, KT_ERROR_DIR_NOT_EMPTY},
    {EBUSY, KT_ERROR_BUSY},
    {ENOEXEC, KT_ERROR_BAD_EXE_FORMAT},
    {ENAMETOOLONG, KT_ERROR_FILENAME_EXCED_RANGE},
    // A command line longer than the system accepts.
    {E2BIG, KT_ERROR_FILENAME_EXCED_RANGE},
    {ETIMEDOUT, KT_ERROR_TIMEOUT},
};

}  // namespace

uint32_t PlErrorFromErrno(int errnoValue) {
  for (const ErrnoMapping& mapping : kErrnoMappings) {
    if (mapping.errnoValue == errnoValue) return mapping.code;
  }
  return KT_ERROR_INVALID_FUNCTION;
}

uint32_t PlSetLastErrorFromErrno(int errnoValue) {
  uint32_t code = PlErrorFromErrno(errnoValue);
  PlSetLastError(code);
  return code;
}
