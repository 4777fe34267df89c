// Tests of the timer queues: one-shot and periodic timers, order by due time, one worker per
// queue, the default queue, and deletion that cancels pending timers without waiting for a
// running callback.
#include "platform/timerqueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "support/testsupport.h"

namespace {

using kttest::Signal;

// Raises its signal when the thread that made it ends.
struct ThreadEndNotice {
  Signal* signal = nullptr;
  ~ThreadEndNotice() {
    if (signal != nullptr) signal->Raise();
  }
};
thread_local ThreadEndNotice t_threadEnd;

// What callbacks saw, in the order they ran.
struct Record {
  std::mutex mutex;
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  std::vector<bool> fired;
  Signal done;
  size_t expected = 0;

  void Note(int label, bool timerFired) {
    std::lock_guard<std::mutex> guard(mutex);
    order.push_back(label);
    threads.push_back(std::this_thread::get_id());
    fired.push_back(timerFired);
    if (order.size() == expected) done.Raise();
  }
};

struct Tagged {
  Record* record;
  int label;
};

void NoteCallback(void* parameter, bool timerFired) {
  auto* tagged = static_cast<Tagged*>(parameter);
  tagged->record->Note(tagged->label, timerFired);
}

TEST(TimerQueueTest, OneShotTimersRunOnceInDueOrderOnOneWorker) {
  PlTimerQueue* queue = PlCreateTimerQueue();
  ASSERT_NE(queue, nullptr);
  Record record;
  record.expected = 3;
  Tagged late{&record, 3}, soon{&record, 1}, middle{&record, 2};
  PlTimer* timer = nullptr;
  ASSERT_TRUE(PlCreateTimerQueueTimer(&timer, queue, NoteCallback, &late, 300, 0, 0));
  ASSERT_TRUE(PlCreateTimerQueueTimer(&timer, queue, NoteCallback, &soon, 0, 0, 0));
  ASSERT_TRUE(PlCreateTimerQueueTimer(&timer, queue, NoteCallback, &middle, 100, 0, 0));
  EXPECT_NE(timer, nullptr);
  ASSERT_TRUE(record.done.Wait());
  EXPECT_TRUE(PlDeleteTimerQueue(queue));

  std::lock_guard<std::mutex> guard(record.mutex);
  EXPECT_EQ(record.order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(record.fired, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(record.threads[0], record.threads[1]);
  EXPECT_EQ(record.threads[1], record.threads[2]);
  EXPECT_NE(record.threads[0], std::this_thread::get_id());
}

TEST(TimerQueueTest, NullQueueUsesTheDefaultQueue) {
  Record record;
  record.expected = 1;
  Tagged tagged{&record, 7};
  PlTimer* timer = nullptr;
  ASSERT_TRUE(PlCreateTimerQueueTimer(&timer, nullptr, NoteCallback, &tagged, 0, 0, 0));
  ASSERT_TRUE(record.done.Wait());
  std::lock_guard<std::mutex> guard(record.mutex);
  EXPECT_EQ(record.order, std::vector<int>{7});
}

// The handle is stored before the callback can run, so a callback may read it.
struct HandleSeen {
  PlTimer* stored = nullptr;
  PlTimer* seenByCallback = nullptr;
  Signal done;
};

void ReadStoredHandle(void* parameter, bool) {
  auto* seen = static_cast<HandleSeen*>(parameter);
  seen->seenByCallback = seen->stored;
  seen->done.Raise();
}

TEST(TimerQueueTest, HandleIsStoredBeforeTheTimerCanFire) {
  PlTimerQueue* queue = PlCreateTimerQueue();
  ASSERT_NE(queue, nullptr);
  HandleSeen seen;
  ASSERT_TRUE(PlCreateTimerQueueTimer(&seen.stored, queue, ReadStoredHandle, &seen, 0, 0, 0));
  ASSERT_TRUE(seen.done.Wait());
  EXPECT_NE(seen.stored, nullptr);
  EXPECT_EQ(seen.seenByCallback, seen.stored);
  PlDeleteTimerQueue(queue);
}

// A callback held in flight while its queue is deleted; a second timer waits behind it.
struct InFlight {
  Signal started;
  Signal release;
  Signal finished;
  Signal workerEnded;
  std::atomic<int> laterRuns{0};
};

void HeldCallback(void* parameter, bool) {
  auto* flight = static_cast<InFlight*>(parameter);
  t_threadEnd.signal = &flight->workerEnded;
  flight->started.Raise();
  flight->release.Wait();
  flight->finished.Raise();
}

void LaterCallback(void* parameter, bool) {
  static_cast<InFlight*>(parameter)->laterRuns++;
}

TEST(TimerQueueTest, DeleteDoesNotWaitForARunningCallbackAndCancelsPendingTimers) {
  PlTimerQueue* queue = PlCreateTimerQueue();
  ASSERT_NE(queue, nullptr);
  InFlight flight;
  PlTimer* timer = nullptr;
  ASSERT_TRUE(PlCreateTimerQueueTimer(&timer, queue, HeldCallback, &flight, 0, 0, 0));
  ASSERT_TRUE(flight.started.Wait());
  ASSERT_TRUE(PlCreateTimerQueueTimer(&timer, queue, LaterCallback, &flight, 0, 0, 0));

  // The callback is still held, so returning here proves that the delete did not wait for it.
  EXPECT_TRUE(PlDeleteTimerQueue(queue));
  flight.release.Raise();
  ASSERT_TRUE(flight.finished.Wait());
  ASSERT_TRUE(flight.workerEnded.Wait());
  EXPECT_EQ(flight.laterRuns.load(), 0);
}

// The worker sleeps towards a far due time when its queue goes; it must wake, drop the timer and
// end without touching what the delete released.
struct FarTimer {
  PlTimerQueue* queue = nullptr;
  Signal armed;
  Signal workerEnded;
  std::atomic<int> farRuns{0};
};

void CountFarRun(void* parameter, bool) { static_cast<FarTimer*>(parameter)->farRuns++; }

void ArmFarTimer(void* parameter, bool) {
  auto* far = static_cast<FarTimer*>(parameter);
  t_threadEnd.signal = &far->workerEnded;
  PlTimer* timer = nullptr;
  PlCreateTimerQueueTimer(&timer, far->queue, CountFarRun, far, 3600000, 0, 0);
  far->armed.Raise();
}

TEST(TimerQueueTest, DeleteWakesAWorkerThatWaitsForAFarTimer) {
  FarTimer far;
  far.queue = PlCreateTimerQueue();
  ASSERT_NE(far.queue, nullptr);
  PlTimer* timer = nullptr;
  ASSERT_TRUE(PlCreateTimerQueueTimer(&timer, far.queue, ArmFarTimer, &far, 0, 0, 0));
  ASSERT_TRUE(far.armed.Wait());
  EXPECT_TRUE(PlDeleteTimerQueue(far.queue));
  ASSERT_TRUE(far.workerEnded.Wait());
  EXPECT_EQ(far.farRuns.load(), 0);
}

// A periodic timer whose callback deletes its own queue on the third run.
struct SelfDeleting {
  PlTimerQueue* queue = nullptr;
  std::atomic<int> runs{0};
  Signal workerEnded;
};

void CountAndDeleteOnThird(void* parameter, bool) {
  auto* self = static_cast<SelfDeleting*>(parameter);
  t_threadEnd.signal = &self->workerEnded;
  if (++self->runs == 3) PlDeleteTimerQueue(self->queue);
}

TEST(TimerQueueTest, PeriodicTimerRepeatsUntilACallbackDeletesItsOwnQueue) {
  SelfDeleting self;
  self.queue = PlCreateTimerQueue();
  ASSERT_NE(self.queue, nullptr);
  PlTimer* timer = nullptr;
  ASSERT_TRUE(PlCreateTimerQueueTimer(&timer, self.queue, CountAndDeleteOnThird, &self, 0, 1, 0));
  ASSERT_TRUE(self.workerEnded.Wait());
  EXPECT_EQ(self.runs.load(), 3);
}

TEST(TimerQueueTest, BadArgumentsAreRefused) {
  EXPECT_FALSE(PlDeleteTimerQueue(nullptr));
  EXPECT_EQ(PlGetLastError(), KT_ERROR_INVALID_HANDLE);
  PlTimer* timer = nullptr;
  EXPECT_FALSE(PlCreateTimerQueueTimer(&timer, nullptr, nullptr, nullptr, 0, 0, 0));
  EXPECT_EQ(PlGetLastError(), KT_ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(PlCreateTimerQueueTimer(nullptr, nullptr, NoteCallback, nullptr, 0, 0, 0));
  EXPECT_EQ(PlGetLastError(), KT_ERROR_INVALID_PARAMETER);
}

}  // namespace
