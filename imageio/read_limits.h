#pragma once

#include <cstdint>

// Checks shared by the readers before they allocate anything for a picture.

// True when both dimensions are positive and the picture has at most
// kMaxImagePixels pixels.
bool acceptableDimensions(std::int64_t width, std::int64_t height);

// The size of the named file in bytes, or 0 when it is not a regular file
// whose size can be had.
std::uint64_t fileSizeOf(const char* name);
