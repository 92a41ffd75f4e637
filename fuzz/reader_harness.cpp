/*
 * Joins the input file, a reader and checkImage into one run; a reader that gives null passes.
 */
#include "fuzz/reader_harness.h"

#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_input_file.h"
#include "fuzz/image_check.h"

void runReader(const uint8_t* data, size_t size, const std::string& extension,
               std::unique_ptr<Image> (*read)(const char* name),
               std::initializer_list<int> channels) {
  const std::string path = FuzzInputFile::write(data, size, extension);
  if (path.empty()) {
    std::fprintf(stderr, "cannot write the fuzz input file\n");
    std::abort();
  }
  // The record is a temporary, freed when this statement ends.
  checkImage(read(path.c_str()).get(), channels);
  FuzzInputFile::remove(path);
}
