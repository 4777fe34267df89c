// Threads, thread ids and the mutex type on Linux.
//
// Owns the PlMutex records and the process-wide table of thread handles. A thread's record is
// shared by its handle and by the thread itself and goes away when both are done with it: a
// handle closed while the thread runs detaches it, and the thread frees the record on its way
// out.
//
// Suspension works as SuspendThread/ResumeThread do, with counts. The first suspension sends the
// thread a real-time signal and waits until its handler acknowledges; the handler then blocks on
// a semaphore (sem_wait is async-signal-safe) until the count falls back to 0. Every section of
// this module that holds an internal lock keeps the signal blocked, so that no thread can be
// parked while it holds one of them. As on Windows, a thread suspended while it holds some other
// lock (a PlMutex, the allocator's) blocks whoever needs that lock until it is resumed.
#include "platform/sync.h"

#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

#include "platform/errors.h"
#include "platform/process.h"

struct PlMutex {
  std::mutex mutex;
  std::condition_variable changed;
};

namespace {

constexpr uint32_t kFailedCount = 0xFFFFFFFFu;
// Windows refuses to count suspensions beyond this.
constexpr uint32_t kMaximumSuspendCount = 127;

struct ThreadRecord {
  PlThreadStart start = nullptr;
  void* argument = nullptr;
  pthread_t thread{};

  // Under mutex (taken with the suspend signal blocked).
  std::mutex mutex;
  uint32_t suspendCount = 0;
  bool ended = false;

  // Shared with the signal handler, which takes no lock.
  std::atomic<bool> awaitingAcknowledgement{false};
  sem_t acknowledged;  // posted once the thread is parked (or can never run again)
  sem_t resumed;       // posted when the suspend count falls back to 0
  sem_t finished;      // posted when the thread has ended; each waiter passes it on

  ThreadRecord() {
    sem_init(&acknowledged, 0, 0);
    sem_init(&resumed, 0, 0);
    sem_init(&finished, 0, 0);
  }
  ~ThreadRecord() {
    sem_destroy(&acknowledged);
    sem_destroy(&resumed);
    sem_destroy(&finished);
  }
};

typedef std::shared_ptr<ThreadRecord> ThreadRecordPtr;

std::mutex g_tableMutex;
std::unordered_map<PlThreadHandle, ThreadRecordPtr> g_threads;
PlThreadHandle g_lastHandle = 0;

// The record of the calling thread when it was started by PlCreateThread.
thread_local ThreadRecord* t_self = nullptr;

int SuspendSignal() { return SIGRTMIN + 3; }

sigset_t SuspendSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SuspendSignal());
  return set;
}

// Keeps the suspend signal blocked in the calling thread for the life of the object.
class SuspendSignalBlock {
 public:
  SuspendSignalBlock() {
    sigset_t set = SuspendSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
  }
  ~SuspendSignalBlock() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SuspendSignalBlock(const SuspendSignalBlock&) = delete;
  SuspendSignalBlock& operator=(const SuspendSignalBlock&) = delete;

 private:
  sigset_t previous_;
};

void WaitOnSemaphore(sem_t* semaphore) {
  while (sem_wait(semaphore) != 0 && errno == EINTR) {
  }
}

// Runs in the thread being suspended: acknowledge, then stay here until resumed.
void OnSuspendSignal(int) {
  int savedErrno = errno;
  ThreadRecord* self = t_self;
  if (self != nullptr && self->awaitingAcknowledgement.exchange(false)) {
    sem_post(&self->acknowledged);
    WaitOnSemaphore(&self->resumed);
  }
  errno = savedErrno;
}

void InstallSuspendHandler() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    struct sigaction action = {};
    action.sa_handler = OnSuspendSignal;
    sigfillset(&action.sa_mask);  // nothing else runs on top of a parked thread's handler
    action.sa_flags = SA_RESTART;
    sigaction(SuspendSignal(), &action, nullptr);
  });
}

ThreadRecordPtr FindThread(PlThreadHandle handle) {
  SuspendSignalBlock block;
  std::lock_guard<std::mutex> guard(g_tableMutex);
  auto found = g_threads.find(handle);
  return found == g_threads.end() ? nullptr : found->second;
}

