#pragma once

#include <cstddef>

// Bytes of physical memory, or 0 when the system does not say.
std::size_t physicalMemoryBytes();

// What the exact cache may take: a quarter of physical memory, leaving the
// rest to the images, the level-of-detail data, GL's own copies and the
// other programs. 1 GiB when physical memory is unknown.
std::size_t exactCacheBudget();
