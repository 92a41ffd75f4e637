#pragma once

// Cores this process may run on (its CPU affinity), at least 1; the
// machine's count where the affinity cannot be read.
unsigned usableCores();
// Threads for work behind the GUI: one core fewer than usableCores, so the
// GUI thread keeps one to answer on; at least 1.
unsigned backgroundThreads();
// Threads to use for a request of `threads`: usableCores for 0.
unsigned workerCount(unsigned threads);
// Runs the calling thread as background work (SCHED_IDLE): it takes the
// cores nothing else of the machine wants, and gives way at once to the GUI
// thread and GL's rasterizer threads, which the kernel places on its core
// as on an idle one. Threads it starts inherit it. False when the system
// refuses; the thread then runs as before.
bool runAsBackgroundWork();
