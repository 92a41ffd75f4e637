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
  int low = k & ~1;
  if (low == last) return {low, low, 0.0f};
  int high = std::min(low + 2, last);
  return {low, high, static_cast<float>(k - low) / static_cast<float>(high - low)};
}

}  // namespace

float tileError(const TileHeights& tile) {
  if (tile.key.level == 0 || tile.samplesI < 2 || tile.samplesJ < 2) return 0.0f;
  float error = 0.0f;
  for (int l = 0; l < tile.samplesJ; ++l) {
    const Between bj = between(l, tile.samplesJ);
    for (int k = 0; k < tile.samplesI; ++k) {
      const Between bi = between(k, tile.samplesI);
      const float low = tile.level(bi.low, bj.low) * (1.0f - bi.weight) + tile.level(bi.high, bj.low) * bi.weight;
      const float high = tile.level(bi.low, bj.high) * (1.0f - bi.weight) + tile.level(bi.high, bj.high) * bi.weight;
      error = std::max(error, std::abs(tile.level(k, l) - (low * (1.0f - bj.weight) + high * bj.weight)));
    }
  }
  return error;
}
