#pragma once

#include "terrain/tiles/tile_heights.h"

// The vertical error, in levels, a tile is taken to show against the
// finest grid: how far its samples stand from the surface its next coarser
// level draws through every other one of them (bilinear across each pair
// of its cells). That is exactly the coarser level's error over this tile;
// detail shrinks with scale on real terrain, so as this tile's own error it
// errs on the side of refining. 0 at level 0, which is the grid itself.
float tileError(const TileHeights& tile);
