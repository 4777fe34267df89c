// Tests of the lock list, the message queue and the worker-thread slots.
#include "common/locklist.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "support/testsupport.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Lock list

TEST(LockList, AcquireOfFreeAddressReturnsAndReleaseEmptiesIt) {
  // Only the address of the local matters: it is the key in the lock list.
  int object = 0;
  AcquireLock(&object);
  // Adding an address that is already held answers 2 and adds no second entry. That is why the
  // first release answers 4 (removed) and the next one answers 2 (absent).
  EXPECT_EQ(ManageLockList(&object, KT_LOCK_ADD), 2) << "the address should be locked";
  EXPECT_EQ(ReleaseLock(&object), 4);
  EXPECT_EQ(ReleaseLock(&object), 2);
}

TEST(LockList, ManageLockListAnswersEveryOutcome) {
  int object = 0;
  // The answer codes are: 1 added, 2 for an add of a held address or a remove of an absent one,
  // and 4 removed.
  EXPECT_EQ(ManageLockList(&object, KT_LOCK_ADD), 1);
  EXPECT_EQ(ManageLockList(&object, KT_LOCK_ADD), 2);
  EXPECT_EQ(ManageLockList(&object, KT_LOCK_REMOVE), 4);
  EXPECT_EQ(ManageLockList(&object, KT_LOCK_REMOVE), 2);
  // Any operation other than add or remove answers 0 and leaves the list as it was, which the add
  // that answers 1 on the next line confirms.
  EXPECT_EQ(ManageLockList(&object, 3), 0);
  EXPECT_EQ(ManageLockList(&object, KT_LOCK_ADD), 1) << "an unknown operation changed the list";
  EXPECT_EQ(ManageLockList(&object, KT_LOCK_REMOVE), 4);
}

TEST(LockList, ReleaseOfUnlockedAddressAnswers2) {
  int object = 0;
  EXPECT_EQ(ReleaseLock(&object), 2);
}

TEST(LockList, AddressesAreIndependentWhicheverOrderTheyGo) {
  // Three neighbouring addresses, released in a different order from the one in which they were
  // taken.
  int objects[3] = {};
  for (int& object : objects) AcquireLock(&object);
  EXPECT_EQ(ReleaseLock(&objects[1]), 4);
  EXPECT_EQ(ManageLockList(&objects[0], KT_LOCK_ADD), 2);
  EXPECT_EQ(ManageLockList(&objects[2], KT_LOCK_ADD), 2);
  AcquireLock(&objects[1]);
  EXPECT_EQ(ReleaseLock(&objects[2]), 4);
  EXPECT_EQ(ReleaseLock(&objects[0]), 4);
  EXPECT_EQ(ReleaseLock(&objects[1]), 4);
  for (int& object : objects) EXPECT_EQ(ReleaseLock(&object), 2);
}

TEST(LockList, GuardHoldsAddressForItsScope) {
  int object = 0;
  {
    // The guard takes the address when it is built and releases it when it is destroyed, so once
    // the scope ends the release below answers 2.
    LockListGuard guard(&object);
    EXPECT_EQ(ManageLockList(&object, KT_LOCK_ADD), 2);
  }
  EXPECT_EQ(ReleaseLock(&object), 2);
}

TEST(LockList, SecondAcquirerReturnsOnlyAfterFirstReleased) {
  int object = 0;
  // The check is repeated 200 times to give a wrong ordering many chances to show up.
  for (int round = 0; round < 200; ++round) {
    std::atomic<bool> waiterStarted{false};
    std::atomic<bool> released{false};
    std::atomic<bool> sawRelease{false};
    AcquireLock(&object);
    std::thread waiter([&] {
      waiterStarted = true;
      // The waiter blocks here until the main thread releases the address, then records whether
      // the release had already been flagged.
      AcquireLock(&object);
      sawRelease = released.load();
      ReleaseLock(&object);
    });
    while (!waiterStarted) std::this_thread::yield();
    // The flag is set before the release, so a waiter that gets the address while it is still held
    // would record false.
    released = true;
    EXPECT_EQ(ReleaseLock(&object), 4);
    waiter.join();
    ASSERT_TRUE(sawRelease) << "round " << round << ": the waiter got the address while it was held";
  }
  EXPECT_EQ(ReleaseLock(&object), 2);
}

