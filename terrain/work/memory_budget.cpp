#include "terrain/work/memory_budget.h"

#include <unistd.h>

std::size_t physicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize);
}

std::size_t exactCacheBudget() {
  const std::size_t physical = physicalMemoryBytes();
  return physical > 0 ? physical / 4 : std::size_t(1) << 30;
}
