#include "terrain/vertical_scale.h"

#include "terrain/terrain_camera.h"

void setVerticalScale(TerrainGrid& grid, double factor) {
  grid.exaggeration = kGridExaggeration * factor;
  grid.markChanged();
}
