// The per-thread last error and the errno mapping.
#include "platform/errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

namespace {

struct ErrnoCase {
  int errnoValue;
  uint32_t code;
};

TEST(PlatformErrors, MapsErrnoOntoWindowsCodes) {
  // Several errno values share a code, such as EACCES, EPERM and EISDIR all giving 5.
  const ErrnoCase cases[] = {
      {0, 0},         {ENOENT, 2},   {ENOTDIR, 3},       {EMFILE, 4},      {EACCES, 5},
      {EPERM, 5},     {EISDIR, 5},   {EBADF, 6},         {ENOMEM, 8},      {EROFS, 19},
      {ETXTBSY, 32},  {ENOSYS, 50},  {EINVAL, 87},       {EPIPE, 109},     {ENOSPC, 112},
      {ENOTEMPTY, 145}, {EBUSY, 170}, {EEXIST, 183},     {ENOEXEC, 193},   {ENAMETOOLONG, 206},
      {ETIMEDOUT, 1460}, {EILSEQ, 1113},
      // No closer match: invalid function.
      {EXDEV, 1},     {ECONNREFUSED, 1},
  };
  for (const ErrnoCase& c : cases) {
    EXPECT_EQ(PlErrorFromErrno(c.errnoValue), c.code) << "errno " << c.errnoValue;
  }
}

TEST(PlatformErrors, SetFromErrnoRecordsAndAnswersTheCode) {
  // The call both records the mapped code and returns it.
  EXPECT_EQ(PlSetLastErrorFromErrno(ENOENT), 2u);
  EXPECT_EQ(PlGetLastError(), 2u);
  PlSetLastError(KT_ERROR_MORE_DATA);
  EXPECT_EQ(PlGetLastError(), 234u);
}

TEST(PlatformErrors, EachThreadHasItsOwnLastError) {
  PlSetLastError(KT_ERROR_ACCESS_DENIED);
  uint32_t seenInThread = 12345;
  // A new thread starts with 0, and its write of disk full must not reach the main thread's 5.
  std::thread other([&] {
    seenInThread = PlGetLastError();
    PlSetLastError(KT_ERROR_DISK_FULL);
  });
  other.join();
  EXPECT_EQ(seenInThread, 0u);
  EXPECT_EQ(PlGetLastError(), 5u);
}

}  // namespace
