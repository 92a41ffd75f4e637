/*
 * Counts and compares pixels in read-back RGB frames, stepping three bytes at a time. Both
 * comparisons test the two sizes before any pixel, because their loops apply one offset to both
 * buffers. The grey that marks an undrawn pixel is kClearGreyByte in all three channels.
 */
#include "frame.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "shell/clear_colour.h"

int Frame::count(int top, int bottom, int r, int g, int b) const {
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < width; ++x) {
      const unsigned char* p = at(x, y);
      n += p[0] == r && p[1] == g && p[2] == b;
    }
  return n;
}

int Frame::painted() const {
  return width * height - count(0, height, kClearGreyByte, kClearGreyByte, kClearGreyByte);
}

int differingPixels(const Frame& a, const Frame& b) {
  if (a.width != b.width || a.height != b.height) return std::max(a.width * a.height, b.width * b.height);
  int n = 0;
  for (std::size_t k = 0; k + 2 < a.rgb.size(); k += 3) n += std::memcmp(&a.rgb[k], &b.rgb[k], 3) != 0;
  return n;
}

FrameDifference compareFrames(const Frame& exact, const Frame& other) {
  FrameDifference d;
  if (exact.width != other.width || exact.height != other.height) {
    // The hole counts and meanLevels stay 0 here: 4 x 3 against 2 x 5 sets both other counts to
    // 12.
    d.differing = d.offByMoreThan8 = std::max(exact.width * exact.height, other.width * other.height);
    return d;
  }
  auto grey = [](const Frame& f, int x, int y) {
    const unsigned char* p = f.at(x, y);
    return p[0] == kClearGreyByte && p[1] == kClearGreyByte && p[2] == kClearGreyByte;
  };
  for (int y = 0; y < exact.height; ++y)
    for (int x = 0; x < exact.width; ++x) {
      if (!grey(other, x, y) || grey(exact, x, y)) continue;
      ++d.holes;
      bool inner = true;
      for (int dy = -2; dy <= 2 && inner; ++dy)
        for (int dx = -2; dx <= 2 && inner; ++dx) {
          const int nx = x + dx, ny = y + dy;
          // Bounds are tested before grey reads the pixel, so a hole within 2 of the frame's edge
          // is never inner.
          inner = nx >= 0 && ny >= 0 && nx < exact.width && ny < exact.height && !grey(exact, nx, ny);
        }
      d.innerHoles += inner;
    }
  long total = 0;
  for (std::size_t k = 0; k + 2 < exact.rgb.size(); k += 3) {
    int largest = 0;
    for (int c = 0; c < 3; ++c) {
      const int step = std::abs(static_cast<int>(exact.rgb[k + c]) - static_cast<int>(other.rgb[k + c]));
      largest = std::max(largest, step);
      total += step;
    }
    // A pixel is judged by its largest channel step: steps of 8, 8 and 8 count as differing but
    // not as over 8, and add 24 to total.
    d.differing += largest > 0;
    d.offByMoreThan8 += largest > 8;
  }
  // The divisor is bytes, not pixels.
  if (!exact.rgb.empty()) d.meanLevels = static_cast<double>(total) / static_cast<double>(exact.rgb.size());
  return d;
}
