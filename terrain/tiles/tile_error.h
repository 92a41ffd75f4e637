#pragma once

#include "terrain/tiles/tile_heights.h"
#include "terrain/tiles/tile_pyramid.h"
#include "terrain/tiles/tile_select.h"

// What the choice of tiles needs of a tile in memory (TileState, its
// presence left to the caller): its lowest and highest level, and those of
// each block with the vertical error, in levels, the block is taken to
// show against the finest grid: how far its samples stand from the surface
// the next coarser level draws through every other one of them (bilinear
// across each pair of cells). That is exactly the coarser level's error
// over the block; detail shrinks with scale on real terrain, so as the
// block's own error it errs on the side of refining. Likewise its tilt: the
// most any of its cells' flat facets tilts from the coarser level's facet
// over it (the difference of their slopes, in levels per grid point), which
// the shading shows however little the heights move. Both 0 at level 0,
// which is the grid itself.
TileState measureTile(const TilePyramid& pyramid, const TileHeights& tile);
