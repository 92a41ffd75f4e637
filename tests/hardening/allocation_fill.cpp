/*
 * Replaces the program's global operator new and delete. The throwing and nothrow forms share
 * filledAllocation, which takes its memory from malloc, so the deletes hand it back with free.
 */
#include "allocation_fill.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include <malloc.h>

namespace {

// Read without a lock by each new, so change it only while no other thread allocates.
unsigned char allocationFill = 0;

void* filledAllocation(std::size_t size) noexcept {
  // malloc(0) may give null, which would look like a failure, so an empty request takes one byte.
  void* memory = std::malloc(size ? size : 1);
  if (memory) std::memset(memory, allocationFill, size);
  return memory;
}

void* filledAllocationOrThrow(std::size_t size) {
  void* memory = filledAllocation(size);
  if (!memory) throw std::bad_alloc();
  return memory;
}

}  // namespace

// Two fills stay different in plain malloc blocks too: 0x00 gives them 0xa5, and 0xff gives 0x5a.
void setAllocationFill(unsigned char fill) {
  allocationFill = fill;
  // glibc fills fresh blocks with the complement of this byte; 0 would turn
  // the filling off, so the byte is never 0 here.
  mallopt(M_PERTURB, fill ^ 0x5a ? fill ^ 0x5a : 1);
}

void* operator new(std::size_t size) { return filledAllocationOrThrow(size); }
void* operator new[](std::size_t size) { return filledAllocationOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return filledAllocation(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return filledAllocation(size);
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
