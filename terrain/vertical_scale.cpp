/*
 * Sets a grid's exaggeration from a constant, so repeated calls replace one another rather than
 * compound.
 */
#include "terrain/vertical_scale.h"

#include "terrain/grid_scale.h"

void setVerticalScale(TerrainGrid& grid, double factor) {
  grid.exaggeration = kLevelExaggeration * factor;
  grid.markChanged();
}