// Marks the record's thread as ended. Runs last in the thread, also when it leaves through
// pthread_exit or cancellation (both unwind through this object).
class ThreadEndMarker {
 public:
  explicit ThreadEndMarker(ThreadRecordPtr record) : record_(std::move(record)) {}
  ~ThreadEndMarker() {
    // From here on the thread can never be parked; a suspension that arrives now is
    // acknowledged on the thread's behalf, since it will not run user code again.
    sigset_t set = SuspendSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    t_self = nullptr;
    {
      std::lock_guard<std::mutex> guard(record_->mutex);
      record_->ended = true;
      if (record_->awaitingAcknowledgement.exchange(false)) sem_post(&record_->acknowledged);
    }
    sem_post(&record_->finished);
  }
  ThreadEndMarker(const ThreadEndMarker&) = delete;
  ThreadEndMarker& operator=(const ThreadEndMarker&) = delete;

 private:
  ThreadRecordPtr record_;
};

void* RunThread(void* parameter) {
  std::unique_ptr<ThreadRecordPtr> handed(static_cast<ThreadRecordPtr*>(parameter));
  ThreadRecordPtr record = std::move(*handed);
  handed.reset();
  t_self = record.get();
  ThreadEndMarker endMarker(record);
  sigset_t set = SuspendSignalSet();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  record->start(record->argument);
  return nullptr;
}

// Adds the record under a fresh handle (never 0, never one in use).
PlThreadHandle RegisterThread(const ThreadRecordPtr& record) {
  SuspendSignalBlock block;
  std::lock_guard<std::mutex> guard(g_tableMutex);
  do {
    ++g_lastHandle;
  } while (g_lastHandle == 0 || g_threads.count(g_lastHandle) != 0);
  g_threads.emplace(g_lastHandle, record);
  return g_lastHandle;
}

ThreadRecordPtr UnregisterThread(PlThreadHandle handle) {
  SuspendSignalBlock block;
  std::lock_guard<std::mutex> guard(g_tableMutex);
  auto found = g_threads.find(handle);
  if (found == g_threads.end()) return nullptr;
  ThreadRecordPtr record = std::move(found->second);
  g_threads.erase(found);
  return record;
}

// Starts the thread with the suspend signal blocked; RunThread unblocks it once the thread
// knows its record.
uint32_t StartThread(const ThreadRecordPtr& record) {
  auto handed = std::make_unique<ThreadRecordPtr>(record);
  SuspendSignalBlock block;
  int result = pthread_create(&record->thread, nullptr, RunThread, handed.get());
  if (result != 0) return PlErrorFromErrno(result);
  handed.release();  // RunThread owns it now
  return KT_ERROR_SUCCESS;
}

uint32_t FailCount(uint32_t code) {
  PlSetLastError(code);
  return kFailedCount;
}

timespec MonotonicDeadline(uint32_t milliseconds) {
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += milliseconds / 1000;
  deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  return deadline;
}

}  // namespace

namespace {

// The id is asked for on every log line and gettid is a system call, so each thread keeps its
// own. A forked child's thread has a new id: the fork handler forgets the inherited one.
thread_local pid_t cachedThreadId = 0;

void ForgetThreadIdInChild() { cachedThreadId = 0; }

}  // namespace

uint32_t PlGetCurrentThreadId() {
  static std::once_flag forkHandlerInstalled;
  if (cachedThreadId == 0) {
    std::call_once(forkHandlerInstalled, [] { pthread_atfork(nullptr, nullptr, ForgetThreadIdInChild); });
    cachedThreadId = gettid();
  }
  return static_cast<uint32_t>(cachedThreadId);
}

PlMutex* PlCreateMutex() { return new (std::nothrow) PlMutex; }

void PlLockMutex(PlMutex* mutex) { mutex->mutex.lock(); }

void PlUnlockMutex(PlMutex* mutex) {
  mutex->mutex.unlock();
}

void PlCloseMutex(PlMutex* mutex) { delete mutex; }

void PlWaitOnMutex(PlMutex* mutex) {
  std::unique_lock<std::mutex> lock(mutex->mutex, std::adopt_lock);
  mutex->changed.wait(lock);
  lock.release();  // the caller still holds the mutex
}

