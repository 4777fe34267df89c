// Linux side of the timer queues: one detached worker thread per queue that sleeps until the
// earliest due time and runs the callback outside the queue's lock.
//
// Owns each queue's shared state (held by the queue handle and by its worker, so it outlives a
// deletion that happens while a callback runs), the pending timers, and the default queue.
#include "platform/timerqueue.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "platform/errors.h"

struct PlTimer {
  PlTimerCallback callback;
  void* parameter;
  uint32_t period;
};

namespace {

using Clock = std::chrono::steady_clock;

struct QueueState {
  std::mutex mutex;
  std::condition_variable changed;
  // Equal due times keep their arming order.
  std::multimap<Clock::time_point, std::unique_ptr<PlTimer>> pending;
  bool deleted = false;
};

Clock::time_point DueAfter(uint32_t milliseconds) {
  return Clock::now() + std::chrono::milliseconds(milliseconds);
}

// Puts a periodic timer back for its next run; one that cannot be put back ends.
void Rearm(QueueState* state, std::unique_ptr<PlTimer> timer) {
  try {
    state->pending.emplace(DueAfter(timer->period), std::move(timer));
  } catch (const std::bad_alloc&) {
  }
}

void RunWorker(std::shared_ptr<QueueState> state) {
  std::unique_lock<std::mutex> lock(state->mutex);
  while (!state->deleted) {
    if (state->pending.empty()) {
      state->changed.wait(lock);
      continue;
    }
    auto first = state->pending.begin();
    // A copy: the node may go while the wait has the lock released.
    Clock::time_point due = first->first;
    if (Clock::now() < due) {
      state->changed.wait_until(lock, due);
      continue;
    }
    std::unique_ptr<PlTimer> timer = std::move(state->pending.extract(first).mapped());
    lock.unlock();
    timer->callback(timer->parameter, true);
    lock.lock();
    if (timer->period != 0 && !state->deleted) Rearm(state.get(), std::move(timer));
  }
}

}  // namespace

struct PlTimerQueue {
  std::shared_ptr<QueueState> state;
};

namespace {

PlTimerQueue* NewQueue() {
  try {
    auto queue = std::make_unique<PlTimerQueue>();
    queue->state = std::make_shared<QueueState>();
    std::thread(RunWorker, queue->state).detach();
    return queue.release();
  } catch (const std::bad_alloc&) {
    PlSetLastError(KT_ERROR_NOT_ENOUGH_MEMORY);
  } catch (const std::system_error& error) {
    PlSetLastErrorFromErrno(error.code().value());
  }
  return nullptr;
}

std::mutex defaultQueueMutex;
PlTimerQueue* defaultQueue = nullptr;

// Made on first use; a failed attempt is retried by the next caller.
PlTimerQueue* DefaultQueue() {
  std::lock_guard<std::mutex> guard(defaultQueueMutex);
  if (defaultQueue == nullptr) defaultQueue = NewQueue();
  return defaultQueue;
}

}  // namespace

PlTimerQueue* PlCreateTimerQueue() { return NewQueue(); }

bool PlCreateTimerQueueTimer(PlTimer** timer, PlTimerQueue* queue, PlTimerCallback callback,
                             void* parameter, uint32_t dueTime, uint32_t period, uint32_t flags) {
  (void)flags;
  if (timer == nullptr || callback == nullptr) {
    PlSetLastError(KT_ERROR_INVALID_PARAMETER);
    return false;
  }
  if (queue == nullptr) queue = DefaultQueue();
  if (queue == nullptr) return false;
  QueueState* state = queue->state.get();
  try {
    auto armed = std::make_unique<PlTimer>(PlTimer{callback, parameter, period});
    PlTimer* handle = armed.get();
    std::lock_guard<std::mutex> guard(state->mutex);
    state->pending.emplace(DueAfter(dueTime), std::move(armed));
    *timer = handle;
  } catch (const std::bad_alloc&) {
    PlSetLastError(KT_ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  state->changed.notify_one();
  return true;
}

bool PlDeleteTimerQueue(PlTimerQueue* queue) {
  if (queue == nullptr) {
    PlSetLastError(KT_ERROR_INVALID_HANDLE);
    return false;
  }
  std::shared_ptr<QueueState> state = std::move(queue->state);
  delete queue;
  {
    std::lock_guard<std::mutex> guard(state->mutex);
    state->deleted = true;
    state->pending.clear();
  }
  state->changed.notify_all();
  return true;
}
