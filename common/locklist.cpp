// The lock list, the message queue and the worker-thread slots.
//
// Owns the process-wide lock list (a singly linked list of locked addresses, new entries at the
// end) and the list mutex that guards it. An address is locked while it is in the list. A caller
// that finds its address taken waits on the list mutex's condition; every removal announces itself
// with PlNotifyAll, so a waiter retries as soon as any address is released, and because the check
// and the wait happen under the one mutex no release can slip between them.
//
// The list mutex comes into being on first use (or with InitMutex) and is closed by CloseMutex
// only while nobody is inside the lock list and no address is locked; otherwise the last caller to
// leave closes it. A handle guard that is never destroyed protects the mutex pointer and the count
// of callers inside, so a late AcquireLock after CloseMutex simply gets a fresh mutex and nobody
// ever touches a closed one.
#include "common/locklist.h"

#include <cstdlib>
#include <mutex>

#include "agent/logging/logwriter.h"
#include "platform/clock.h"

namespace {

struct LockEntry {
  const void* address;
  LockEntry* next;
};

enum : int {
  KT_LOCK_ADDED = 1,
  KT_LOCK_NOT_ADDED = 2,   // already present, or no memory for the entry
  KT_LOCK_REMOVED = 4,
  KT_LOCK_ABSENT = 2,
};

// Guards the fields below; constant-initialised and trivially destroyed, so it is usable at any
// point of the process's life.
std::mutex gv_listMutexGuard;
PlMutex* gv_listMutex = nullptr;
int gv_listMutexUsers = 0;
bool gv_listMutexCloseRequested = false;

// Guarded by gv_listMutex.
LockEntry* gv_lockListHead = nullptr;

// Closes the list mutex when a close was asked for and nobody can still reach it.
// Called with gv_listMutexGuard held.
void CloseListMutexIfUnused() {
  if (!gv_listMutexCloseRequested || gv_listMutexUsers != 0 || gv_lockListHead != nullptr) return;
  PlCloseMutex(gv_listMutex);
  gv_listMutex = nullptr;
  gv_listMutexCloseRequested = false;
}

// Locks the list mutex, creating it when there is none; null only when it cannot be created.
PlMutex* EnterLockList() {
  PlMutex* mutex = nullptr;
  {
    std::lock_guard<std::mutex> guard(gv_listMutexGuard);
    if (gv_listMutex == nullptr) gv_listMutex = PlCreateMutex();
    if (gv_listMutex == nullptr) return nullptr;
    mutex = gv_listMutex;
    ++gv_listMutexUsers;
  }
  PlLockMutex(mutex);
  return mutex;
}

void LeaveLockList(PlMutex* mutex) {
  PlUnlockMutex(mutex);
  std::lock_guard<std::mutex> guard(gv_listMutexGuard);
  --gv_listMutexUsers;
  CloseListMutexIfUnused();
}

// Waits for the list mutex to exist. Only a failing allocation makes this loop.
PlMutex* EnterLockListPatiently() {
  PlMutex* mutex;
  while ((mutex = EnterLockList()) == nullptr) PlSleep(1);
  return mutex;
}

bool IsLocked(const void* address) {
  for (LockEntry* entry = gv_lockListHead; entry != nullptr; entry = entry->next) {
    if (entry->address == address) return true;
  }
  return false;
}

// With the list mutex held.
int AddEntry(const void* address) {
  LockEntry** link = &gv_lockListHead;
  while (*link != nullptr) {
    if ((*link)->address == address) return KT_LOCK_NOT_ADDED;
    link = &(*link)->next;
  }
  LockEntry* entry = static_cast<LockEntry*>(calloc(1, sizeof(LockEntry)));
  if (entry == nullptr) return KT_LOCK_NOT_ADDED;
  entry->address = address;
  *link = entry;
  return KT_LOCK_ADDED;
}

// With the list mutex held.
int RemoveEntry(const void* address) {
  for (LockEntry** link = &gv_lockListHead; *link != nullptr; link = &(*link)->next) {
    LockEntry* entry = *link;
    if (entry->address == address) {
      *link = entry->next;
      free(entry);
      return KT_LOCK_REMOVED;
    }
  }
  return KT_LOCK_ABSENT;
}

}  // namespace

void InitMutex() {
  LogTrace("\n\t@@@@@ Inside InitMutex() @@@@@\n");
  std::lock_guard<std::mutex> guard(gv_listMutexGuard);
  if (gv_listMutex == nullptr) gv_listMutex = PlCreateMutex();
  gv_listMutexCloseRequested = false;
}

