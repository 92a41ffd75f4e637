#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The readers take file names, so every fuzz input is written to a file in a
// private folder on a memory-backed file system (/dev/shm, or the folder named
// by FUZZ_INPUT_DIR). The folder is made once per process and removed at exit.
class FuzzInputFile {
 public:
  // The path "<folder>/input.<extension>" (no dot when the extension is
  // empty) holding the given bytes, or an empty text when it cannot be written.
  static std::string write(const uint8_t* data, size_t size, const std::string& extension);
  // Deletes the file made by write.
  static void remove(const std::string& path);
};
