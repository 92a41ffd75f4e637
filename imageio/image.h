#pragma once

#include <cstddef>
#include <memory>

// Largest picture, in pixels, that any reader accepts (2^29: room for a
// 16385 x 16385 height image and a 16384 x 16384 texture). Headers claiming
// more are refused before anything is allocated.
constexpr long long kMaxImagePixels = 1LL << 29;

// An 8-bit raster: rows top first with no gap between them, pixels left to
// right, channels interleaved (1 grey; 2 grey, alpha; 3 RGB; 4 RGBA).
// Owns its pixels; never copied.
class Image {
 public:
  // A record of width x height x channels uncleared bytes, or null when a
  // dimension is negative, channels is below 1, the size overflows or the
  // memory cannot be had. Zero width or height gives an empty record.
  static std::unique_ptr<Image> create(int width, int height, int channels);

  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // Bytes in the raster.
  std::size_t size() const;

  unsigned char* pixels;
  int width;
  int height;
  int channels;

 private:
  Image(unsigned char* pixels_, int width_, int height_, int channels_);
};
