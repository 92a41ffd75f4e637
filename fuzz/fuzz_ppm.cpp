/*
 * Runs readPPM on each input; only one or three channels are accepted.
 */
#include <cstddef>
#include <cstdint>

#include "fuzz/reader_harness.h"
#include "imageio/ppm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  runReader(data, size, "ppm", readPPM, {1, 3});
  return 0;
}
