/*
 * Runs readJPEG on each input; one to four channels are accepted.
 */
#include <cstddef>
#include <cstdint>

#include "fuzz/reader_harness.h"
#include "imageio/jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  runReader(data, size, "jpg", readJPEG, {1, 2, 3, 4});
  return 0;
}
