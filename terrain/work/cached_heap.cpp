#include "terrain/work/cached_heap.h"

// Any C library header tells whether it is glibc.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void keepDrawScratchMemory() {
#if defined(__GLIBC__)
  static const bool done = [] {
    // Blocks up to 32 MB come from the heap, and the heap is only trimmed
    // once 128 MB lie free at its top.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
    return true;
  }();
  (void)done;
#endif
}
