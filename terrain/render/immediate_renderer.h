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

// How cells go to GL in immediate mode for the current shade model and
// polygon mode. Flat: quads, one normal a cell. Smooth: a normal a corner;
// filled, as the two triangles GL itself makes of a smooth quad from
// buffer objects (in immediate mode it splits quads the other way), so
// that both give the same pixels; as lines, quads, for their four edges.
struct CellSending {
  bool smooth = false;
  bool triangles = false;
};
CellSending currentCellSending();
// glBegin for the cells' primitive.
void beginCells(const CellSending& sending);
// Sends one cell's normals and corners between beginCells and glEnd.
void drawCellImmediate(const TerrainGrid& grid, const TerrainCell& cell, const CellSending& sending);
