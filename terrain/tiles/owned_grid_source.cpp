/*
 * Fills the held grid before the tile source is built on it, because that source sizes its pyramid
 * from the grid at construction.
 */
#include "terrain/tiles/owned_grid_source.h"

#include <utility>

namespace {

TerrainGrid& filled(TerrainGrid& grid, GridHeights heights) {
  grid.replace(std::move(heights), nullptr);
  return grid;
}

}  // namespace

OwnedGridSource::OwnedGridSource(GridHeights heights) : tiles_(filled(grid_, std::move(heights))) {}
