#include "terrain/work/cached_heap.h"

// Any C library header tells whether it is glibc.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// The thread that trims the heap, one at a time; the process waits for the
// last at exit.
class HeapTrimmer {
 public:
  ~HeapTrimmer() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (thread_.joinable()) thread_.join();
  }
  void start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (busy_.load()) return;
    if (thread_.joinable()) thread_.join();
    busy_ = true;
    try {
      thread_ = std::thread([this] {
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
        busy_ = false;
      });
    } catch (const std::system_error&) {
      busy_ = false;
    }
  }

 private:
  std::mutex mutex_;
  std::thread thread_;
  std::atomic<bool> busy_{false};
};

}  // namespace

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

void releaseFreeMemory() {
  static HeapTrimmer trimmer;
  trimmer.start();
}
