/*
 * The operator new forms here all go through allocate(), which notes the requested size, takes the
 * block from malloc and, while filling is on, overwrites it with the set byte. The operator delete
 * forms pass blocks to free, which matches. The shared state is atomic, as threads may allocate at
 * the same time.
 */
#include "allocation_probe.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include <malloc.h>

namespace {

std::atomic<bool> filling{false};
std::atomic<unsigned char> allocationFill{0};
std::atomic<std::size_t> largest{0};

void note(std::size_t size) {
  std::size_t seen = largest.load();
  // A failed exchange reloads seen, so the loop ends once this size is stored or another thread
  // has noted one at least as large.
  while (size > seen && !largest.compare_exchange_weak(seen, size)) {
  }
}

void* allocate(std::size_t size) noexcept {
  note(size);
  // malloc(0) may return null, which would look like a failure, so an empty request takes one
  // byte.
  void* memory = std::malloc(size ? size : 1);
  if (memory && filling) std::memset(memory, allocationFill.load(), size);
  return memory;
}

void* allocateOrThrow(std::size_t size) {
  void* memory = allocate(size);
  if (!memory) throw std::bad_alloc();
  return memory;
}

}  // namespace

void setAllocationFill(unsigned char fill) {
  // The byte is set before the flag, so a thread that finds filling on does not use an older byte.
  allocationFill = fill;
  filling = true;
  // glibc fills fresh blocks with the complement of this byte; 0 would turn
  // the filling off, so the byte is never 0 here.
  mallopt(M_PERTURB, fill ^ 0x5a ? fill ^ 0x5a : 1);
}

void clearAllocationFill() {
  filling = false;
  mallopt(M_PERTURB, 0);
}

void resetLargestAllocation() { largest = 0; }
std::size_t largestAllocation() { return largest.load(); }

void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
