#pragma once

#include "terrain/files/gdal_raster.h"
#include "terrain/grid/grid_heights.h"

// Height files that open tiled (terrain/tiles/tiling_choice.h): the grid
// held is a coarse level of the file's pyramid, read through its GDAL
// height source, which gives the full grid's tiles (GridHeights::tiles).

// Whether the named file, of that shape, opens tiled: the machine's usable
// memory and the environment's threshold looked at now.
bool opensTiled(const char* name, const RasterShape& shape);

// The coarse level of the named file with its tiles' source; empty when the
// file cannot be read (the reason on the standard error stream) or the
// read was cancelled. A file of more than kTileAbovePoints without
// overviews is said to be slow, with how to add them.
GridHeights readTiledHeights(const char* name);
