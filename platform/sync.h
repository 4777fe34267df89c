// Threads and the one mutex type of the platform layer.
//
// PlMutex is a plain (non-recursive) mutex with a condition of its own, so that code under it can
// wait for a change announced by another thread. Threads are started running and can be
// suspended and resumed with counts, as the system the agent was written for does.
#pragma once

#include <cstdint>

uint32_t PlGetCurrentThreadId();

struct PlMutex;

PlMutex* PlCreateMutex();          // null when out of memory
void PlLockMutex(PlMutex* mutex);
void PlUnlockMutex(PlMutex* mutex);
void PlCloseMutex(PlMutex* mutex);
// Atomically unlocks the mutex, waits until PlNotifyAll on it (or a spurious wake-up), relocks.
void PlWaitOnMutex(PlMutex* mutex);
void PlNotifyAll(PlMutex* mutex);

// A 32-bit thread handle; 0 is no thread.
typedef uint32_t PlThreadHandle;
typedef unsigned (*PlThreadStart)(void* argument);

// Starts a thread running start(argument); 0 on failure with the last error set.
PlThreadHandle PlCreateThread(PlThreadStart start, void* argument);
// Suspend count handling as SuspendThread/ResumeThread: each answers the previous count, or
// 0xFFFFFFFF on failure (unknown handle, or a thread that has ended).
uint32_t PlSuspendThread(PlThreadHandle thread);
uint32_t PlResumeThread(PlThreadHandle thread);
// Waits for the thread to end (milliseconds or PL_INFINITE from process.h); 0 ended, 258 timeout.
uint32_t PlWaitForThread(PlThreadHandle thread, uint32_t milliseconds);
// Releases the handle; a running thread goes on and is detached.
bool PlCloseThreadHandle(PlThreadHandle thread);
