#pragma once

#include "terrain/tiles/tile_heights.h"
#include "terrain/tiles/tile_pyramid.h"

// The samples of tile `key` made from a coarser tile that holds it, each
// interpolated bilinearly between the coarser tile's samples around its
// grid point; marked approximate. False when `coarser` does not hold it.
// Pure.
bool resampleTile(const TilePyramid& pyramid, const TileHeights& coarser, const TileKey& key, TileHeights& out);
