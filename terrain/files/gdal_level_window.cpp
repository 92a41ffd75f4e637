/*
 * Turns a rectangle of level samples into pixel positions in the band, reads the heights there and
 * blanks those that are not valid. The positions are worked out once and used for both heights and
 * mask, so that the two arrays match index by index. Each GDAL read is given the cancel flag
 * through untilCancelled, and a failed or stopped read ends the whole call, with out then not to
 * be used.
 */
#include "terrain/files/gdal_level_window.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace {

bool readWindow(GDALRasterBandH band, int x, int y, int width, int height, void* buffer, GDALDataType type,
                const std::atomic<bool>* cancel) {
  GDALRasterIOExtraArg extra;
  INIT_RASTERIO_EXTRA_ARG(extra);
  extra.pfnProgress = untilCancelled;
  extra.pProgressData = const_cast<std::atomic<bool>*>(cancel);
  // Buffer and window have the same size, so GDAL does not resample; zero spacings mean tightly
  // packed rows.
  return GDALRasterIOEx(band, GF_Read, x, y, width, height, buffer, width, height, type, 0, 0, &extra) == CE_None;
}

// The pixels of samples [s0, s1) along a side of `size` pixels.
std::vector<int> pixelsOf(int s0, int s1, int step, int size) {
  std::vector<int> pixels(static_cast<std::size_t>(s1 - s0));
  // With step 4 and 10 pixels, samples 0 to 3 fall on pixels 0, 4, 8 and 9, the last held at the
  // edge. The product is taken in long long as it may exceed an int.
  for (int s = s0; s < s1; ++s) pixels[s - s0] = static_cast<int>(std::min<long long>(1LL * s * step, size - 1));
  return pixels;
}

// Reads the band's pixels at columns xs and rows ys (each increasing) into
// out, one sample each, as type. With step 1 the pixels are one window
// read at once; otherwise each row's span is read whole and sampled.
template <typename Sample>
bool readSamples(GDALRasterBandH band, int step, const std::vector<int>& xs, const std::vector<int>& ys,
                 GDALDataType type, std::vector<Sample>& out, const std::atomic<bool>* cancel) {
  // Both lists must have an entry, which readLevelWindow ensures by refusing empty ranges.
  const int x0 = xs.front(), span = xs.back() - x0 + 1;
  out.resize(xs.size() * ys.size());
  if (step == 1) {
    const int y0 = ys.front(), rows = ys.back() - y0 + 1;
    std::vector<Sample> window(static_cast<std::size_t>(span) * rows);
    if (!readWindow(band, x0, y0, span, rows, window.data(), type, cancel)) return false;
    // Copied by position, as samples past the edge repeat the last pixel and the window may be
    // smaller than out.
    for (std::size_t l = 0; l < ys.size(); ++l)
      for (std::size_t k = 0; k < xs.size(); ++k)
        out[l * xs.size() + k] = window[static_cast<std::size_t>(ys[l] - y0) * span + (xs[k] - x0)];
    return true;
  }
  // One row's buffer serves all rows, so memory grows with the span's width and not with the rows
  // skipped between samples.
  std::vector<Sample> row(static_cast<std::size_t>(span));
  for (std::size_t l = 0; l < ys.size(); ++l) {
    if (!readWindow(band, x0, ys[l], span, 1, row.data(), type, cancel)) return false;
    for (std::size_t k = 0; k < xs.size(); ++k) out[l * xs.size() + k] = row[xs[k] - x0];
  }
  return true;
}

}  // namespace

int CPL_STDCALL untilCancelled(double, const char*, void* data) {
  const auto* cancel = static_cast<const std::atomic<bool>*>(data);
  // Relaxed order is enough, as the flag is only polled and no other data is read on the strength
  // of it.
  return cancel && cancel->load(std::memory_order_relaxed) ? FALSE : TRUE;
}

bool readLevelWindow(const LevelBand& level, bool eightBit, int m0, int m1, int n0, int n1,
                     std::vector<float>& out, const std::atomic<bool>* cancel) {
  if (m1 <= m0 || n1 <= n0) return false;
  const std::vector<int> xs = pixelsOf(m0, m1, level.step, level.width);
  const std::vector<int> ys = pixelsOf(n0, n1, level.step, level.height);
  if (!readSamples(level.band, level.step, xs, ys, GDT_Float32, out, cancel)) return false;
  if (eightBit) return true;
  const int flags = GDALGetMaskFlags(level.band);
  std::vector<unsigned char> mask;
  // When GDAL says all points are valid, the second read is saved and mask stays empty, which the
  // loop below takes as nothing left out.
  if (!(flags & GMF_ALL_VALID)) {
    GDALRasterBandH maskBand = GDALGetMaskBand(level.band);
    if (!maskBand || !readSamples(maskBand, level.step, xs, ys, GDT_Byte, mask, cancel)) return false;
  }
  for (std::size_t k = 0; k < out.size(); ++k) {
    // Infinite heights become NaN as well, so that callers have a single kind of void to test for.
    if ((!mask.empty() && mask[k] == 0) || !std::isfinite(out[k])) out[k] = std::numeric_limits<float>::quiet_NaN();
  }
  return true;
}
