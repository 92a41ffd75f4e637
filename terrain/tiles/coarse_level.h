#pragma once

#include <atomic>
#include <string>

#include "terrain/grid/georeference.h"
#include "terrain/grid/grid_heights.h"
#include "terrain/tiles/height_source.h"

// The grid a tiled model's viewer holds in memory: one coarse level of the
// pyramid, read whole through the height source. Its points span the full
// grid evenly (HeightField::setFullSize): a level's samples are every
// stride-th point and the last, so where the last cell is shorter the
// level's cells are stretched a little to keep the full grid's extent,
// corners and georeference. The rest of the detail comes as tiles.

// Points a side of the coarse level at most: the finest level within it is
// read (1 M points: well under a second from a file's overviews).
constexpr int kCoarseSide = 1025;

// The finest level of the pyramid with at most maxSide points a side.
int coarseLevelFor(const TilePyramid& pyramid, int maxSide = kCoarseSide);

// A grid's georeference for a coarse level of it whose cells are strideI
// and strideJ of the grid's: pixel centres stay on the same map places.
Georeference coarseGeoreference(const Georeference& full, double strideI, double strideJ);

// Reads every tile of the level and puts them together, with the source's
// metres and its georeference for the level. Empty, with a one-line
// message, when a tile cannot be read or cancel is set.
GridHeights readCoarseLevel(HeightSource& source, int level, std::string& error,
                            const std::atomic<bool>* cancel = nullptr);
