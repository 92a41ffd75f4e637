#pragma once

#include <string>

#include "terrain/grid/terrain_grid.h"

// The choices of the Terrain > Vertical scale menu: factors on the heights
// of the scale in force, the fixed one or the true one.
struct VerticalScaleChoice {
  const char* label;
  double factor;
};

constexpr VerticalScaleChoice kVerticalScales[] = {
    {"0.5\u00d7", 0.5}, {"1\u00d7", 1.0}, {"2\u00d7", 2.0}, {"4\u00d7", 4.0}};
constexpr int kVerticalScaleCount = sizeof kVerticalScales / sizeof kVerticalScales[0];

// True where the grid knows its true scale: an elevation model whose file
// gives the ground size of its cells and the metres of its heights.
bool hasTrueScale(const TerrainGrid& grid);

// Gives the grid its scale and a new revision. With trueScale, where the
// grid knows it: one spacing is a column's metres, rows lie their own metres
// apart (the frame stretches them) and heights stand in the same metres,
// times factor above the lowest. Otherwise the fixed scale of grid_scale.h
// with the heights' exaggeration times factor (so 1 gives back exactly the
// specified heights). Either way the frame follows the way the file's rows
// and columns run. Expects heights.
void setGridScale(TerrainGrid& grid, bool trueScale, double factor);

// Metres in one unit across the grid where the file gives its cells' size
// (1 at true scale), else 0.
double metresPerUnit(const TerrainGrid& grid);

// "True scale", and where the grid knows it, the ground size of its cells
// (the full grid's, for a coarse level):
// "True scale (63.9 × 92.6 m)".
std::string trueScaleLabel(const TerrainGrid& grid);
