// The root's advisory lock; see rootlock.h.
#include "shell/rootlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

RootLock::~RootLock() {
  if (descriptor_ >= 0) close(descriptor_);
}

bool RootLock::Take(const std::string& path, std::string* error) {
  // O_CLOEXEC keeps the descriptor, and with it the lock, out of programs the shell may start.
  const int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (descriptor < 0) {
    *error = "cannot open the lock file " + path + ": " + strerror(errno);
    return false;
  }
  // LOCK_NB refuses at once instead of waiting for the other holder; errno is saved because close
  // may change it.
  if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    const int cause = errno;
    close(descriptor);
    *error = cause == EWOULDBLOCK
                 ? "another tessel shell is using this root (it holds " + path + ")"
                 : "cannot lock " + path + ": " + strerror(cause);
    return false;
  }
  // The lock lasts as long as this descriptor stays open, which is until the destructor closes it.
  descriptor_ = descriptor;
  return true;
}
