#pragma once

#include "terrain/files/gdal_raster.h"
#include "terrain/grid/grid_heights.h"

// Height files that open tiled (terrain/tiles/tiling_choice.h): the grid
// held is a coarse level of the file's pyramid, the full grid's tiles come
// from its source (GridHeights::tiles).

// Whether the named file, of that shape, opens tiled: the machine's usable
// memory and the environment's threshold looked at now.
bool opensTiled(const char* name, const RasterShape& shape);

// The coarse level of the named file with its tiles' source; empty when the
// file cannot be read (its reasons on the standard error stream) or the
// read was cancelled. readWhole reads the file whole, as readHeights does,
// for a source that holds the full grid.
GridHeights readTiledHeights(const char* name, GridHeights (*readWhole)(const char*));
