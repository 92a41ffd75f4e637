/*
 * Fills in a tile from a coarser one above it in the pyramid, one or more levels up. resampleTile
 * checks that the two fit, then between places each grid point among the coarser samples, once
 * along i for the whole tile and once a row along j, and the four samples around it are blended.
 */
#include "terrain/tiles/tile_resample.h"

#include <algorithm>
#include <vector>

namespace {

// Where grid point g falls between a coarser tile's samples along one side:
// the sample before it and the share of the way to the next.
struct Between {
  int sample;
  float share;
};

// The clamp puts a point on the last sample into the last cell, with share 1. On a grid 1000 wide
// at stride 8 the last samples stand at 992 and 999, so g = 996 gives sample 124 and share 4/7.
template <typename GridOf>
Between between(int g, int samples, int stride, GridOf gridOf) {
  if (samples < 2) return {0, 0.0f};
  const int sample = std::clamp((g - gridOf(0)) / stride, 0, samples - 2);
  const int g0 = gridOf(sample), g1 = gridOf(sample + 1);
  return {sample, g1 > g0 ? static_cast<float>(g - g0) / static_cast<float>(g1 - g0) : 0.0f};
}

}  // namespace

bool resampleTile(const TilePyramid& pyramid, const TileHeights& coarser, const TileKey& key, TileHeights& out) {
  if (!pyramid.contains(key) || !pyramid.contains(coarser.key) || coarser.key.level <= key.level) return false;
  const int shift = coarser.key.level - key.level;
  // Shifting by the level difference gives the ancestor: two levels up, x = 7 lies under x = 1.
  if ((key.x >> shift) != coarser.key.x || (key.y >> shift) != coarser.key.y) return false;
  if (coarser.samplesI != pyramid.samplesI(coarser.key) || coarser.samplesJ != pyramid.samplesJ(coarser.key) ||
      coarser.levels.size() != static_cast<std::size_t>(coarser.samplesI) * coarser.samplesJ)
    return false;
  const int stride = TilePyramid::stride(coarser.key.level);
  // The checks come before the first write, so out is untouched on false. It must not be the same
  // object as coarser, which is still read below.
  out.key = key;
  out.samplesI = pyramid.samplesI(key);
  out.samplesJ = pyramid.samplesJ(key);
  out.approximate = true;
  out.levels.resize(static_cast<std::size_t>(out.samplesI) * out.samplesJ);
  std::vector<Between> alongI(static_cast<std::size_t>(out.samplesI));
  for (int k = 0; k < out.samplesI; ++k)
    alongI[k] = between(pyramid.gridI(key, k), coarser.samplesI, stride,
                        [&](int m) { return pyramid.gridI(coarser.key, m); });
  const int lastI = coarser.samplesI - 1, lastJ = coarser.samplesJ - 1;
  for (int l = 0; l < out.samplesJ; ++l) {
    const Between b = between(pyramid.gridJ(key, l), coarser.samplesJ, stride,
                              [&](int m) { return pyramid.gridJ(coarser.key, m); });
    // On a side with a single sample, the next one is that sample again.
    const int m1 = std::min(b.sample + 1, lastJ);
    for (int k = 0; k < out.samplesI; ++k) {
      const Between a = alongI[k];
      const int n1 = std::min(a.sample + 1, lastI);
      const float top = coarser.level(a.sample, b.sample) * (1.0f - a.share) + coarser.level(n1, b.sample) * a.share;
      const float bottom = coarser.level(a.sample, m1) * (1.0f - a.share) + coarser.level(n1, m1) * a.share;
      out.levels[static_cast<std::size_t>(k) + static_cast<std::size_t>(l) * out.samplesI] =
          top * (1.0f - b.share) + bottom * b.share;
    }
  }
  const auto [low, high] = std::minmax_element(out.levels.begin(), out.levels.end());
  out.lowest = out.levels.empty() ? 0.0f : *low;
  out.highest = out.levels.empty() ? 0.0f : *high;
  return true;
}
