/*
 * Reads the mapped page count from procfs and lowers the soft RLIMIT_AS to that size plus some
 * room, until the saved limits are put back.
 */
#include "address_space.h"

#include <unistd.h>

#include <cstdio>

long mappedBytes() {
  long pages = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return pages * sysconf(_SC_PAGESIZE);
}

AddressSpaceLimit::AddressSpaceLimit(long room) {
  if (getrlimit(RLIMIT_AS, &old_) != 0) return;
  rlimit tight = old_;
  // The hard limit stays as it was, so lift() can raise the soft one again without privilege.
  tight.rlim_cur = static_cast<rlim_t>(mappedBytes() + room);
  held_ = setrlimit(RLIMIT_AS, &tight) == 0;
}

AddressSpaceLimit::~AddressSpaceLimit() { lift(); }

void AddressSpaceLimit::lift() {
  if (held_) setrlimit(RLIMIT_AS, &old_);
  held_ = false;
}
