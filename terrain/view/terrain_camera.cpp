/*
 * Sets the camera's first position from the grid's corners and carries it over later changes of
 * scale. A change of spacing or frame goes through grid indices: the old scale turns world values
 * into indices and the new one turns them back, so followScale needs the scale copied before the
 * grid was changed.
 */
#include "terrain/view/terrain_camera.h"

#include "terrain/grid/vertical_scale.h"

void setGridScale(TerrainGrid& grid) { setGridScale(grid, false, 1.0); }

void placeCamera(const TerrainGrid& grid, TerrainCamera& camera) {
  const Vec3 p0 = grid.worldVertex(0, 0);
  const Vec3 p1 = grid.worldVertex(grid.width() - 1, grid.height() - 1);
  Vec3 h = p1 - p0;
  // Dropping the height difference leaves dir level, and so perpendicular to the vertical up set
  // below.
  h.z = 0.0;
  const double length = h.normalize();
  camera.step = grid.spacing();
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

namespace {

// Grid points along i and j and levels along z, from the world, under a scale.
Vec3 toIndices(const GridScale& scale, const Vec3& world, bool point) {
  const Vec3 g = worldToGrid(scale.frame, world);
  const double unit = scale.exaggeration * scale.heightScale;
  // Only a point has the height offset taken off; in a direction, a difference of points, it
  // cancels.
  return Vec3(g.x / scale.spacing, g.y / scale.spacing, (g.z - (point ? scale.heightOffset : 0.0)) / unit);
}

Vec3 fromIndices(const GridScale& scale, const Vec3& indices, bool point) {
  const double unit = scale.exaggeration * scale.heightScale;
  return gridToWorld(scale.frame, Vec3(indices.x * scale.spacing, indices.y * scale.spacing,
                                       indices.z * unit + (point ? scale.heightOffset : 0.0)));
}

bool usable(const GridScale& scale) {
  return scale.spacing > 0.0 && scale.exaggeration * scale.heightScale != 0.0 && scale.frame.x != 0.0 &&
         scale.frame.y != 0.0;
}

}  // namespace

void followScale(TerrainCamera& camera, const GridScale& before, const TerrainGrid& grid) {
  const GridScale after = grid.scale();
  if (!usable(before) || !usable(after)) return;
  const double rise = (after.exaggeration * after.heightScale) / (before.exaggeration * before.heightScale);
  if (before.spacing == after.spacing && before.frame.x == after.frame.x && before.frame.y == after.frame.y) {
    // With the offset at 100 before and after and the heights doubled, an eye at 300 goes to 100 +
    // 200 * 2 = 500.
    camera.eye.z = after.heightOffset + (camera.eye.z - before.heightOffset) * rise;
    return;
  }
  camera.eye = fromIndices(after, toIndices(before, camera.eye, true), true);
  Vec3 dir = fromIndices(after, toIndices(before, camera.dir, false), false);
  Vec3 up = fromIndices(after, toIndices(before, camera.up, false), false);
  if (dir.normalize() > 0.0) {
    // up perpendicular to the new direction, turned as little as it can be.
    up = up - dot(up, dir) * dir;
    if (up.normalize() > 0.0) {
      // dir and up are replaced together or not at all, so that the two stay a matching pair.
      camera.dir = dir;
      camera.up = up;
    }
  }
  // A step of 60 at spacing 30 becomes 20 at spacing 10, two spacings both times.
  camera.step *= after.spacing / before.spacing;
}
