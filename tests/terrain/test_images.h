#pragma once

#include <cstring>
#include <memory>

#include "imageio/image.h"

// A width x height image of the given channels with every byte set to value.
inline std::unique_ptr<Image> filledImage(int width, int height, int channels, unsigned char value) {
  std::unique_ptr<Image> image = Image::create(width, height, channels);
  if (image) std::memset(image->pixels, value, image->size());
  return image;
}
