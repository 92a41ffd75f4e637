#pragma once

#include "terrain/grid/terrain_cell.h"
#include "terrain/render/terrain_renderer.h"

// Plain immediate mode: one glBegin/glEnd run of quads, every position
// recomputed from the height bytes each frame.
class ImmediateRenderer : public TerrainRenderer {
 public:
  void render(const TerrainGrid& grid) override;
};

// True when GL's shade model is smooth: each corner then takes its own
// normal (point_normal.h) rather than the cell's.
bool smoothShadeModel();

// Sends one cell's normals and corners inside glBegin(GL_QUADS).
void drawCellImmediate(const TerrainGrid& grid, const TerrainCell& cell, bool smooth);
