#pragma once

#include <cstddef>

// The largest single request made through operator new since the last reset
// (this test program replaces the global allocation functions).
void resetLargestAllocation();
std::size_t largestAllocation();
