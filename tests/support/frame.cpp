#include "frame.h"

#include <algorithm>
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
