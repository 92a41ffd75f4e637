#pragma once

// Cores this process may run on (its CPU affinity), at least 1; the
// machine's count where the affinity cannot be read.
unsigned usableCores();
// Threads for work behind the GUI: one core fewer than usableCores, so the
// GUI thread keeps one to answer on; at least 1.
unsigned backgroundThreads();
// Threads to use for a request of `threads`: usableCores for 0.
unsigned workerCount(unsigned threads);
// Lowers the calling thread's scheduling priority (nice 10 above the
// process's), so that work behind the GUI gives way to the GUI thread and
// GL's rasterizer threads whenever they want a core, and takes the rest.
// False when the system refuses; the thread then runs as before.
bool lowerThisThreadPriority();
