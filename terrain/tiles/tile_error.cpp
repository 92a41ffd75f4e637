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
      for (int l = s.l0; l <= s.l1; ++l)
        for (int k = s.k0; k <= s.k1; ++k) {
          const float v = tile.level(k, l);
          low = std::min(low, v);
          high = std::max(high, v);
          if (tile.key.level > 0) error = std::max(error, departure(tile, k, l));
        }
      state.blockLowest[b] = low;
      state.blockHighest[b] = high;
      state.blockError[b] = error;
    }
  return state;
}
