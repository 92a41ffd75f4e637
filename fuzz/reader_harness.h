#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "imageio/image.h"

// One fuzz run of a reader: the input goes to a file with the given extension,
// the reader reads it by name, and the record it gives is checked (see
// checkImage). Aborts when the input file cannot be written, so a broken
// setup never passes for a clean run.
void runReader(const uint8_t* data, size_t size, const std::string& extension,
               std::unique_ptr<Image> (*read)(const char* name),
               std::initializer_list<int> channels);
