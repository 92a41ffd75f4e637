/*
 * Sends a grid's cells to GL vertex by vertex, straight from the grid at each render. The shade
 * model and polygon mode are read into a CellSending, which settles both the primitive beginCells
 * opens and the vertices drawCellImmediate sends. Both must therefore get the same value, with the
 * cells sent between beginCells and glEnd.
 */
#include "terrain/render/immediate_renderer.h"

#include <FL/gl.h>

#include "terrain/grid/point_normal.h"
#include "terrain/grid/terrain_cell.h"

bool smoothShadeModel() {
  GLint model = GL_FLAT;
  glGetIntegerv(GL_SHADE_MODEL, &model);
  return model == GL_SMOOTH;
}

CellSending currentCellSending() {
  CellSending sending;
  sending.smooth = smoothShadeModel();
  GLint mode[2] = {GL_FILL, GL_FILL};
  glGetIntegerv(GL_POLYGON_MODE, mode);
  // Outlined triangles would show the diagonal of each cell, so line and point modes keep quads.
  sending.triangles = sending.smooth && mode[0] == GL_FILL;
  return sending;
}

void beginCells(const CellSending& sending) { glBegin(sending.triangles ? GL_TRIANGLES : GL_QUADS); }

void drawCellImmediate(const TerrainGrid& grid, const TerrainCell& cell, const CellSending& sending) {
  if (!sending.smooth) {
    glNormal3dv(cell.normal.data());
    for (const GridIndex& corner : cell.corners) grid.drawVertex(corner.i, corner.j);
    return;
  }
  const auto send = [&grid](const GridIndex& corner) {
    glNormal3dv(pointNormal(grid, corner.i, corner.j).data());
    grid.drawVertex(corner.i, corner.j);
  };
  if (!sending.triangles) {
    for (const GridIndex& corner : cell.corners) send(corner);
    return;
  }
  // The two triangles GL makes of a smooth quad drawn from buffers, split
  // along its second and fourth corners.
  for (int k : {0, 1, 3, 1, 2, 3}) send(cell.corners[k]);
}

void ImmediateRenderer::render(const TerrainGrid& grid) {
  // Read before glBegin, as GL allows no glGet calls between glBegin and glEnd.
  const CellSending sending = currentCellSending();
  beginCells(sending);
  forEachCell(grid, [&grid, &sending](const TerrainCell& cell) { drawCellImmediate(grid, cell, sending); });
  glEnd();
}
