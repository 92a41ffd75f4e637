/*
 * Sends one grid point to GL, between the caller's glBegin and glEnd; the texture coordinate goes
 * first because glVertex takes the one current at that moment.
 */
#include <FL/gl.h>

#include "terrain/grid/terrain_grid.h"

void TerrainGrid::drawVertex(int i, int j) const {
  const TexCoord st = texCoord(i, j);
  glTexCoord2d(st.s, st.t);
  glVertex3dv(vertex(i, j).data());
}
