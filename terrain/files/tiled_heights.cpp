/*
 * Decides whether a raster opens tiled, and opens it so. The grid handed back holds one coarse
 * level for immediate use and owns a share of the source that reads finer tiles later. Errors go
 * to the error stream unless the read was cancelled.
 */
#include "terrain/files/tiled_heights.h"

#include <iostream>
#include <memory>
#include <string>
#include <utility>

#include "imageio/read_control.h"
#include "terrain/files/gdal_tile_source.h"
#include "terrain/tiles/coarse_level.h"
#include "terrain/tiles/tiling_choice.h"
#include "terrain/work/memory_budget.h"

bool opensTiled(const char* name, const RasterShape& shape) {
  if (!name || shape.samples == RasterSamples::unreadable) return false;
  TilingFacts facts;
  // Widened before multiplying: 65536 x 65536 points is 2^32, too many for a 32-bit int.
  facts.points = static_cast<long long>(shape.width) * shape.height;
  facts.remote = isRemoteName(name);
  facts.usableBytes = usableMemoryBytes();
  facts.tileAbovePoints = tileAbovePointsFromEnvironment();
  return opensTiled(facts);
}

GridHeights readTiledHeights(const char* name) {
  std::string error;
  std::shared_ptr<GdalHeightSource> source = GdalHeightSource::open(name, error);
  if (!source) {
    if (!readCancelled()) std::cerr << "GDAL: " << error << std::endl;
    return GridHeights();
  }
  const TilePyramid& pyramid = source->pyramid();
  if (!source->hasOverviews() && static_cast<long long>(pyramid.width()) * pyramid.height() > kTileAbovePoints)
    std::cerr << "terrain: " << noOverviewsMessage(name) << std::endl;
  GridHeights coarse = readCoarseLevel(*source, coarseLevelFor(pyramid), error, readCancelFlag());
  if (coarse.empty()) {
    if (!readCancelled()) std::cerr << "GDAL: " << error << std::endl;
    return coarse;
  }
  // Moved last, since the coarse read and the pyramid reference both need the source until here.
  coarse.setTiles(std::move(source));
  return coarse;
}
