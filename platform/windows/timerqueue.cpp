// Timer queues on Windows: CreateTimerQueue, CreateTimerQueueTimer, DeleteTimerQueueEx.
//
// The system calls its callbacks with its own calling convention, so every timer carries a small
// record that hands the call on to the caller's callback. Owns those records and one state per
// queue. A one-shot timer's record and system handle are released by its callback once the
// caller's callback has returned. A deleted queue's remaining records are released by a
// clean-up thread once the system signals that the queue's last callback has finished, so
// deleting never waits and a callback may delete its own queue.
#include "platform/timerqueue.h"

#include <windows.h>

#include <mutex>
#include <new>
#include <set>
#include <thread>

#include "platform/errors.h"

struct PlTimer {
  PlTimerCallback callback;
  void* parameter;
  bool oneShot;
  HANDLE handle;         // the system's timer, written under the queue state's mutex
  PlTimerQueue* queue;
};

struct PlTimerQueue {
  HANDLE handle;  // null for the process's default queue
  std::mutex mutex;
  bool deleted = false;
  std::set<PlTimer*> timers;  // records not yet released
};

namespace {

// The default queue's state; it lives as long as the process.
PlTimerQueue* DefaultPlTimerQueue() {
  static PlTimerQueue* state = new PlTimerQueue{};
  return state;
}

void CALLBACK TimerTrampoline(void* parameter, BOOLEAN timerFired) {
  PlTimer* timer = static_cast<PlTimer*>(parameter);
  timer->callback(timer->parameter, timerFired != FALSE);
  if (!timer->oneShot) return;
  PlTimerQueue* queue = timer->queue;
  {
    std::lock_guard<std::mutex> guard(queue->mutex);
    // A deleted queue takes its timers with it; otherwise release this one now. The call does
    // not wait for this callback (no completion event) and answers "pending" because of it.
    if (!queue->deleted) DeleteTimerQueueTimer(queue->handle, timer->handle, nullptr);
    queue->timers.erase(timer);
  }
  delete timer;
}

// Waits until the system reports that every callback of a deleted queue has returned, then
// releases what is left of it.
void ReleaseWhenIdle(PlTimerQueue* queue, HANDLE idle) {
  WaitForSingleObject(idle, INFINITE);
  CloseHandle(idle);
  for (PlTimer* timer : queue->timers) delete timer;
  delete queue;
}

}  // namespace

PlTimerQueue* PlCreateTimerQueue() {
  PlTimerQueue* queue = new (std::nothrow) PlTimerQueue{};
  if (queue == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  queue->handle = CreateTimerQueue();
  if (queue->handle == nullptr) {
    DWORD error = GetLastError();
    delete queue;
    SetLastError(error);
    return nullptr;
  }
  return queue;
}

bool PlCreateTimerQueueTimer(PlTimer** timer, PlTimerQueue* queue, PlTimerCallback callback,
                             void* parameter, uint32_t dueTime, uint32_t period, uint32_t flags) {
  if (timer == nullptr || callback == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  *timer = nullptr;
  PlTimerQueue* state = queue != nullptr ? queue : DefaultPlTimerQueue();
  PlTimer* record = new (std::nothrow) PlTimer{callback, parameter, period == 0, nullptr, state};
  if (record == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  std::lock_guard<std::mutex> guard(state->mutex);
  if (state->deleted) {
    delete record;
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  try {
    state->timers.insert(record);
  } catch (const std::bad_alloc&) {
    delete record;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  *timer = record;
  // The callback may start before the system returns; it takes the state's mutex before it looks
  // at the handle, so it sees the handle written here.
  if (!CreateTimerQueueTimer(&record->handle, state->handle, TimerTrampoline, record, dueTime,
                             period, flags)) {
    DWORD error = GetLastError();
    state->timers.erase(record);
    delete record;
    *timer = nullptr;
    SetLastError(error);
    return false;
  }
  return true;
}

bool PlDeleteTimerQueue(PlTimerQueue* queue) {
  if (queue == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  PlTimerQueue* state = queue;
  HANDLE idle = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (idle == nullptr) return false;
  {
    std::lock_guard<std::mutex> guard(state->mutex);
    if (state->deleted) {
      CloseHandle(idle);
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    // With an event the call returns at once; the event is set once no callback runs.
    if (!DeleteTimerQueueEx(state->handle, idle) && GetLastError() != ERROR_IO_PENDING) {
      DWORD error = GetLastError();
      CloseHandle(idle);
      SetLastError(error);
      return false;
    }
    state->deleted = true;
  }
  try {
    std::thread(ReleaseWhenIdle, state, idle).detach();
  } catch (const std::exception&) {
    // Without a clean-up thread the queue's few records stay allocated; nothing else is lost.
  }
  SetLastError(ERROR_SUCCESS);
  return true;
}
