#include "terrain/files/tiled_heights.h"

#include <iostream>
#include <memory>
#include <string>
#include <utility>

#include "imageio/read_control.h"
#include "terrain/tiles/coarse_level.h"
#include "terrain/tiles/owned_grid_source.h"
#include "terrain/tiles/tiling_choice.h"
#include "terrain/work/memory_budget.h"

bool opensTiled(const char* name, const RasterShape& shape) {
  if (!name || shape.samples == RasterSamples::unreadable) return false;
  TilingFacts facts;
  facts.points = static_cast<long long>(shape.width) * shape.height;
  facts.remote = isRemoteName(name);
  facts.usableBytes = usableMemoryBytes();
  facts.tileAbovePoints = tileAbovePointsFromEnvironment();
  return opensTiled(facts);
}

GridHeights readTiledHeights(const char* name, GridHeights (*readWhole)(const char*)) {
  GridHeights whole = readWhole(name);
  if (whole.empty()) return whole;
  auto source = std::make_shared<OwnedGridSource>(std::move(whole));
  std::string error;
  GridHeights coarse = readCoarseLevel(*source, coarseLevelFor(source->pyramid()), error, readCancelFlag());
  if (coarse.empty()) {
    if (!readCancelled()) std::cerr << "terrain: the coarse level of " << name << " could not be read: " << error << std::endl;
    return coarse;
  }
  coarse.setTiles(std::move(source));
  return coarse;
}
