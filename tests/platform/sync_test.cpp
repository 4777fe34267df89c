// Threads with suspend counts, thread handles and the mutex with its condition.
#include "platform/sync.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/process.h"

namespace {

// All bits set in a uint32_t; suspend and resume return this value when they refuse a handle, as
// the tests below expect.
constexpr uint32_t kFailed = 0xFFFFFFFFu;

// Shared between the test and a counting thread; the fields are atomic because both sides read and
// write them without a lock.
struct Counter {
  std::atomic<uint64_t> count{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> finished{false};  // the thread's last touch of the counter
};

// Thread body that spins adding to count until the test sets stop, so a count that stops moving
// shows the thread is parked.
unsigned CountUntilStopped(void* argument) {
  auto* counter = static_cast<Counter*>(argument);
  while (!counter->stop.load()) counter->count.fetch_add(1);
  // Stored after the loop so the test can wait for it before the Counter on its stack goes out of
  // scope.
  counter->finished.store(true);
  return 0;
}

// True once the counter moves past the given value (within a generous bound).
bool Advances(const Counter& counter, uint64_t from) {
  // Polls up to 10000 times with a 1 ms sleep, about ten seconds, and returns at the first reading
  // strictly greater than from.
  for (int i = 0; i < 10000; ++i) {
    if (counter.count.load() > from) return true;
    usleep(1000);
  }
  return false;
}

TEST(PlatformThreads, SuspendStopsTheThreadAndCountsNest) {
  Counter counter;
  PlThreadHandle thread = PlCreateThread(CountUntilStopped, &counter);
  ASSERT_NE(thread, 0u);
  ASSERT_TRUE(Advances(counter, 0));

  // Suspend returns the count held before the call, so the first suspension reports 0.
  EXPECT_EQ(PlSuspendThread(thread), 0u);
  // Read after suspension; a second reading 50 ms later must match it exactly.
  uint64_t parked = counter.count.load();
  PlSleep(50);
  EXPECT_EQ(counter.count.load(), parked);

  // Counts nest: the second suspend reports 1 (count now 2), the resume reports 2 (count back to
  // 1), so the thread stays parked.
  EXPECT_EQ(PlSuspendThread(thread), 1u);
  EXPECT_EQ(PlResumeThread(thread), 2u);
  PlSleep(50);
  EXPECT_EQ(counter.count.load(), parked) << "still suspended once";

  EXPECT_EQ(PlResumeThread(thread), 1u);
  EXPECT_TRUE(Advances(counter, parked));
  // The count is already 0, so resume reports 0 and leaves it there.
  EXPECT_EQ(PlResumeThread(thread), 0u) << "resuming a running thread changes nothing";

  counter.stop.store(true);
  EXPECT_EQ(PlWaitForThread(thread, PL_INFINITE), 0u);
  EXPECT_TRUE(PlCloseThreadHandle(thread));
}

// handle is atomic because the thread polls it while the test may still be storing it.
struct SelfSuspender {
  std::atomic<PlThreadHandle> handle{0};
  std::atomic<bool> resumed{false};
};

unsigned SuspendMyself(void* argument) {
  auto* state = static_cast<SelfSuspender*>(argument);
  while (state->handle.load() == 0) usleep(1000);
  PlSuspendThread(state->handle.load());
  state->resumed.store(true);
  return 0;
}

TEST(PlatformThreads, AThreadCanSuspendItself) {
  SelfSuspender state;
  PlThreadHandle thread = PlCreateThread(SuspendMyself, &state);
  ASSERT_NE(thread, 0u);
  state.handle.store(thread);
  // Its own suspension shows as a count of 1 to anyone else.
  bool selfSuspended = false;
  // A suspend followed by a resume probes the count without changing it; a prior count of 1 means
  // the thread's own suspension has taken hold, so this retries every 1 ms until it sees that.
  for (int i = 0; i < 10000 && !selfSuspended; ++i) {
    uint32_t count = PlSuspendThread(thread);
    PlResumeThread(thread);
    selfSuspended = count == 1;
    if (!selfSuspended) usleep(1000);
  }
  ASSERT_TRUE(selfSuspended);
  // The thread is still parked inside its own suspend call, so the store after that call has not
  // run yet.
  EXPECT_FALSE(state.resumed.load());
  // Lifts the self-suspension, taking the count from 1 to 0.
  EXPECT_EQ(PlResumeThread(thread), 1u);
  EXPECT_EQ(PlWaitForThread(thread, PL_INFINITE), 0u);
  EXPECT_TRUE(state.resumed.load());
  EXPECT_TRUE(PlCloseThreadHandle(thread));
}

// Returns a nonzero value, yet the wait below still reports 0, so that 0 comes from the wait
// itself and not from the thread's return value.
unsigned ReturnAtOnce(void*) { return 7; }

TEST(PlatformThreads, EndedAndUnknownThreadsRefuseSuspension) {
  PlThreadHandle thread = PlCreateThread(ReturnAtOnce, nullptr);
  ASSERT_NE(thread, 0u);
  EXPECT_EQ(PlWaitForThread(thread, PL_INFINITE), 0u);
  EXPECT_EQ(PlWaitForThread(thread, 0), 0u) << "an ended thread stays signalled";
  // Once the thread has ended, both suspend and resume fail and set the last error.
  EXPECT_EQ(PlSuspendThread(thread), kFailed);
  EXPECT_EQ(PlGetLastError(), 6u);
  EXPECT_EQ(PlResumeThread(thread), kFailed);
  EXPECT_TRUE(PlCloseThreadHandle(thread));

  // A second close of the same handle fails, and a wait on it then returns PL_WAIT_FAILED instead
  // of 0.
  EXPECT_FALSE(PlCloseThreadHandle(thread));
  EXPECT_EQ(PlGetLastError(), 6u);
  EXPECT_EQ(PlSuspendThread(thread), kFailed);
  EXPECT_EQ(PlWaitForThread(thread, 0), PL_WAIT_FAILED);
  EXPECT_EQ(PlSuspendThread(0), kFailed);
  // A null thread function is refused with handle 0.
  EXPECT_EQ(PlCreateThread(nullptr, nullptr), 0u);
  EXPECT_EQ(PlGetLastError(), 87u);
}

TEST(PlatformThreads, TimedWaitAndCloseWhileRunning) {
  Counter counter;
  PlThreadHandle thread = PlCreateThread(CountUntilStopped, &counter);
  ASSERT_NE(thread, 0u);
  // A 20 ms wait on a thread that is still counting returns 258 instead of the 0 an ended thread
  // gives.
  EXPECT_EQ(PlWaitForThread(thread, 20), 258u);
  PlThreadHandle second = PlCreateThread(ReturnAtOnce, nullptr);
  EXPECT_NE(second, thread);
  EXPECT_NE(second, 0u);

  // The running thread goes on after its handle is closed; it frees its own record later.
  EXPECT_TRUE(PlCloseThreadHandle(thread));
  // Counting goes on after the close, so closing a handle does not stop its thread.
  uint64_t seen = counter.count.load();
  EXPECT_TRUE(Advances(counter, seen));
  counter.stop.store(true);
  EXPECT_EQ(PlWaitForThread(second, PL_INFINITE), 0u);
  EXPECT_TRUE(PlCloseThreadHandle(second));
  while (!counter.finished.load()) usleep(1000);
}

// The mutex guards open; waiting is atomic because the test polls it without taking the mutex.
struct Gate {
  PlMutex* mutex = nullptr;
  bool open = false;
  std::atomic<bool> waiting{false};
  uint32_t threadId = 0;
};

unsigned WaitForGate(void* argument) {
  auto* gate = static_cast<Gate*>(argument);
  // Written by the thread and read by the test only after the wait for the thread has returned.
  gate->threadId = PlGetCurrentThreadId();
  PlLockMutex(gate->mutex);
  gate->waiting.store(true);
  while (!gate->open) PlWaitOnMutex(gate->mutex);
  PlUnlockMutex(gate->mutex);
  return 0;
}

TEST(PlatformMutex, WaitersWakeOnNotify) {
  Gate gate;
  gate.mutex = PlCreateMutex();
  ASSERT_NE(gate.mutex, nullptr);
  PlThreadHandle thread = PlCreateThread(WaitForGate, &gate);
  ASSERT_NE(thread, 0u);
  while (!gate.waiting.load()) usleep(1000);
  // The thread is blocked in its wait, so a 20 ms timed wait on it returns 258.
  EXPECT_EQ(PlWaitForThread(thread, 20), 258u);

  PlLockMutex(gate.mutex);
  // open is set under the mutex before the notify, so the woken waiter sees it on its recheck and
  // leaves the loop.
  gate.open = true;
  PlNotifyAll(gate.mutex);
  PlUnlockMutex(gate.mutex);
  EXPECT_EQ(PlWaitForThread(thread, PL_INFINITE), 0u);
  EXPECT_TRUE(PlCloseThreadHandle(thread));

  EXPECT_NE(gate.threadId, 0u);
  EXPECT_NE(gate.threadId, PlGetCurrentThreadId());
  // On Linux the main thread's id equals the process id.
  EXPECT_EQ(PlGetCurrentThreadId(), static_cast<uint32_t>(getpid())) << "main thread id";
  PlCloseMutex(gate.mutex);
}

TEST(ThreadIdTest, ForkedChildReportsItsOwnId) {
  uint32_t parent = PlGetCurrentThreadId();  // cached in this thread from here on
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    uint32_t id = PlGetCurrentThreadId();
    // The child exits 0 only if its id equals its own pid and differs from the parent's, so an id
    // carried over from the parent through fork fails the test.
    _exit(id == static_cast<uint32_t>(getpid()) && id != parent ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Checked first, because WEXITSTATUS only has meaning for a normal exit.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