void CloseMutex() {
  std::lock_guard<std::mutex> guard(gv_listMutexGuard);
  if (gv_listMutex == nullptr) return;
  gv_listMutexCloseRequested = true;
  CloseListMutexIfUnused();
}

int ManageLockList(const void* address, int operation) {
  if (operation != KT_LOCK_ADD && operation != KT_LOCK_REMOVE) return 0;
  PlMutex* mutex = EnterLockListPatiently();
  int result;
  if (operation == KT_LOCK_ADD) {
    result = AddEntry(address);
  } else {
    result = RemoveEntry(address);
    if (result == KT_LOCK_REMOVED) PlNotifyAll(mutex);
  }
  LeaveLockList(mutex);
  return result;
}

void AcquireLock(const void* address) {
  PlMutex* mutex = EnterLockListPatiently();
  while (AddEntry(address) != KT_LOCK_ADDED) {
    if (IsLocked(address)) {
      // Unlocks the list while waiting; every release wakes us to try again.
      PlWaitOnMutex(mutex);
    } else {
      // No memory for the entry: nobody may release anything, so retry after a short pause.
      PlUnlockMutex(mutex);
      PlSleep(1);
      PlLockMutex(mutex);
    }
  }
  LeaveLockList(mutex);
}

int ReleaseLock(const void* address) { return ManageLockList(address, KT_LOCK_REMOVE); }

// ---------------------------------------------------------------------------------------------
// Message queue

int AddRcvdMsgToQueue(Vector* queue, void* message) {
  LogTrace("\n\t@@@@@ Inside AddRcvdMsgToQueue() @@@@@\n");
  if (queue == nullptr) return 0;
  VectorNode* node = static_cast<VectorNode*>(calloc(1, sizeof(VectorNode)));
  if (node == nullptr) {
    LogError("Buffer allocation is failed !!!\n");
    return 0;
  }
  node->element = message;
  int added = AddElement(queue, node);
  if (added != 1) free(node);
  return added;
}

void* ReadMsgFromQueueForProcessing(Vector* queue) {
  LogTrace("\n\t@@@@@ Inside ReadMsgFromQueueForProcessing() @@@@@\n");
  if (queue == nullptr) return nullptr;
  LockListGuard lock(queue);
  VectorNode* node = queue->first;
  if (node == nullptr) return nullptr;
  queue->first = node->next;
  if (queue->first == nullptr) queue->last = nullptr;
  --queue->count;
  void* message = node->element;
  free(node);
  return message;
}

// ---------------------------------------------------------------------------------------------
// Worker-thread slots

void InitThreadInfo() { LogTrace("\n\t@@@@@ Inside InitThreadInfo() @@@@@\n"); }

PlThreadHandle CreateNewThread(PlThreadStart start, void* argument) {
  LogTrace("\n\t@@@@@ Inside CreateNewThread() @@@@@\n");
  PlThreadHandle thread = start != nullptr ? PlCreateThread(start, argument) : 0;
  if (thread == 0) {
    LogDebug("Unable to create Thread\n");
    return 0;
  }
  return thread;
}

int CheckThreadPool(ThreadSlot* slots, uint16_t count, uint16_t* index, uint16_t maximum) {
  LogTrace("\n\t@@@@@ Inside CheckThreadPool() @@@@@\n");
  if (index == nullptr || (slots == nullptr && count > 0)) return 0;
  for (uint16_t i = 0; i < count; ++i) {
    if (slots[i].state == KT_SLOT_IDLE) {
      *index = i;
      return 1;
    }
  }
  return count < maximum ? 4 : 5;
}

void ClearThreadSlots(ThreadSlot* slots, uint16_t count) {
  if (slots == nullptr) return;
  for (uint16_t i = 0; i < count; ++i) slots[i].state = KT_SLOT_EMPTY;
}

void ReleaseThreadSlots(ThreadSlot* slots, uint16_t count) {
  if (slots == nullptr) return;
  for (uint16_t i = 0; i < count; ++i) {
    if (slots[i].state == KT_SLOT_EMPTY) continue;
    PlCloseThreadHandle(slots[i].thread);
    slots[i].state = KT_SLOT_EMPTY;
    slots[i].thread = 0;
  }
}

void SuspendSlotThread(ThreadSlot* slot) {
  if (slot == nullptr) return;
  slot->state = KT_SLOT_IDLE;
  PlSuspendThread(slot->thread);
  slot->state = KT_SLOT_SUSPENDED;
}

uint32_t ResumeSlotThread(ThreadSlot* slot) {
  if (slot == nullptr) return UINT32_MAX;
  return PlResumeThread(slot->thread);
}
