/*
 * Turns key presses into camera motion and handles the size and text of the step. Moves go by the
 * camera's current step, while turns and rolls go by a fixed angle about one of the camera's own
 * axes, so the axis turned about stays as it was.
 */
#include "terrain/view/navigation.h"

#include "math/rotation.h"

#include <algorithm>
#include <cstdio>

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

// Starting from 1, doubling and halving are exact in binary and both bounds are powers of two, so
// the result stays one, as checkedView demands of a saved view's step.
double changedStep(double spacings, bool faster) {
  return std::clamp(faster ? spacings * 2.0 : spacings / 2.0, kSmallestStepSpacings, kLargestStepSpacings);
}

std::string stepText(double spacings, double spacing, double metresPerUnit) {
  char text[96];
  // For 0.25 spacings the fraction's lower part is 1 / 0.25 = 4, so the text reads 1/4.
  if (spacings >= 1.0)
    std::snprintf(text, sizeof text, "Step: %g grid spacing%s", spacings, spacings == 1.0 ? "" : "s");
  else
    std::snprintf(text, sizeof text, "Step: 1/%g grid spacing", 1.0 / spacings);
  std::string line = text;
  if (metresPerUnit > 0.0) {
    std::snprintf(text, sizeof text, " (%.1f m)", spacings * spacing * metresPerUnit);
    line += text;
  }
  return line;
}
