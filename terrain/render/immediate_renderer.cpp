#include "terrain/render/immediate_renderer.h"

#include <FL/gl.h>

#include "terrain/grid/terrain_cell.h"

void ImmediateRenderer::render(const TerrainGrid& grid) {
  glBegin(GL_QUADS);
  forEachCell(grid, [&grid](const TerrainCell& cell) {
    glNormal3dv(cell.normal.data());
    for (const GridIndex& corner : cell.corners) grid.drawVertex(corner.i, corner.j);
  });
  glEnd();
}