TEST(LockList, ReleaseWakesWaiterBlockedOnTheAddress) {
  // The waiter can only finish when the release wakes it; a lost wake-up leaves it blocked and
  // the join never returns.
  int object = 0;
  std::atomic<int> waiting{0};
  AcquireLock(&object);
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) {
    waiters.emplace_back([&] {
      // The count goes up before the guard is built, so the main thread releases only once all
      // four waiters are at or near the blocking call.
      ++waiting;
      LockListGuard guard(&object);
    });
  }
  while (waiting.load() < 4) std::this_thread::yield();
  // Once the address is released, the four waiters take it one after another, each guard handing
  // it on when it ends. So after the joins it is free again and the final release answers 2.
  EXPECT_EQ(ReleaseLock(&object), 4);
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(ReleaseLock(&object), 2);
}

TEST(LockList, ManyThreadsCountExactlyUnderOneAddress) {
  constexpr int kThreads = 8;
  constexpr int kIncrements = 2000;
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&counter] {
      for (int i = 0; i < kIncrements; ++i) {
        LockListGuard guard(&counter);
        // The read, yield and write step loses increments unless the guard keeps the threads
        // apart; the yield widens the window for that. The expected total is 8*2000 = 16000.
        long seen = counter;
        std::this_thread::yield();
        counter = seen + 1;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter, static_cast<long>(kThreads) * kIncrements);
}

TEST(LockList, WaitingOnOneAddressDoesNotBlockOthers) {
  int held = 0;
  int other = 0;
  // One address stays held for the whole test while a second thread waits on it.
  AcquireLock(&held);
  std::atomic<bool> started{false};
  std::thread waiter([&] {
    started = true;
    LockListGuard guard(&held);
  });
  while (!started) std::this_thread::yield();
  // These 100 rounds on a different address would hang if a thread waiting on held kept the other
  // callers out of the list.
  for (int i = 0; i < 100; ++i) {
    AcquireLock(&other);
    EXPECT_EQ(ReleaseLock(&other), 4);
  }
  EXPECT_EQ(ReleaseLock(&held), 4);
  waiter.join();
}

TEST(LockListMutex, InitAndCloseAreHarmlessWhenRepeated) {
  int object = 0;
  // Initialising twice and closing twice in a row must leave the list usable.
  InitMutex();
  InitMutex();
  CloseMutex();
  CloseMutex();
  AcquireLock(&object);  // a fresh mutex comes into being on demand
  EXPECT_EQ(ReleaseLock(&object), 4);
  CloseMutex();
  InitMutex();
  AcquireLock(&object);
  EXPECT_EQ(ReleaseLock(&object), 4);
}

TEST(LockListMutex, CloseWhileLockedAndWaitedOnKeepsEverythingWorking) {
  int object = 0;
  AcquireLock(&object);
  std::atomic<bool> started{false};
  std::thread waiter([&] {
    started = true;
    AcquireLock(&object);
    ReleaseLock(&object);
  });
  while (!started) std::this_thread::yield();
  CloseMutex();
  // Closing the mutex keeps the list's entries: the held address still answers 2 to an add.
  EXPECT_EQ(ManageLockList(&object, KT_LOCK_ADD), 2) << "closing dropped a held lock";
  EXPECT_EQ(ReleaseLock(&object), 4);
  waiter.join();
  // After the close, the next acquire works on a mutex that was created on demand.
  AcquireLock(&object);
  EXPECT_EQ(ReleaseLock(&object), 4);
}

