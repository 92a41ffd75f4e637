#include "terrain/tiles/tile_error.h"

#include <algorithm>
#include <cmath>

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

// The slopes, in levels per grid point along i and j, of the flat facet of
// the cell from sample (k0, l0) to (k1, l1) as the exact picture lights it:
// the triangle of its first three corners (terrain_cell.h).
struct Slope {
  double i, j;
};

Slope facet(const TilePyramid& pyramid, const TileHeights& tile, int k0, int k1, int l0, int l1) {
  const double di = pyramid.gridI(tile.key, k1) - pyramid.gridI(tile.key, k0);
  const double dj = pyramid.gridJ(tile.key, l1) - pyramid.gridJ(tile.key, l0);
  if (!(di > 0.0) || !(dj > 0.0)) return {0.0, 0.0};
  return {(tile.level(k1, l0) - tile.level(k0, l0)) / di, (tile.level(k1, l1) - tile.level(k1, l0)) / dj};
}

// How far the facet of cell (k, l) tilts from that of the coarser level's
// cell over it: the length of the difference of their slopes, which bounds
// how far their unit normals part.
double tilt(const TilePyramid& pyramid, const TileHeights& tile, int k, int l) {
  const Between bi = between(k, tile.samplesI), bj = between(l, tile.samplesJ);
  const Slope fine = facet(pyramid, tile, k, k + 1, l, l + 1);
  const Slope coarse = bi.high > bi.low && bj.high > bj.low ? facet(pyramid, tile, bi.low, bi.high, bj.low, bj.high)
                                                             : fine;
  return std::hypot(fine.i - coarse.i, fine.j - coarse.j);
}

}  // namespace

TileState measureTile(const TilePyramid& pyramid, const TileHeights& tile) {
  TileState state;
  state.lowest = tile.lowest;
  state.highest = tile.highest;
  if (tile.samplesI < 2 || tile.samplesJ < 2) return state;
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
          if (k < s.k1 && l < s.l1) tilted = std::max(tilted, tilt(pyramid, tile, k, l));
        }
      state.blockLowest[b] = low;
      state.blockHighest[b] = high;
      state.blockError[b] = error;
      state.blockTilt[b] = static_cast<float>(tilted);
    }
  return state;
}
