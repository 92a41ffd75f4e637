/*
 * Replaces the global operator new and delete to record the largest size asked of new since the
 * last reset. Direct malloc calls are not counted.
 */
#include "allocation_probe.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> largest{0};

void note(std::size_t size) {
  std::size_t seen = largest.load();
  // A failed exchange loads the current value into seen, so the loop ends once this size is stored
  // or another thread has stored one at least as large.
  while (size > seen && !largest.compare_exchange_weak(seen, size)) {
  }
}

void* allocate(std::size_t size) {
  // Noted before malloc runs, so a request that fails counts too.
  note(size);
  return std::malloc(size ? size : 1);
}

}  // namespace

void resetLargestAllocation() { largest = 0; }
std::size_t largestAllocation() { return largest.load(); }

void* operator new(std::size_t size) {
  if (void* p = allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
