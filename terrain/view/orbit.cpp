#include "terrain/view/orbit.h"

#include <algorithm>
#include <cmath>

#include "math/rotation.h"
#include "terrain/view/mouse_navigation.h"

namespace {

const Vec3 kWorldUp(0.0, 0.0, 1.0);

Vec3 unit(Vec3 v) {
  v.normalize();
  return v;
}

Vec3 plus(Vec3 a, const Vec3& b) { return a += b; }
double length(const Vec3& v) { return std::sqrt(dot(v, v)); }

// Up perpendicular to dir, in the plane of dir and the world's up; for a
// vertical dir, the up the camera had.
Vec3 upFor(const Vec3& dir, const Vec3& before) {
  const Vec3 right = cross(dir, kWorldUp);
  if (length(right) < 1e-9) return before;
  return unit(cross(right, dir));
}

// The camera turned by degrees about axis through pivot.
void turnAbout(TerrainCamera& camera, const Vec3& pivot, double degrees, const Vec3& axis) {
  camera.eye = plus(pivot, rotate(camera.eye - pivot, degrees, axis));
  camera.dir = unit(rotate(camera.dir, degrees, axis));
  camera.up = unit(rotate(camera.up, degrees, axis));
}

}  // namespace

bool orbitAround(TerrainCamera& camera, const Vec3& pivot, int dx, int dy) {
  bool changed = false;
  if (dx != 0) {
    turnAbout(camera, pivot, -dx * kLookDegreesPerPixel, kWorldUp);
    changed = true;
  }
  if (dy != 0) {
    // The same tilt limit as a left drag's: the pitch a look would allow.
    TerrainCamera look = camera;
    const Vec3 dirBefore = look.dir;
    lookAround(look, 0, dy);
    const double cosine = std::clamp(dot(unit(dirBefore), unit(look.dir)), -1.0, 1.0);
    const double degrees = std::acos(cosine) * 57.29577951308232;
    if (degrees > 0.0) {
      const Vec3 right = unit(cross(camera.dir, camera.up));
      // Dragging down lowers the line of sight: the eye rises over the pivot.
      turnAbout(camera, pivot, dy > 0 ? -degrees : degrees, right);
      changed = true;
    }
  }
  return changed;
}

TerrainCamera flightEnd(const TerrainCamera& camera, const Vec3& target, double spacing) {
  TerrainCamera end = camera;
  const Vec3 towards = target - camera.eye;
  const double distance = length(towards);
  if (distance < 1e-12) return end;
  end.dir = unit(towards);
  end.up = upFor(end.dir, camera.up);
  const double stop = std::max(0.25 * distance, kFlightNearestSpacings * spacing);
  if (stop < distance) end.eye = target - stop * end.dir;
  return end;
}

TerrainCamera flightAt(const TerrainCamera& from, const TerrainCamera& to, double share) {
  const double t = std::clamp(share, 0.0, 1.0);
  const double s = t * t * (3.0 - 2.0 * t);
  TerrainCamera now = to;
  if (t >= 1.0) return now;
  now.eye = plus(from.eye, s * (to.eye - from.eye));
  Vec3 dir = plus((1.0 - s) * from.dir, s * to.dir);
  // Opposite directions have no way between them but a turn about up.
  if (length(dir) < 1e-9) dir = rotate(from.dir, 180.0 * s, from.up);
  now.dir = unit(dir);
  now.up = upFor(now.dir, from.up);
  return now;
}
