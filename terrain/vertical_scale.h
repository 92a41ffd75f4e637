#pragma once

#include "terrain/terrain_grid.h"

// The choices of the Terrain > Vertical scale menu: factors on the grid's
// fixed exaggeration.
struct VerticalScaleChoice {
  const char* label;
  double factor;
};

constexpr VerticalScaleChoice kVerticalScales[] = {
    {"0.5\u00d7", 0.5}, {"1\u00d7", 1.0}, {"2\u00d7", 2.0}, {"4\u00d7", 4.0}};
constexpr int kVerticalScaleCount = sizeof kVerticalScales / sizeof kVerticalScales[0];

// Sets the grid's exaggeration to factor times the fixed one of setGridScale
// (so 1 gives back exactly the specified heights) and gives the grid a new
// revision. Expects a scaled grid.
void setVerticalScale(TerrainGrid& grid, double factor);
