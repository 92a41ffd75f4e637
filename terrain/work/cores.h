#pragma once

// Cores this process may run on (its CPU affinity), at least 1; the
// machine's count where the affinity cannot be read.
unsigned usableCores();
// Threads for work behind the GUI: one core fewer than usableCores, so the
// GUI thread keeps one to answer on; at least 1.
unsigned backgroundThreads();
// Threads to use for a request of `threads`: usableCores for 0.
unsigned workerCount(unsigned threads);
