/*
 * Chooses between true metres and the fixed scale, and reports the outcome as a number and a
 * label. hasTrueScale guards each use of the cell sizes. setGridScale derives the scale from the
 * current heights, so it must run again after TerrainGrid::replace, which keeps the old scale.
 */
#include "terrain/grid/vertical_scale.h"

#include <cmath>
#include <cstdio>

#include "terrain/grid/grid_scale.h"

namespace {

const Georeference* georeferenceOf(const TerrainGrid& grid) { return grid.heights().georeference(); }

bool positive(double v) { return v > 0.0 && std::isfinite(v); }

}  // namespace

bool hasTrueScale(const TerrainGrid& grid) {
  const Georeference* place = georeferenceOf(grid);
  return place && grid.hasMetres() && positive(place->columnMetres) && positive(place->rowMetres);
}

void setGridScale(TerrainGrid& grid, bool trueScale, double factor) {
  const Georeference* place = georeferenceOf(grid);
  const bool rowsRunSouth = !place || place->rowsRunSouth, columnsRunEast = !place || place->columnsRunEast;
  GridScale scale;
  if (trueScale && hasTrueScale(grid)) {
    scale.spacing = place->columnMetres;
    scale.frame = mapFrame(rowsRunSouth, columnsRunEast, place->rowMetres / place->columnMetres);
    scale.heightOffset = grid.metresAt(0.0);
    // Metres are linear in the level, so this difference is the metres per level: heights from 200
    // to 2750 m give 2550 / 255 = 10.
    scale.heightScale = grid.metresAt(1.0) - grid.metresAt(0.0);
    scale.exaggeration = factor;
  } else {
    // A coarse level spans the full grid's world: its cells are its
    // strides of the full grid's.
    scale.spacing = gridSpacingFor(grid.fullWidth()) * grid.strideI();
    // Unequal strides become stretched cells: 4 along i and 5 along j set rows 1.25 times as far
    // apart.
    scale.frame = mapFrame(rowsRunSouth, columnsRunEast, grid.strideJ() / grid.strideI());
    scale.heightScale = kLevelUnits;
    scale.heightOffset = kLevelOffset;
    // The factor leaves the offset alone, so level 0 stays at the same height for every factor.
    scale.exaggeration = kLevelExaggeration * factor;
  }
  grid.setScale(scale);
}

double metresPerUnit(const TerrainGrid& grid) {
  if (!hasTrueScale(grid) || !(grid.spacing() > 0.0)) return 0.0;
  // Columns of 30 m drawn 60 units apart give 0.5.
  return georeferenceOf(grid)->columnMetres / grid.spacing();
}

std::string trueScaleLabel(const TerrainGrid& grid) {
  if (!hasTrueScale(grid)) return "True scale";
  const Georeference& place = *georeferenceOf(grid);
  char text[96];
  // The full grid's cells, for a coarse level too.
  std::snprintf(text, sizeof text, "True scale (%.1f \u00d7 %.1f m)", place.columnMetres / grid.strideI(),
                place.rowMetres / grid.strideJ());
  return text;
}
