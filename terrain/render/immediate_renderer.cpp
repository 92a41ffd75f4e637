#include "terrain/render/immediate_renderer.h"

#include <FL/gl.h>

#include "terrain/grid/point_normal.h"
#include "terrain/grid/terrain_cell.h"

bool smoothShadeModel() {
  GLint model = GL_FLAT;
  glGetIntegerv(GL_SHADE_MODEL, &model);
  return model == GL_SMOOTH;
}

void drawCellImmediate(const TerrainGrid& grid, const TerrainCell& cell, bool smooth) {
  if (!smooth) glNormal3dv(cell.normal.data());
  for (const GridIndex& corner : cell.corners) {
    if (smooth) glNormal3dv(pointNormal(grid, corner.i, corner.j).data());
    grid.drawVertex(corner.i, corner.j);
  }
}

void ImmediateRenderer::render(const TerrainGrid& grid) {
  const bool smooth = smoothShadeModel();
  glBegin(GL_QUADS);
  forEachCell(grid, [&grid, smooth](const TerrainCell& cell) { drawCellImmediate(grid, cell, smooth); });
  glEnd();
}