TEST(LockListMutex, LateLockingThreadsSurviveRepeatedCloseAndInit) {
  std::atomic<bool> stop{false};
  long counter = 0;
  std::vector<std::thread> threads;
  std::atomic<long> done{0};
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&] {
      // Three threads lock continuously while the main thread closes the mutex 2000 times and
      // re-initialises it only on every third round.
      while (!stop) {
        LockListGuard guard(&counter);
        ++counter;
        ++done;
      }
    });
  }
  for (int i = 0; i < 2000; ++i) {
    CloseMutex();
    if (i % 3 == 0) InitMutex();
  }
  while (done.load() < 1000) std::this_thread::yield();
  stop = true;
  for (std::thread& thread : threads) thread.join();
  // counter is a plain long that is only changed under the guard, while done is atomic. The two
  // stay equal only if no two threads ever held the guard at the same time.
  EXPECT_EQ(counter, done.load());
  CloseMutex();
}

// ---------------------------------------------------------------------------------------------
// Message queue

TEST(MessageQueue, ReadsMessagesOldestFirstAndEmpties) {
  Vector queue;
  InitVector(&queue, nullptr);
  int first = 1;
  int second = 2;
  EXPECT_EQ(ReadMsgFromQueueForProcessing(&queue), nullptr);
  EXPECT_EQ(AddRcvdMsgToQueue(&queue, &first), 1);
  EXPECT_EQ(AddRcvdMsgToQueue(&queue, &second), 1);
  // count follows the number of queued messages.
  EXPECT_EQ(queue.count, 2);
  EXPECT_EQ(ReadMsgFromQueueForProcessing(&queue), &first);
  EXPECT_EQ(ReadMsgFromQueueForProcessing(&queue), &second);
  EXPECT_EQ(ReadMsgFromQueueForProcessing(&queue), nullptr);
  EXPECT_EQ(queue.count, 0);
  // Once the queue is drained, both ends are null again, and the next append makes its single node
  // both the first and the last.
  EXPECT_EQ(queue.first, nullptr);
  EXPECT_EQ(queue.last, nullptr);
  // A drained queue appends correctly again.
  EXPECT_EQ(AddRcvdMsgToQueue(&queue, &second), 1);
  EXPECT_EQ(queue.first, queue.last);
  EXPECT_EQ(ReadMsgFromQueueForProcessing(&queue), &second);
}

TEST(MessageQueue, NullQueueIsRefused) {
  int message = 0;
  // A null queue answers 0 on add and null on read.
  EXPECT_EQ(AddRcvdMsgToQueue(nullptr, &message), 0);
  EXPECT_EQ(ReadMsgFromQueueForProcessing(nullptr), nullptr);
}

