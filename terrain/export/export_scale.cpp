/*
 * Derives the signed steps that place grid points in the map's frame, and converts a height bound
 * from metres or export units to the grid's own exaggerated heights.
 */
#include "terrain/export/export_scale.h"

#include <cmath>
#include <limits>

#include "terrain/grid/grid_scale.h"
#include "terrain/grid/vertical_scale.h"

ExportScale exportScaleFor(const TerrainGrid& grid, bool trueScale) {
  const Georeference* place = grid.heights().georeference();
  const bool rowsRunSouth = !place || place->rowsRunSouth, columnsRunEast = !place || place->columnsRunEast;
  ExportScale scale;
  double across = gridSpacingFor(grid.width()), down = across;
  if (trueScale && hasTrueScale(grid)) {
    across = place->columnMetres;
    down = place->rowMetres;
    scale.zBase = grid.metresAt(0.0);
    scale.zPerLevel = grid.metresAt(1.0) - grid.metresAt(0.0);
    scale.metres = true;
  } else {
    scale.zBase = kLevelOffset;
    scale.zPerLevel = kUnitsPerLevel;
  }
  scale.xStep = columnsRunEast ? across : -across;
  // The y axis points north, so rows running south need a negative step: with a spacing of 10, row
  // 3 lies at y = -30.
  scale.yStep = rowsRunSouth ? -down : down;
  return scale;
}

double gridHeightError(const TerrainGrid& grid, const ExportScale& scale, double bound) {
  const double gridPerLevel = grid.exaggeration() * grid.heightScale();
  // Written as a negation so that NaN fails the test too.
  if (!(gridPerLevel > 0.0) || !std::isfinite(gridPerLevel)) return std::numeric_limits<double>::quiet_NaN();
  const double boundPerLevel = grid.hasMetres() ? grid.metresAt(1.0) - grid.metresAt(0.0) : scale.zPerLevel;
  if (!(boundPerLevel > 0.0)) return std::numeric_limits<double>::infinity();
  // A bound of 2 m at 0.5 m per level is 4 levels; at 0.1 grid units per level that gives 0.4.
  return bound / boundPerLevel * gridPerLevel;
}
