// Linux side of the timer queues: one worker thread per queue that sleeps until the earliest due
// time and runs the callback outside the queue's lock.
//
// Owns each queue's shared state (held by the queue handle and by its worker, so it outlives a
// deletion that happens while a callback runs), the pending timers, the default queue, and the
// workers of deleted queues. Those are joined once they have ended, never waited for while a
// callback runs: at the next queue creation or deletion, and at process exit, where the default
// queue's worker is stopped as well and only a worker still inside a callback is left detached.
#include "platform/timerqueue.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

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
  bool inCallback = false;
  bool ended = false;  // the worker has left its loop and touches nothing more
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
    state->inCallback = true;
    lock.unlock();
    timer->callback(timer->parameter, true);
    lock.lock();
    state->inCallback = false;
    if (timer->period != 0 && !state->deleted) Rearm(state.get(), std::move(timer));
  }
  state->ended = true;
  state->changed.notify_all();
}

struct Worker {
  std::shared_ptr<QueueState> state;
  std::thread thread;
};

// Marks a queue deleted and drops its pending timers; its worker then ends on its own.
void StopWorker(QueueState* state) {
  {
    std::lock_guard<std::mutex> guard(state->mutex);
    state->deleted = true;
    state->pending.clear();
  }
  state->changed.notify_all();
}

bool HasEnded(QueueState* state) {
  std::lock_guard<std::mutex> guard(state->mutex);
  return state->ended;
}

// Waits until the worker has ended, unless it is inside a callback; true when it has ended.
bool WaitUnlessInCallback(QueueState* state) {
  std::unique_lock<std::mutex> lock(state->mutex);
  state->changed.wait(lock, [&] { return state->ended || state->inCallback; });
  return state->ended;
}

// The workers of deleted queues and the default queue. Never destroyed: a callback may still
// delete a queue while the process exits.
struct Workers {
  std::mutex mutex;
  std::vector<Worker> retired;
  PlTimerQueue* defaultQueue = nullptr;
};

Workers& AllWorkers() {
  static Workers* workers = new Workers();
  return *workers;
}

// Joins the retired workers that have ended. Called with the workers' mutex held.
void JoinEnded(std::vector<Worker>* retired) {
  for (auto it = retired->begin(); it != retired->end();) {
    if (it->thread.get_id() != std::this_thread::get_id() && HasEnded(it->state.get())) {
      it->thread.join();
      it = retired->erase(it);
    } else {
      ++it;
    }
  }
}

void JoinWorkersAtExit();

}  // namespace

struct PlTimerQueue {
  Worker worker;
};

namespace {

void RetireQueue(PlTimerQueue* queue) {
  StopWorker(queue->worker.state.get());
  Workers& workers = AllWorkers();
  std::lock_guard<std::mutex> guard(workers.mutex);
  try {
    workers.retired.push_back(std::move(queue->worker));
  } catch (const std::bad_alloc&) {
    // Without room in the list the worker ends unjoined; nothing else is lost.
    queue->worker.thread.detach();
  }
  delete queue;
  JoinEnded(&workers.retired);
}

PlTimerQueue* NewQueue() {
  static std::once_flag exitHandler;
  std::call_once(exitHandler, [] { atexit(JoinWorkersAtExit); });
  {
    Workers& workers = AllWorkers();
    std::lock_guard<std::mutex> guard(workers.mutex);
    JoinEnded(&workers.retired);
  }
  try {
    auto queue = std::make_unique<PlTimerQueue>();
    queue->worker.state = std::make_shared<QueueState>();
    queue->worker.thread = std::thread(RunWorker, queue->worker.state);
    return queue.release();
  } catch (const std::bad_alloc&) {
    PlSetLastError(KT_ERROR_NOT_ENOUGH_MEMORY);
  } catch (const std::system_error& error) {
    PlSetLastErrorFromErrno(error.code().value());
  }
  return nullptr;
}

// Made on first use; a failed attempt is retried by the next caller.
PlTimerQueue* DefaultQueue() {
  Workers& workers = AllWorkers();
  {
    std::lock_guard<std::mutex> guard(workers.mutex);
    if (workers.defaultQueue != nullptr) return workers.defaultQueue;
  }
  PlTimerQueue* made = NewQueue();
  if (made == nullptr) return nullptr;
  std::lock_guard<std::mutex> guard(workers.mutex);
  if (workers.defaultQueue == nullptr) {
    workers.defaultQueue = made;
    return made;
  }
  // Another thread made one first.
  StopWorker(made->worker.state.get());
  made->worker.thread.detach();
  delete made;
  return workers.defaultQueue;
}

// Stops the default queue and joins every worker that is not inside a callback, so that no
// worker runs on while the process tears down.
void JoinWorkersAtExit() {
  Workers& workers = AllWorkers();
  PlTimerQueue* defaultQueue = nullptr;
  {
    std::lock_guard<std::mutex> guard(workers.mutex);
    defaultQueue = workers.defaultQueue;
    workers.defaultQueue = nullptr;
  }
  if (defaultQueue != nullptr) RetireQueue(defaultQueue);
  std::lock_guard<std::mutex> guard(workers.mutex);
  for (Worker& worker : workers.retired) {
    if (worker.thread.get_id() != std::this_thread::get_id() &&
        WaitUnlessInCallback(worker.state.get()))
      worker.thread.join();
    else
      worker.thread.detach();
  }
  workers.retired.clear();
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
  QueueState* state = queue->worker.state.get();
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
  state->changed.notify_all();
  return true;
}

bool PlDeleteTimerQueue(PlTimerQueue* queue) {
  if (queue == nullptr) {
    PlSetLastError(KT_ERROR_INVALID_HANDLE);
    return false;
  }
  RetireQueue(queue);
  return true;
}
