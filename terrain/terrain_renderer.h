#pragma once

#include "terrain/terrain_grid.h"

// Sends the whole grid to GL as lit quads. draw has already set the
// matrices, texturing and polygon mode; every renderer must give the same
// pixels, so each sends the cells of forEachCell with their normal and
// corners in order.
class TerrainRenderer {
 public:
  virtual ~TerrainRenderer() = default;
  virtual void render(const TerrainGrid& grid) = 0;
};
