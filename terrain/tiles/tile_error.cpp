#include "terrain/tiles/tile_error.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The coarser level's samples along one side: the even ones and the last.
// Where sample k falls between two of them, and its weight towards the
// second.
struct Between {
  int low, high;
  float weight;
};

Between between(int k, int samples) {
  const int last = samples - 1;
  const int low = k & ~1;
  if (low == last) return {low, low, 0.0f};
  const int high = std::min(low + 2, last);
  return {low, high, static_cast<float>(k - low) / static_cast<float>(high - low)};
}

// How far sample (k, l) stands from the coarser level's surface.
float departure(const TileHeights& tile, int k, int l) {
  const Between bi = between(k, tile.samplesI), bj = between(l, tile.samplesJ);
  const float low = tile.level(bi.low, bj.low) * (1.0f - bi.weight) + tile.level(bi.high, bj.low) * bi.weight;
  const float high = tile.level(bi.low, bj.high) * (1.0f - bi.weight) + tile.level(bi.high, bj.high) * bi.weight;
  return std::abs(tile.level(k, l) - (low * (1.0f - bj.weight) + high * bj.weight));
}

// How far the flat facets of a tile's cells, as the exact picture lights
// them (the triangle of a cell's first three corners, terrain_cell.h),
// tilt from those of the coarser level's cells over them: the squared
// length of the difference of their slopes in levels per grid point, which
// bounds how far their unit normals part.
class Tilts {
 public:
  Tilts(const TilePyramid& pyramid, const TileHeights& tile)
      : tile_(tile),
        i_(tile.samplesI, [&](int k) { return pyramid.gridI(tile.key, k); }),
        j_(tile.samplesJ, [&](int l) { return pyramid.gridJ(tile.key, l); }) {}
  // Of cell (k, l), from sample (k, l) to (k + 1, l + 1).
  double squared(int k, int l) const {
    const int k0 = i_.low[k], k1 = i_.high[k], l0 = j_.low[l], l1 = j_.high[l];
    if (k1 == k0 || l1 == l0) return 0.0;
    const double fi = (tile_.level(k + 1, l) - tile_.level(k, l)) * i_.fine[k];
    const double fj = (tile_.level(k + 1, l + 1) - tile_.level(k + 1, l)) * j_.fine[l];
    const double ci = (tile_.level(k1, l0) - tile_.level(k0, l0)) * i_.coarse[k];
    const double cj = (tile_.level(k1, l1) - tile_.level(k1, l0)) * j_.coarse[l];
    return (fi - ci) * (fi - ci) + (fj - cj) * (fj - cj);
  }

 private:
  // Along one side, for each sample: the coarser cell's samples it lies
  // between, and 1 over the grid points from it to the next sample and
  // across that coarser cell.
  struct Side {
    std::vector<int> low, high;
    std::vector<double> fine, coarse;
    template <typename Point>
    Side(int n, Point point) : low(n), high(n), fine(n, 0.0), coarse(n, 0.0) {
      for (int k = 0; k < n; ++k) {
        const Between b = between(k, n);
        low[k] = b.low;
        high[k] = b.high;
        if (k + 1 < n) fine[k] = 1.0 / std::max(point(k + 1) - point(k), 1);
        if (b.high > b.low) coarse[k] = 1.0 / std::max(point(b.high) - point(b.low), 1);
      }
    }
  };

  const TileHeights& tile_;
  const Side i_, j_;
};

}  // namespace

TileState measureTile(const TilePyramid& pyramid, const TileHeights& tile) {
  TileState state;
  state.lowest = tile.lowest;
  state.highest = tile.highest;
  if (tile.samplesI < 2 || tile.samplesJ < 2) return state;
  const Tilts tilts(pyramid, tile);
  for (int by = 0; by < kTileBlocks; ++by)
    for (int bx = 0; bx < kTileBlocks; ++bx) {
      const BlockKey block{tile.key.level, tile.key.x * kTileBlocks + bx, tile.key.y * kTileBlocks + by};
      if (!blockExists(pyramid, block)) continue;
      const BlockSamples s = blockSamples(pyramid, block);
      const int b = blockIndex(block);
      float low = tile.level(s.k0, s.l0), high = low, error = 0.0f;
      double tilted = 0.0;
      for (int l = s.l0; l <= s.l1; ++l)
        for (int k = s.k0; k <= s.k1; ++k) {
          const float v = tile.level(k, l);
          low = std::min(low, v);
          high = std::max(high, v);
          if (tile.key.level == 0) continue;
          error = std::max(error, departure(tile, k, l));
          if (k < s.k1 && l < s.l1) tilted = std::max(tilted, tilts.squared(k, l));
        }
      state.blockLowest[b] = low;
      state.blockHighest[b] = high;
      state.blockError[b] = error;
      state.blockTilt[b] = static_cast<float>(std::sqrt(tilted));
    }
  return state;
}
