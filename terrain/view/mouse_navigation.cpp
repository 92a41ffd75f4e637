#include "terrain/view/mouse_navigation.h"

#include <cmath>

#include "math/rotation.h"
#include "terrain/view/navigation.h"

namespace {

const Vec3 kWorldUp(0.0, 0.0, 1.0);

// Height of dir above the horizontal (its sine) after a pitch of degrees
// about the right axis: dir turns towards up.
double pitchedRise(const TerrainCamera& camera, double degrees) {
  const double radians = degrees * 0.017453292519943295;
  return std::cos(radians) * camera.dir.z + std::sin(radians) * camera.up.z;
}

// The part of a pitch of degrees that keeps the view within the steepest
// allowed tilt along the whole way.
double allowedPitch(const TerrainCamera& camera, double degrees) {
  const double limit = std::sin(kSteepestLookDegrees * 0.017453292519943295);
  const double start = std::fabs(pitchedRise(camera, 0.0));
  if (start > limit) return std::fabs(pitchedRise(camera, degrees)) < start ? degrees : 0.0;
  // Walk in tenths of a degree to the first step past the limit, then
  // narrow down to where the limit is crossed.
  const double stride = 0.1;
  const int steps = static_cast<int>(std::ceil(std::fabs(degrees) / stride));
  double good = 0.0;
  for (int k = 1; k <= steps; ++k) {
    const double next = k == steps ? degrees : std::copysign(k * stride, degrees);
    if (std::fabs(pitchedRise(camera, next)) <= limit) {
      good = next;
      continue;
    }
    double bad = next;
    for (int n = 0; n < 40; ++n) {
      const double middle = 0.5 * (good + bad);
      (std::fabs(pitchedRise(camera, middle)) <= limit ? good : bad) = middle;
    }
    // At the limit already: what is left is rounding, not a turn.
    return std::fabs(good) < 1e-6 ? 0.0 : good;
  }
  return degrees;
}

}  // namespace

bool lookAround(TerrainCamera& camera, int dx, int dy) {
  bool changed = false;
  if (dx != 0) {
    const double yaw = dx * kLookDegreesPerPixel;
    camera.dir = rotate(camera.dir, yaw, kWorldUp);
    camera.up = rotate(camera.up, yaw, kWorldUp);
    changed = true;
  }
  if (dy != 0) {
    const double pitch = allowedPitch(camera, dy * kLookDegreesPerPixel);
    Vec3 right = cross(camera.dir, camera.up);
    right.normalize();
    if (pitch != 0.0) {
      camera.dir = rotate(camera.dir, pitch, right);
      camera.up = rotate(camera.up, pitch, right);
      changed = true;
    }
  }
  return changed;
}

bool wheelMove(TerrainCamera& camera, int notches) {
  for (int k = 0; k < notches; ++k) navigate(camera, kKeyUp, false);
  for (int k = 0; k > notches; --k) navigate(camera, kKeyDown, false);
  return notches != 0;
}

bool slideDrag(TerrainCamera& camera, SlideRemainder& rest, int dx, int dy) {
  bool moved = false;
  const auto steps = [&](int& remainder, int delta, int positiveKey, int negativeKey) {
    remainder += delta;
    for (; remainder >= kSlidePixelsPerStep; remainder -= kSlidePixelsPerStep) moved = navigate(camera, positiveKey, true);
    for (; remainder <= -kSlidePixelsPerStep; remainder += kSlidePixelsPerStep) moved = navigate(camera, negativeKey, true);
  };
  steps(rest.x, dx, kKeyLeft, kKeyRight);
  steps(rest.y, dy, kKeyUp, kKeyDown);
  return moved;
}
