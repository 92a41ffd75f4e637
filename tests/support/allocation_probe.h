#pragma once

#include <cstddef>

// Linked into a test program, this replaces the global operator new and
// delete. It notes the largest single request, and while a fill byte is set
// it fills every block operator new hands out with it and asks glibc's malloc
// to do the same (a no-op under AddressSanitizer, which has its own
// allocator): reading a file twice with two fill bytes shows any byte a
// reader left unset, as the two records differ there.

// Fills every later block with the byte, until clearAllocationFill.
void setAllocationFill(unsigned char fill);
void clearAllocationFill();

// The largest single request through operator new since the last reset.
void resetLargestAllocation();
std::size_t largestAllocation();
