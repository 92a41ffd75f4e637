#pragma once

#include "terrain/grid/terrain_grid.h"

// Where an exported mesh puts grid point (i, j): x = i * xStep, y = j *
// yStep, z = level * zPerLevel + zBase, in the map's frame (x east, y north,
// z up). In metres when the grid knows its true scale and it is asked for,
// else in the units of the viewer's fixed scale; heights are never
// exaggerated by the vertical scale in force.
struct ExportScale {
  double xStep = 1.0;
  double yStep = -1.0;
  double zPerLevel = 1.0;
  double zBase = 0.0;
  bool metres = false;
};

ExportScale exportScaleFor(const TerrainGrid& grid, bool trueScale);

// The largest height error of a simplified mesh as the level of detail's
// build measures it (the z of the grid's own scale, TerrainGrid::vertex),
// from a bound in metres where the grid knows them, else in the export's
// units. Infinite where the heights do not vary; NaN where the grid's own
// scale gives its levels no height.
double gridHeightError(const TerrainGrid& grid, const ExportScale& scale, double bound);
