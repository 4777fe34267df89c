// Timer queues on Windows: CreateTimerQueue, CreateTimerQueueTimer, DeleteTimerQueueEx.
//
// The system calls its callbacks with its own calling convention, so every timer carries a small
// record that hands the call on to the caller's callback. Owns those records and one state per
// queue. A one-shot timer's record and system handle are released by its callback once the
// caller's callback has returned. Deleting a queue marks it deleted at once (a timer of it that
// fires afterwards calls nobody) and leaves the system's deletion, which waits for a running
// callback, to a clean-up thread that then releases the queue's remaining records. So deleting
// never waits, and a callback may delete its own queue.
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
  PlTimerQueue* queue = timer->queue;
  bool cancelled;
  {
    std::lock_guard<std::mutex> guard(queue->mutex);
    cancelled = queue->deleted;
  }
  if (!cancelled) timer->callback(timer->parameter, timerFired != FALSE);
  if (!timer->oneShot) return;
  std::lock_guard<std::mutex> guard(queue->mutex);
  if (queue->deleted) return;  // the clean-up thread releases it with the queue
  // Without a completion event the call does not wait for this callback; it answers "pending"
  // because of it and releases the timer once the callback has returned.
  DeleteTimerQueueTimer(queue->handle, timer->handle, nullptr);
  queue->timers.erase(timer);
  delete timer;
}

// Deletes a queue in the system, waiting until no callback of it runs any more, then releases
// what is left of it.
void DeleteWhenIdle(PlTimerQueue* queue) {
  DeleteTimerQueueEx(queue->handle, INVALID_HANDLE_VALUE);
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
  {
    std::lock_guard<std::mutex> guard(queue->mutex);
    if (queue->deleted) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    queue->deleted = true;
  }
  try {
    std::thread(DeleteWhenIdle, queue).detach();
  } catch (const std::exception&) {
    // Without a clean-up thread the system is told not to wait; the queue's few records stay
    // allocated, since a callback already under way may still use them.
    DeleteTimerQueueEx(queue->handle, nullptr);
  }
  SetLastError(ERROR_SUCCESS);
  return true;
}
