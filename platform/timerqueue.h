// Timer queues: timers that run a callback with a parameter on a worker thread once their due
// time has come, as the system's timer queues do.
//
// Each queue has one worker thread, so the callbacks of one queue never run at the same time.
// A null queue names the process's default timer queue, which is created on first use and lives
// as long as the process. Deleting a queue does not wait: timers that have not fired yet are
// cancelled, a callback that is running finishes on its own, and the queue's memory goes once it
// has returned. A callback may delete its own queue. At process exit the default queue is stopped
// and every worker that is not inside a callback is joined.
#pragma once

#include <cstdint>

struct PlTimerQueue;
struct PlTimer;

// timerFired is always true for a timer queue's callbacks.
typedef void (*PlTimerCallback)(void* parameter, bool timerFired);

// Execution flags: every callback runs on the queue's worker thread, whatever is asked.
enum : uint32_t { PL_WT_EXECUTEDEFAULT = 0x00000000 };

// A new queue, or null with the last error set.
PlTimerQueue* PlCreateTimerQueue();

// Arms a timer on queue (null: the default queue) that calls callback(parameter, true) after
// dueTime milliseconds, and then every period milliseconds unless period is 0. *timer is written
// before the timer can fire. A one-shot timer's handle is released once its callback has returned;
// the handle identifies the timer and is never needed to release it. False with the last error
// set when the timer cannot be made.
bool PlCreateTimerQueueTimer(PlTimer** timer, PlTimerQueue* queue, PlTimerCallback callback,
                             void* parameter, uint32_t dueTime, uint32_t period, uint32_t flags);

// Deletes queue without waiting for a running callback (see above). The default queue cannot be
// deleted: null answers false with 6 (invalid handle). A callback that is still running is not a
// failure.
bool PlDeleteTimerQueue(PlTimerQueue* queue);
