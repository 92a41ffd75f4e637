/*
 * Ties a pixel block to its record: create allocates it, the constructor takes it over and the
 * destructor deletes it. For dimensions that passed create, the product in size cannot overflow.
 */
#include "imageio/image.h"

#include <cstdint>
#include <limits>
#include <new>

std::unique_ptr<Image> Image::create(int width, int height, int channels) {
  if (width < 0 || height < 0 || channels < 1) return nullptr;
  // Width x height fits in 62 bits; the channel factor is checked by division.
  const std::uint64_t area = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  // Pointer differences within the block must fit ptrdiff_t, so its maximum is the limit.
  const std::uint64_t limit = std::numeric_limits<std::ptrdiff_t>::max();
  if (area > limit / static_cast<std::uint64_t>(channels)) return nullptr;
  const std::uint64_t bytes = area * static_cast<std::uint64_t>(channels);
  unsigned char* pixels = new (std::nothrow) unsigned char[bytes];
  if (!pixels) return nullptr;
  std::unique_ptr<Image> image(new (std::nothrow) Image(pixels, width, height, channels));
  // Without a record nothing owns the block yet, so it is freed here.
  if (!image) delete[] pixels;
  return image;
}

Image::Image(unsigned char* pixels_, int width_, int height_, int channels_)
    : pixels(pixels_), width(width_), height(height_), channels(channels_) {}

Image::~Image() { delete[] pixels; }

std::size_t Image::size() const {
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
         static_cast<std::size_t>(channels);
}
