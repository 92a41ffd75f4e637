/*
 * Serves tiles by copying samples from a grid in memory, through the pyramid's mapping from tile
 * samples to grid points.
 */
#include "terrain/tiles/grid_height_source.h"

#include <algorithm>

GridHeightSource::GridHeightSource(const TerrainGrid& grid) : grid_(grid), pyramid_(grid.width(), grid.height()) {}

bool GridHeightSource::read(const TileKey& key, TileHeights& out, std::string& error,
                            const std::atomic<bool>* cancel) {
  if (!pyramid_.contains(key)) {
    error = "no such tile";
    return false;
  }
  out.key = key;
  out.samplesI = pyramid_.samplesI(key);
  out.samplesJ = pyramid_.samplesJ(key);
  out.approximate = false;
  out.levels.resize(static_cast<std::size_t>(out.samplesI) * out.samplesJ);
  for (int l = 0; l < out.samplesJ; ++l) {
    // Checked once a row; a stop leaves out sized but only partly filled, so its samples are not
    // to be used.
    if (cancel && cancel->load(std::memory_order_relaxed)) {
      error = "cancelled";
      return false;
    }
    const int j = pyramid_.gridJ(key, l);
    for (int k = 0; k < out.samplesI; ++k)
      out.levels[static_cast<std::size_t>(k) + static_cast<std::size_t>(l) * out.samplesI] =
          static_cast<float>(grid_.level(pyramid_.gridI(key, k), j));
  }
  // Taken over the floats just stored, so the bounds match the tile's own samples exactly.
  const auto [low, high] = std::minmax_element(out.levels.begin(), out.levels.end());
  out.lowest = *low;
  out.highest = *high;
  return true;
}
