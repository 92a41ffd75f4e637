#include "terrain/work/cores.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <thread>

unsigned usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

unsigned backgroundThreads() { return std::max(1u, usableCores() - 1); }

unsigned workerCount(unsigned threads) { return threads > 0 ? threads : usableCores(); }

bool lowerThisThreadPriority() {
  // On Linux a thread's nice value is its own: PRIO_PROCESS with its id.
  constexpr int kLower = 10;
  const pid_t self = gettid();
  errno = 0;
  const int now = getpriority(PRIO_PROCESS, static_cast<id_t>(self));
  if (errno != 0) return false;
  return setpriority(PRIO_PROCESS, static_cast<id_t>(self), std::min(now + kLower, 19)) == 0;
}
