// The lock list, worker-thread slots and the message queue.
//
// The lock list is the library's one locking service: an address is locked while it is in a
// process-wide list guarded by one mutex. Any object's address serves as its lock; locks are not
// recursive and record no owner. Waiters sleep until the address is released.
#pragma once

#include <cstdint>

#include "common/vector.h"
#include "platform/sync.h"

enum : int { KT_LOCK_ADD = 1, KT_LOCK_REMOVE = 2 };

void InitMutex();
// Closes the list mutex (the agent's log close does this at the end of a run).
void CloseMutex();
void AcquireLock(const void* address);
int ReleaseLock(const void* address);
int ManageLockList(const void* address, int operation);

// An RAII guard over AcquireLock/ReleaseLock.
class LockListGuard {
 public:
  explicit LockListGuard(const void* address) : address_(address) { AcquireLock(address_); }
  ~LockListGuard() { ReleaseLock(address_); }
  LockListGuard(const LockListGuard&) = delete;
  LockListGuard& operator=(const LockListGuard&) = delete;

 private:
  const void* address_;
};

// Message queue over a Vector, oldest message first.
int AddRcvdMsgToQueue(Vector* queue, void* message);
void* ReadMsgFromQueueForProcessing(Vector* queue);

// Worker-thread slots.
#pragma pack(push, 1)
struct ThreadSlot {
  int8_t state;              // 0 empty, 1 idle, 2 suspended
  PlThreadHandle thread;
};
#pragma pack(pop)

enum : int8_t { KT_SLOT_EMPTY = 0, KT_SLOT_IDLE = 1, KT_SLOT_SUSPENDED = 2 };

void InitThreadInfo();
PlThreadHandle CreateNewThread(PlThreadStart start, void* argument);
int CheckThreadPool(ThreadSlot* slots, uint16_t count, uint16_t* index, uint16_t maximum);
void ClearThreadSlots(ThreadSlot* slots, uint16_t count);
void ReleaseThreadSlots(ThreadSlot* slots, uint16_t count);
void SuspendSlotThread(ThreadSlot* slot);
uint32_t ResumeSlotThread(ThreadSlot* slot);