void PlNotifyAll(PlMutex* mutex) { mutex->changed.notify_all(); }

PlThreadHandle PlCreateThread(PlThreadStart start, void* argument) {
  if (start == nullptr) {
    PlSetLastError(KT_ERROR_INVALID_PARAMETER);
    return 0;
  }
  InstallSuspendHandler();
  try {
    auto record = std::make_shared<ThreadRecord>();
    record->start = start;
    record->argument = argument;
    uint32_t result = StartThread(record);
    if (result != KT_ERROR_SUCCESS) {
      PlSetLastError(result);
      return 0;
    }
    return RegisterThread(record);
  } catch (const std::bad_alloc&) {
    PlSetLastError(KT_ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}

uint32_t PlSuspendThread(PlThreadHandle thread) {
  ThreadRecordPtr record = FindThread(thread);
  if (record == nullptr) return FailCount(KT_ERROR_INVALID_HANDLE);
  uint32_t previous;
  {
    SuspendSignalBlock block;
    std::lock_guard<std::mutex> guard(record->mutex);
    if (record->ended) return FailCount(KT_ERROR_INVALID_HANDLE);
    previous = record->suspendCount;
    if (previous >= kMaximumSuspendCount) return FailCount(KT_ERROR_NOT_SUPPORTED);
    record->suspendCount = previous + 1;
    if (previous == 0) {
      // The thread is not joined while its handle is open, so its pthread_t stays valid.
      record->awaitingAcknowledgement.store(true);
      int result = pthread_kill(record->thread, SuspendSignal());
      if (result != 0) {
        record->awaitingAcknowledgement.store(false);
        record->suspendCount = 0;
        return FailCount(PlErrorFromErrno(result));
      }
    }
  }
  // A thread suspending itself parks here, as its signal arrives once unblocked.
  if (previous == 0) WaitOnSemaphore(&record->acknowledged);
  return previous;
}

uint32_t PlResumeThread(PlThreadHandle thread) {
  ThreadRecordPtr record = FindThread(thread);
  if (record == nullptr) return FailCount(KT_ERROR_INVALID_HANDLE);
  SuspendSignalBlock block;
  std::lock_guard<std::mutex> guard(record->mutex);
  if (record->ended) return FailCount(KT_ERROR_INVALID_HANDLE);
  uint32_t previous = record->suspendCount;
  if (previous > 0) {
    record->suspendCount = previous - 1;
    if (previous == 1) sem_post(&record->resumed);
  }
  return previous;
}

uint32_t PlWaitForThread(PlThreadHandle thread, uint32_t milliseconds) {
  ThreadRecordPtr record = FindThread(thread);
  if (record == nullptr) {
    PlSetLastError(KT_ERROR_INVALID_HANDLE);
    return PL_WAIT_FAILED;
  }
  // No lock is held while waiting, so the waiting thread itself can be suspended meanwhile.
  int result;
  if (milliseconds == PL_INFINITE) {
    do {
      result = sem_wait(&record->finished);
    } while (result != 0 && errno == EINTR);
  } else {
    timespec deadline = MonotonicDeadline(milliseconds);
    do {
      result = sem_clockwait(&record->finished, CLOCK_MONOTONIC, &deadline);
    } while (result != 0 && errno == EINTR);
  }
  if (result != 0) {
    if (errno == ETIMEDOUT) return PL_WAIT_TIMEOUT;
    PlSetLastErrorFromErrno(errno);
    return PL_WAIT_FAILED;
  }
  sem_post(&record->finished);  // pass it on to the next waiter
  return PL_WAIT_OBJECT_0;
}

bool PlCloseThreadHandle(PlThreadHandle thread) {
  ThreadRecordPtr record = UnregisterThread(thread);
  if (record == nullptr) {
    PlSetLastError(KT_ERROR_INVALID_HANDLE);
    return false;
  }
  SuspendSignalBlock block;
  std::lock_guard<std::mutex> guard(record->mutex);
  if (record->ended) {
    // The thread takes no lock after marking itself ended, so joining here is brief.
    pthread_join(record->thread, nullptr);
  } else {
    pthread_detach(record->thread);
  }
  return true;
}
