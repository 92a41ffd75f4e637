#pragma once

#include <cstddef>
#include <vector>

#include "terrain/tiles/tile_key.h"

// The samples of one tile, as levels on the same scale as the whole grid's
// (so tiles of any level meet at the same heights): rows of i, samplesI x
// samplesJ of them, in the pyramid's order (TilePyramid::gridI, gridJ).
// Voids are filled before a tile is made, with the same result at a tile's
// edge as its neighbour's.
struct TileHeights {
  TileKey key;
  int samplesI = 0;
  int samplesJ = 0;
  std::vector<float> levels;
  float lowest = 0.0f;  // of levels
  float highest = 0.0f;
  // True when the source could not give this level's samples and they were
  // made from a coarser one (a failed or slow read): drawn, but the read is
  // tried again later.
  bool approximate = false;

  float level(int k, int l) const { return levels[static_cast<std::size_t>(k) + static_cast<std::size_t>(l) * samplesI]; }
  std::size_t bytes() const { return sizeof(TileHeights) + levels.capacity() * sizeof(float); }
};
