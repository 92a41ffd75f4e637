#include "terrain/view/navigation.h"

#include "math/rotation.h"

bool navigate(TerrainCamera& camera, int key, bool alt) {
  // Points to the left of the view in a right-handed frame.
  const Vec3 side = cross(camera.up, camera.dir);
  const double step = camera.step;
  switch (key) {
    case kKeyLeft:
      if (alt)
        camera.eye += step * side;
      else
        camera.dir = rotate(camera.dir, kTurnDegrees, camera.up);
      return true;
    case kKeyRight:
      if (alt)
        camera.eye -= step * side;
      else
        camera.dir = rotate(camera.dir, -kTurnDegrees, camera.up);
      return true;
    case kKeyUp:
      camera.eye += step * (alt ? camera.up : camera.dir);
      return true;
    case kKeyDown:
      camera.eye -= step * (alt ? camera.up : camera.dir);
      return true;
    case kKeyPageUp:
      if (alt) return false;
      camera.up = rotate(camera.up, kTurnDegrees, camera.dir);
      return true;
    case kKeyPageDown:
      if (alt) return false;
      camera.up = rotate(camera.up, -kTurnDegrees, camera.dir);
      return true;
    default:
      return false;
  }
}
