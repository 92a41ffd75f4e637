#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "imageio/image.h"

// The texture levels GLU's gluBuild2DMipmaps sends for 8-bit images, made
// without GL so that a worker thread can make them: the same arithmetic,
// byte for byte, so GL ends up with the same levels.

// GLU's power of two for a side: the largest not above it, or the next one
// up when the side's two top bits are set (3 gives 4, 12 gives 16, 16385
// gives 16384). -1 for 0 or less.
int gluNearestPower(int side);

// Scales a width x height image of `channels` interleaved bytes (rows of
// width x channels bytes, no padding) to outWidth x outHeight with GLU's box
// filter (exact halving where both sides halve). `out` holds outWidth x
// outHeight x channels bytes. Rows are shared out among up to `threads`
// threads (0 for every core); the result does not depend on how many.
// Once *cancel is true the rows not yet made are left as they are.
void scaleLikeGlu(const unsigned char* in, int width, int height, int channels, unsigned char* out, int outWidth,
                  int outHeight, unsigned threads = 1, const std::atomic<bool>* cancel = nullptr);

// GLU's next level: each side halved, clamped at 1 (not both already 1);
// `out` holds the halved size x channels bytes. Stops between rows once
// *cancel is true.
void halveLikeGlu(const unsigned char* in, int width, int height, int channels, unsigned char* out,
                  const std::atomic<bool>* cancel = nullptr);

struct TextureLevel {
  int width = 0;
  int height = 0;
  std::unique_ptr<unsigned char[]> pixels;  // width x height x channels
  std::size_t bytes(int channels) const {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(channels);
  }
};

// Every level gluBuild2DMipmaps sends for the image when GL takes it at
// width x height (powers of two): level 0 scaled from the image, then each
// halved from the one before, down to 1 x 1. The image must differ in size
// from width x height (an image GL takes as it is goes up unchanged). False,
// with the levels cleared, when memory runs out or *cancel turns true.
bool buildTextureLevels(const Image& image, int width, int height, std::vector<TextureLevel>& levels,
                        unsigned threads = 1, const std::atomic<bool>* cancel = nullptr);
