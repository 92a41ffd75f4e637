/*
 * Turns the process's CPU affinity into thread counts and moves a thread to the idle scheduling
 * class.
 */
#include "terrain/work/cores.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <thread>

unsigned usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
  // hardware_concurrency may return 0 when it cannot tell, hence the floor.
  return std::max(1u, std::thread::hardware_concurrency());
}

unsigned backgroundThreads() { return std::max(1u, usableCores() - 1); }

unsigned workerCount(unsigned threads) { return threads > 0 ? threads : usableCores(); }

bool runAsBackgroundWork() {
  sched_param none{};
  // SCHED_IDLE accepts no priority but 0.
  none.sched_priority = 0;
  return pthread_setschedparam(pthread_self(), SCHED_IDLE, &none) == 0;
}