TEST(MessageQueue, ProducersAndConsumerLoseNothing) {
  Vector queue;
  InitVector(&queue, nullptr);
  constexpr int kProducers = 3;
  constexpr int kPerProducer = 400;
  // Each message is an element of one array, and each producer queues its own block of 400 in
  // ascending address order.
  std::vector<int> messages(kProducers * kPerProducer);
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kPerProducer; ++i)
        EXPECT_EQ(AddRcvdMsgToQueue(&queue, &messages[p * kPerProducer + i]), 1);
    });
  }
  std::vector<int> seen(messages.size(), 0);
  size_t received = 0;
  std::vector<int*> lastOfProducer(kProducers, nullptr);
  while (received < messages.size()) {
    int* message = static_cast<int*>(ReadMsgFromQueueForProcessing(&queue));
    // An empty queue reads as null while the producers are still running, so the consumer yields
    // and polls again.
    if (message == nullptr) {
      std::this_thread::yield();
      continue;
    }
    // The index of the message's address gives its producer; for example, index 805 / 400 =
    // producer 2.
    size_t index = static_cast<size_t>(message - messages.data());
    int producer = static_cast<int>(index / kPerProducer);
    // Each producer's messages come out in the order it queued them.
    if (lastOfProducer[producer] != nullptr) {
      // Addresses that rise within one producer show that its messages keep their queue order,
      // even though they interleave with the other producers' messages.
      EXPECT_GT(message, lastOfProducer[producer]);
    }
    lastOfProducer[producer] = message;
    ++seen[index];
    ++received;
  }
  for (std::thread& producer : producers) producer.join();
  // Every message arrives exactly once: none is lost and none is duplicated.
  for (int count : seen) EXPECT_EQ(count, 1);
  EXPECT_EQ(ReadMsgFromQueueForProcessing(&queue), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Thread slots

struct PoolCase {
  // One state per slot, the maximum passed on, the expected answer, and the expected index, where
  // 0xFFFF means the index was left untouched.
  std::vector<int8_t> states;
  uint16_t maximum;
  int result;
  uint16_t index;
};

// Gives gtest a short readable label for a parameter case instead of a dump of its bytes.
void PrintTo(const PoolCase& c, std::ostream* os) {
  *os << c.states.size() << " slots, maximum " << c.maximum;
}

class CheckThreadPoolTest : public ::testing::TestWithParam<PoolCase> {};

TEST_P(CheckThreadPoolTest, FindsIdleSlotOrTellsWhetherThereIsRoom) {
  const PoolCase& c = GetParam();
  std::vector<ThreadSlot> slots(c.states.size());
  for (size_t i = 0; i < slots.size(); ++i) slots[i] = ThreadSlot{c.states[i], 0};
  // The 0xFFFF sentinel shows whether CheckThreadPool wrote the index.
  uint16_t index = 0xFFFF;
  // As the cases show, the first idle slot answers 1 with its index; otherwise the answer is 4
  // when fewer slots than the maximum are passed and 5 when the slot count reaches it, with the
  // index untouched.
  EXPECT_EQ(CheckThreadPool(slots.data(), static_cast<uint16_t>(slots.size()), &index, c.maximum),
            c.result);
  EXPECT_EQ(index, c.index);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckThreadPoolTest,
    ::testing::Values(PoolCase{{KT_SLOT_EMPTY, KT_SLOT_SUSPENDED, KT_SLOT_IDLE, KT_SLOT_IDLE}, 8, 1, 2},
                      PoolCase{{KT_SLOT_IDLE}, 1, 1, 0},
                      PoolCase{{KT_SLOT_SUSPENDED, KT_SLOT_EMPTY}, 4, 4, 0xFFFF},
                      PoolCase{{KT_SLOT_SUSPENDED, KT_SLOT_SUSPENDED}, 2, 5, 0xFFFF},
                      PoolCase{{}, 0, 5, 0xFFFF}, PoolCase{{}, 3, 4, 0xFFFF}));

TEST(ThreadSlots, SlotIsPackedStateAndHandle) {
  // The slot is packed, so it has no padding between the state and the handle.
  EXPECT_EQ(sizeof(ThreadSlot), sizeof(int8_t) + sizeof(PlThreadHandle));
}

TEST(ThreadSlots, CheckThreadPoolRefusesMissingIndex) {
  ThreadSlot slot{KT_SLOT_IDLE, 0};
  // A null index pointer answers 0, even when an idle slot is there.
  EXPECT_EQ(CheckThreadPool(&slot, 1, nullptr, 4), 0);
}

TEST(ThreadSlots, ClearThreadSlotsEmptiesEveryState) {
  ThreadSlot slots[3] = {{KT_SLOT_IDLE, 0}, {KT_SLOT_SUSPENDED, 0}, {KT_SLOT_EMPTY, 0}};
  ClearThreadSlots(slots, 3);
  for (const ThreadSlot& slot : slots) EXPECT_EQ(slot.state, KT_SLOT_EMPTY);
}

struct Worker {
  std::atomic<bool> stop{false};
  std::atomic<long> spins{0};
};

// Matches the unsigned (void*) thread body that CreateNewThread takes; it spins until stop is set.
unsigned SpinUntilStopped(void* argument) {
  Worker* worker = static_cast<Worker*>(argument);
  while (!worker->stop) {
    ++worker->spins;
    std::this_thread::yield();
  }
  return 0;
}

unsigned ReturnAtOnce(void*) { return 0; }

// The handle of a packed slot as a value: the assertion macros bind references, which a packed
// member cannot be aligned for.
PlThreadHandle HandleOf(const ThreadSlot& slot) { return slot.thread; }

TEST(ThreadSlots, SuspendAndResumeThroughSlot) {
  Worker worker;
  ThreadSlot slot{KT_SLOT_EMPTY, 0};
  slot.thread = CreateNewThread(SpinUntilStopped, &worker);
  ASSERT_NE(HandleOf(slot), 0u);
  slot.state = KT_SLOT_IDLE;

  SuspendSlotThread(&slot);
  EXPECT_EQ(slot.state, KT_SLOT_SUSPENDED);
  // Suspending an already suspended slot keeps the state. The resume answers that follow show the
  // suspensions were counted: 2, then 1, then 0 once the thread is running again.
  SuspendSlotThread(&slot);
  EXPECT_EQ(slot.state, KT_SLOT_SUSPENDED);
  EXPECT_EQ(ResumeSlotThread(&slot), 2u);
  EXPECT_EQ(ResumeSlotThread(&slot), 1u);
  EXPECT_EQ(ResumeSlotThread(&slot), 0u);

  worker.stop = true;
  // The wait can only finish because the thread has been resumed and then told to stop.
  EXPECT_EQ(PlWaitForThread(slot.thread, PL_INFINITE), 0u);
  // Releasing a slot in use empties its state and zeroes its handle.
  ReleaseThreadSlots(&slot, 1);
  EXPECT_EQ(slot.state, KT_SLOT_EMPTY);
  EXPECT_EQ(HandleOf(slot), 0u);
}

TEST(ThreadSlots, ReleaseClosesHandlesOfSlotsInUseOnly) {
  ThreadSlot slots[2] = {};
  for (ThreadSlot& slot : slots) {
    slot.thread = CreateNewThread(ReturnAtOnce, nullptr);
    ASSERT_NE(HandleOf(slot), 0u);
    // Both threads have ended before the release, so only the handles are at stake.
    ASSERT_EQ(PlWaitForThread(slot.thread, PL_INFINITE), 0u);
  }
  PlThreadHandle inUse = slots[0].thread;
  PlThreadHandle unused = slots[1].thread;
  slots[0].state = KT_SLOT_IDLE;
  slots[1].state = KT_SLOT_EMPTY;
  ReleaseThreadSlots(slots, 2);
  EXPECT_EQ(slots[0].state, KT_SLOT_EMPTY);
  // A second close of the in-use slot's handle fails because ReleaseThreadSlots already closed it.
  EXPECT_FALSE(PlCloseThreadHandle(inUse)) << "the slot in use kept its handle open";
  EXPECT_EQ(HandleOf(slots[1]), unused);
  // The empty slot's handle was left open; closing it here succeeds and frees it.
  EXPECT_TRUE(PlCloseThreadHandle(unused)) << "an empty slot's handle was closed";
}

TEST(ThreadSlotsLog, FailedThreadCreationIsLogged) {
  kttest::TempDir dir;
  std::string contents;
  {
    kttest::ScopedTestLog log(dir.path(), "threads.log", 4);
    // A null thread function gives a zero handle and logs the failure.
    EXPECT_EQ(CreateNewThread(nullptr, nullptr), 0u);
    uint16_t index = 0;
    // A null slot array still logs the trace line on entry.
    CheckThreadPool(nullptr, 0, &index, 1);
    // The log text is read while the scoped log is still alive, before the end of the block takes
    // it down.
    contents = log.Contents();
  }
  // Log lines end in a carriage return and line feed.
  EXPECT_NE(contents.find("[TRACE] \r\n\t@@@@@ Inside CreateNewThread() @@@@@\r\n"),
            std::string::npos);
  EXPECT_NE(contents.find("[DEBUG] Unable to create Thread\r\n"), std::string::npos);
  EXPECT_NE(contents.find("[TRACE] \r\n\t@@@@@ Inside CheckThreadPool() @@@@@\r\n"),
            std::string::npos);
}

}  // namespace
