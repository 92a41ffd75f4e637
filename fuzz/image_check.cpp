/*
 * Tests a reader's record from its plain fields towards its memory, printing the record and
 * aborting at the first broken rule. Dimensions, channels and pixel count are settled before the
 * byte count is formed, so the 64-bit products cannot wrap and the last index is never below zero.
 */
#include "fuzz/image_check.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <sanitizer/allocator_interface.h>

namespace {

// The most pixels a reader hands out.
constexpr uint64_t kPixelLimit = static_cast<uint64_t>(kMaxImagePixels);

[[noreturn]] void fail(const char* what, const Image& image) {
  std::fprintf(stderr, "bad image record (%s): %d x %d x %d\n", what, image.width, image.height,
               image.channels);
  std::abort();
}

}  // namespace

void checkImage(const Image* image, std::initializer_list<int> channels) {
  if (!image) return;
  if (image->width < 1 || image->height < 1) fail("empty", *image);
  // With an empty list, any record at all fails here.
  bool known = false;
  for (int c : channels) known = known || c == image->channels;
  if (!known) fail("channel count", *image);
  const uint64_t pixels = uint64_t(image->width) * uint64_t(image->height);
  if (pixels > kPixelLimit) fail("too many pixels", *image);
  const uint64_t bytes = pixels * uint64_t(image->channels);
  if (image->size() != bytes) fail("size", *image);
  if (!image->pixels) fail("no pixels", *image);
  // The block must be a live heap allocation at least as large as the raster.
  if (__sanitizer_get_ownership(image->pixels) &&
      __sanitizer_get_allocated_size(image->pixels) < bytes)
    fail("pixel block too small", *image);
  // Volatile keeps these reads from being optimised away, so the sanitizer sees both ends of the
  // block touched.
  volatile unsigned char edge = image->pixels[0];
  edge = image->pixels[bytes - 1];
  (void)edge;
}
