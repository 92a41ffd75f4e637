// Single-precision arithmetic in GLU's order, with no fused multiply-adds
// (the file is built with -ffp-contract=off): a different rounding would
// change bytes where a total falls near a whole number.
#include "terrain/texture/texture_levels.h"

#include <cmath>
#include <new>
#include <system_error>

#include "terrain/work/parallel_for.h"

namespace {

// Where one output pixel's box starts and ends along a side, as GLU steps
// it: a whole index and the fraction past it.
struct BoxEdge {
  int lowInt = 0;
  float lowFloat = 0.0f;
  int highInt = 0;
  float highFloat = 0.0f;
};

std::vector<BoxEdge> boxEdges(int in, int out, bool clampHigh) {
  const float conv = static_cast<float>(in) / static_cast<float>(out);
  const int convInt = static_cast<int>(std::floor(conv));
  const float convFloat = conv - static_cast<float>(convInt);
  std::vector<BoxEdge> edges(static_cast<std::size_t>(out));
  BoxEdge e;
  e.highInt = convInt;
  e.highFloat = convFloat;
  for (BoxEdge& edge : edges) {
    // GLU keeps rows, not columns, inside the image.
    if (clampHigh && e.highInt >= in) e.highInt = in - 1;
    edge = e;
    e.lowInt = e.highInt;
    e.lowFloat = e.highFloat;
    e.highInt += convInt;
    e.highFloat += convFloat;
    if (e.highFloat > 1.0f) {
      e.highFloat -= 1.0f;
      e.highInt++;
    }
  }
  return edges;
}

// The image as GLU addresses it: one run of bytes, so an index past a
// row's end reads on into the next row. Past the last byte (read only with
// a weight of 0) it gives 0.
struct Bytes {
  const unsigned char* data;
  std::size_t size;
  float operator()(std::size_t at) const { return at < size ? static_cast<float>(data[at]) : 0.0f; }
};

// Adds the pixel at byte `at`, times weight, to totals.
void addPixel(const Bytes& in, std::size_t at, int channels, float weight, float* totals) {
  for (int k = 0; k < channels; ++k) totals[k] += in(at + k) * weight;
}

// Adds a row of the box from its first pixel at byte `at`: the partial
// pixels at its ends times their shares, the ones between times weight.
// The byte of its last pixel.
std::size_t addRow(const Bytes& in, std::size_t at, int channels, std::size_t lx, std::size_t hx, const BoxEdge& x,
                   float weight, float* totals) {
  const std::size_t group = static_cast<std::size_t>(channels);
  addPixel(in, at, channels, weight * (1.0f - x.lowFloat), totals);
  for (std::size_t l = lx + 1; l < hx; ++l) {
    at += group;
    addPixel(in, at, channels, weight, totals);
  }
  at += group;
  addPixel(in, at, channels, weight * x.highFloat, totals);
  return at;
}

// A box over more than one row and column: its first and last rows, then
// its first and last columns between them. GLU steps these two by a
// pixel's bytes on top of each row, so every row after the first reads one
// pixel further right than the box.
void addBoxEdges(const Bytes& in, std::size_t rowBytes, int channels, const BoxEdge& y, const BoxEdge& x,
                 std::size_t xindex, float* totals) {
  const std::size_t ly = static_cast<std::size_t>(y.lowInt), hy = static_cast<std::size_t>(y.highInt);
  const std::size_t lx = static_cast<std::size_t>(x.lowInt), hx = static_cast<std::size_t>(x.highInt);
  std::size_t left = xindex + ly * rowBytes;
  std::size_t right = addRow(in, left, channels, lx, hx, x, 1.0f - y.lowFloat, totals);
  addRow(in, xindex + hy * rowBytes, channels, lx, hx, x, y.highFloat, totals);
  for (std::size_t m = ly + 1; m < hy; ++m) {
    left += rowBytes;
    right += rowBytes;
    for (int k = 0; k < channels; ++k, ++left, ++right)
      totals[k] += in(left) * (1.0f - x.lowFloat) + in(right) * x.highFloat;
  }
}

// A box one column wide over more than one row.
void addColumn(const Bytes& in, std::size_t rowBytes, int channels, const BoxEdge& y, const BoxEdge& x,
               std::size_t xindex, float* totals) {
  const std::size_t ly = static_cast<std::size_t>(y.lowInt), hy = static_cast<std::size_t>(y.highInt);
  const float xPercent = x.highFloat - x.lowFloat;
  std::size_t temp = xindex + ly * rowBytes;
  addPixel(in, temp, channels, (1.0f - y.lowFloat) * xPercent, totals);
  for (std::size_t m = ly + 1; m < hy; ++m) {
    temp += rowBytes;
    addPixel(in, temp, channels, xPercent, totals);
  }
  temp += rowBytes;
  addPixel(in, temp, channels, xPercent * y.highFloat, totals);
}

// The whole pixels inside the box, unweighted.
void addInside(const Bytes& in, std::size_t rowBytes, int channels, const BoxEdge& y, const BoxEdge& x,
               std::size_t xindex, float* totals) {
  const std::size_t group = static_cast<std::size_t>(channels);
  const std::size_t ly = static_cast<std::size_t>(y.lowInt), hy = static_cast<std::size_t>(y.highInt);
  const std::size_t lx = static_cast<std::size_t>(x.lowInt), hx = static_cast<std::size_t>(x.highInt);
  std::size_t temp0 = xindex + group + (ly + 1) * rowBytes;
  for (std::size_t m = ly + 1; m < hy; ++m) {
    std::size_t temp = temp0;
    for (std::size_t l = lx + 1; l < hx; ++l) {
      for (int k = 0; k < channels; ++k) totals[k] += in(temp + k);
      temp += group;
    }
    temp0 += rowBytes;
  }
}

// One output row: each box's weighted pixels summed in GLU's own order,
// then divided by the box's area.
void scaleRow(const Bytes& in, std::size_t rowBytes, int channels, const BoxEdge& y, const std::vector<BoxEdge>& xs,
              float area, unsigned char* out) {
  const std::size_t group = static_cast<std::size_t>(channels);
  const std::size_t ly = static_cast<std::size_t>(y.lowInt);
  for (const BoxEdge& x : xs) {
    float totals[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const std::size_t lx = static_cast<std::size_t>(x.lowInt), hx = static_cast<std::size_t>(x.highInt);
    const std::size_t xindex = lx * group;
    if (y.highInt > y.lowInt && x.highInt > x.lowInt)
      addBoxEdges(in, rowBytes, channels, y, x, xindex, totals);
    else if (y.highInt > y.lowInt)
      addColumn(in, rowBytes, channels, y, x, xindex, totals);
    else if (x.highInt > x.lowInt)
      addRow(in, xindex + ly * rowBytes, channels, lx, hx, x, y.highFloat - y.lowFloat, totals);
    else
      addPixel(in, xindex + ly * rowBytes, channels, (y.highFloat - y.lowFloat) * (x.highFloat - x.lowFloat), totals);
    addInside(in, rowBytes, channels, y, x, xindex, totals);
    // GLU's float-to-byte conversion truncates.
    for (int k = 0; k < channels; ++k) *out++ = static_cast<unsigned char>(static_cast<int>(totals[k] / area));
  }
}

}  // namespace

int gluNearestPower(int side) {
  if (side <= 0) return -1;
  unsigned value = static_cast<unsigned>(side);
  int power = 1;
  for (;;) {
    if (value == 1) return power;
    if (value == 3) return power * 4;
    value >>= 1;
    power *= 2;
  }
}

void halveLikeGlu(const unsigned char* in, int width, int height, int channels, unsigned char* out,
                  const std::atomic<bool>* cancel) {
  const std::size_t group = static_cast<std::size_t>(channels);
  const std::size_t rowBytes = static_cast<std::size_t>(width) * group;
  if (height == 1 || width == 1) {
    // One row or one column: pairs of neighbours, rounded down.
    const std::size_t step = height == 1 ? group : rowBytes;
    const int halves = (height == 1 ? width : height) / 2;
    for (int n = 0; n < halves; ++n) {
      const unsigned char* p = in + static_cast<std::size_t>(n) * 2 * step;
      for (std::size_t k = 0; k < group; ++k) *out++ = static_cast<unsigned char>((p[k] + p[k + step]) / 2);
    }
    return;
  }
  for (int i = 0; i < height / 2; ++i) {
    if (cancel && cancel->load(std::memory_order_relaxed)) return;
    const unsigned char* row = in + static_cast<std::size_t>(i) * 2 * rowBytes;
    for (int j = 0; j < width / 2; ++j) {
      const unsigned char* p = row + static_cast<std::size_t>(j) * 2 * group;
      for (std::size_t k = 0; k < group; ++k)
        *out++ = static_cast<unsigned char>((p[k] + p[k + group] + p[k + rowBytes] + p[k + rowBytes + group] + 2) / 4);
    }
  }
}

void scaleLikeGlu(const unsigned char* in, int width, int height, int channels, unsigned char* out, int outWidth,
                  int outHeight, unsigned threads, const std::atomic<bool>* cancel) {
  if (width < 1 || height < 1 || outWidth < 1 || outHeight < 1 || channels < 1 || channels > 4) return;
  if (width == outWidth * 2 && height == outHeight * 2) {
    halveLikeGlu(in, width, height, channels, out, cancel);
    return;
  }
  const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
  const Bytes bytes{in, rowBytes * static_cast<std::size_t>(height)};
  const float area = (static_cast<float>(width) / static_cast<float>(outWidth)) *
                     (static_cast<float>(height) / static_cast<float>(outHeight));
  const std::vector<BoxEdge> xs = boxEdges(width, outWidth, false);
  const std::vector<BoxEdge> ys = boxEdges(height, outHeight, true);
  const std::size_t outRowBytes = static_cast<std::size_t>(outWidth) * static_cast<std::size_t>(channels);
  parallelFor(ys.size(), threads, [&](std::size_t i) {
    if (cancel && cancel->load(std::memory_order_relaxed)) return;
    scaleRow(bytes, rowBytes, channels, ys[i], xs, area, out + i * outRowBytes);
  });
}

bool buildTextureLevels(const Image& image, int width, int height, std::vector<TextureLevel>& levels,
                        unsigned threads, const std::atomic<bool>* cancel) {
  levels.clear();
  const auto cancelled = [cancel] { return cancel && cancel->load(); };
  try {
    TextureLevel first;
    first.width = width;
    first.height = height;
    first.pixels.reset(new unsigned char[first.bytes(image.channels)]);
    scaleLikeGlu(image.pixels, image.width, image.height, image.channels, first.pixels.get(), width, height,
                 threads, cancel);
    levels.push_back(std::move(first));
    while (!cancelled() && (levels.back().width > 1 || levels.back().height > 1)) {
      const TextureLevel& last = levels.back();
      TextureLevel next;
      next.width = last.width > 1 ? last.width / 2 : 1;
      next.height = last.height > 1 ? last.height / 2 : 1;
      next.pixels.reset(new unsigned char[next.bytes(image.channels)]);
      halveLikeGlu(last.pixels.get(), last.width, last.height, image.channels, next.pixels.get(), cancel);
      levels.push_back(std::move(next));
    }
  } catch (const std::bad_alloc&) {
    levels.clear();
    return false;
  } catch (const std::system_error&) {
    levels.clear();
    return false;
  }
  if (cancelled()) levels.clear();
  return !levels.empty();
}
