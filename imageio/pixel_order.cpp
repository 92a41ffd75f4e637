/*
 * Reorders an image's pixels in place, either across the whole raster or within each row; both
 * walk two offsets inwards and swap whole pixels, so the channel order inside a pixel survives.
 */
#include <cstddef>
#include <utility>

#include "imageio/image_format.h"

namespace {

// Exchanges the pixels starting at offsets i and j, byte by byte.
void swapPixels(unsigned char* pixels, std::size_t i, std::size_t j, std::size_t channels) {
  for (std::size_t k = 0; k < channels; ++k) std::swap(pixels[i + k], pixels[j + k]);
}

// Reverses the order of `count` pixels starting at `first`.
void reverseRun(unsigned char* first, std::size_t count, std::size_t channels) {
  // With a count of 0, count - 1 would wrap around to a huge offset.
  if (count < 2) return;
  std::size_t i = 0;
  std::size_t j = (count - 1) * channels;
  // For 5 RGB pixels the offsets go 0 and 12, 3 and 9, then meet at 6, leaving the middle pixel in
  // place.
  while (i < j) {
    swapPixels(first, i, j, channels);
    i += channels;
    j -= channels;
  }
}

bool hasPixels(const Image& image) {
  return image.pixels && image.width > 0 && image.height > 0 && image.channels > 0;
}

}  // namespace

// Treating the raster as one run reverses rows and columns together, which is a half turn.
void reversePixels(Image& image) {
  if (!hasPixels(image)) return;
  const std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  reverseRun(image.pixels, count, static_cast<std::size_t>(image.channels));
}

void mirrorRows(Image& image) {
  if (!hasPixels(image)) return;
  const std::size_t channels = static_cast<std::size_t>(image.channels);
  const std::size_t rowBytes = static_cast<std::size_t>(image.width) * channels;
  for (int row = 0; row < image.height; ++row) {
    reverseRun(image.pixels + static_cast<std::size_t>(row) * rowBytes,
               static_cast<std::size_t>(image.width), channels);
  }
}
