// The runtime's timer thread: every 100 milliseconds one tick of
// timer_handler, for the life of the process.
#pragma once

// Duplicates the calling thread's handle into main_thread, starts the timer
// thread and, unless keep_normal_priority, lowers the calling thread to idle
// priority. 0, or the platform's error number when the thread cannot be
// created (with a message; the runtime then runs without timer).
int start_timer_thread();

// One tick of the timer. Called by the timer thread only (tests call it
// directly, tick by tick): it never sleeps.
void timer_handler();
