// The advisory lock that keeps a second shell off a root: an exclusive flock on
// "<root>/logs/tessel.lock", held for the shell's lifetime and released with it (also when the
// process dies, since the kernel drops the lock with the descriptor).
#pragma once

#include <string>

class RootLock {
 public:
  RootLock() = default;
  ~RootLock();
  RootLock(const RootLock&) = delete;
  RootLock& operator=(const RootLock&) = delete;

  // Takes the lock of the file at path (made when missing). False, with *error, when another
  // process holds it or the file cannot be opened.
  bool Take(const std::string& path, std::string* error);

 private:
  int descriptor_ = -1;
};
