// Threads, thread ids and the mutex type on Windows.
//
// A PlMutex is a system mutex made with CreateMutexA, plus a condition of its own
// (std::condition_variable_any, which works with any lock) for PlWaitOnMutex/PlNotifyAll.
// Threads are started through the C run time's thread start and handled with the system's
// SuspendThread, ResumeThread and WaitForSingleObject; a PlThreadHandle is the system's thread
// handle, whose significant bits fit in 32 bits on every Windows.
//
// Owns the PlMutex records and, for each started thread, the small record that carries its
// start routine to it (freed by the new thread once it has read it).
#include "platform/sync.h"

#include <windows.h>
#include <process.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <new>

#include "platform/errors.h"
#include "platform/process.h"

namespace {

// The system mutex as a lock that std::condition_variable_any can release and take again.
class SystemMutexLock {
 public:
  explicit SystemMutexLock(HANDLE handle) : handle_(handle) {}
  // An abandoned mutex (its owner ended while holding it) is owned by the caller all the same.
  void lock() { WaitForSingleObject(handle_, INFINITE); }
  void unlock() { ReleaseMutex(handle_); }

 private:
  HANDLE handle_;
};

struct ThreadStartRecord {
  PlThreadStart start;
  void* argument;
};

unsigned __stdcall ThreadTrampoline(void* parameter) {
  ThreadStartRecord record = *static_cast<ThreadStartRecord*>(parameter);
  delete static_cast<ThreadStartRecord*>(parameter);
  return record.start(record.argument);
}

HANDLE HandleOf(PlThreadHandle thread) {
  // Sign extension restores the system's value in a 64-bit build as well.
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(static_cast<int32_t>(thread)));
}

}  // namespace

struct PlMutex {
  HANDLE handle;
  SystemMutexLock lock;
  std::condition_variable_any changed;

  explicit PlMutex(HANDLE systemMutex) : handle(systemMutex), lock(systemMutex) {}
};

uint32_t PlGetCurrentThreadId() { return GetCurrentThreadId(); }

PlMutex* PlCreateMutex() {
  // No security attributes, not initially owned, no name.
  HANDLE handle = CreateMutexA(nullptr, FALSE, nullptr);
  if (handle == nullptr) return nullptr;
  PlMutex* mutex = new (std::nothrow) PlMutex(handle);
  if (mutex == nullptr) {
    CloseHandle(handle);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  }
  return mutex;
}

void PlLockMutex(PlMutex* mutex) {
  if (mutex != nullptr) mutex->lock.lock();
}

void PlUnlockMutex(PlMutex* mutex) {
  if (mutex != nullptr) mutex->lock.unlock();
}

void PlCloseMutex(PlMutex* mutex) {
  if (mutex == nullptr) return;
  CloseHandle(mutex->handle);
  delete mutex;
}

void PlWaitOnMutex(PlMutex* mutex) {
  if (mutex != nullptr) mutex->changed.wait(mutex->lock);
}

void PlNotifyAll(PlMutex* mutex) {
  if (mutex != nullptr) mutex->changed.notify_all();
}

PlThreadHandle PlCreateThread(PlThreadStart start, void* argument) {
  if (start == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  ThreadStartRecord* record = new (std::nothrow) ThreadStartRecord{start, argument};
  if (record == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  // Default security, default stack size, running at once.
  uintptr_t handle = _beginthreadex(nullptr, 0, ThreadTrampoline, record, 0, nullptr);
  if (handle == 0) {
    int reason = errno;
    delete record;
    if (GetLastError() == ERROR_SUCCESS) PlSetLastErrorFromErrno(reason);
    return 0;
  }
  return static_cast<PlThreadHandle>(handle);
}

uint32_t PlSuspendThread(PlThreadHandle thread) { return SuspendThread(HandleOf(thread)); }

uint32_t PlResumeThread(PlThreadHandle thread) { return ResumeThread(HandleOf(thread)); }

uint32_t PlWaitForThread(PlThreadHandle thread, uint32_t milliseconds) {
  switch (WaitForSingleObject(HandleOf(thread), milliseconds)) {
    case WAIT_OBJECT_0:
      return PL_WAIT_OBJECT_0;
    case WAIT_TIMEOUT:
      return PL_WAIT_TIMEOUT;
    default:
      return PL_WAIT_FAILED;
  }
}

bool PlCloseThreadHandle(PlThreadHandle thread) { return CloseHandle(HandleOf(thread)) != FALSE; }
