/*
 * Fixes a grid's scale and then places the camera from its scaled vertex positions, so
 * setGridScale has to run before placeCamera.
 */
#include "terrain/terrain_camera.h"

#include "terrain/grid_scale.h"

void setGridScale(TerrainGrid& grid) {
  grid.spacing = gridSpacingFor(grid.width());
  grid.heightScale = kLevelUnits;
  grid.heightOffset = kLevelOffset;
  grid.exaggeration = kLevelExaggeration;
  grid.markChanged();
}

void placeCamera(const TerrainGrid& grid, TerrainCamera& camera) {
  const Vec3 p0 = grid.vertex(0, 0);
  const Vec3 p1 = grid.vertex(grid.width() - 1, grid.height() - 1);
  Vec3 h = p1 - p0;
  // Dropping the height difference keeps the view level, and so perpendicular to the +z up vector.
  h.z = 0.0;
  const double length = h.normalize();
  camera.step = grid.spacing;
  camera.eye = Vec3(p0.x, p0.y, p0.z + 1000.0);
  camera.up = Vec3(0.0, 0.0, 1.0);
  if (length > 0.0) {
    camera.zFar = 2.0 * length;
    camera.dir = h;
  } else {
    // A zero view direction and a far plane at 0 would make a degenerate projection.
    camera.dir = Vec3(1.0, 0.0, 0.0);
  }
}
