#pragma once

#include <algorithm>

#include "math/vec3.h"

// The part of a segment origin + t x direction inside boxes, for the casts
// against the grid and against its tiles.
struct ClipBox {
  Vec3 low;
  Vec3 high;
};

// Narrows [t0, t1] to where origin + t x direction lies between low and high
// on one axis; false when nothing is left.
inline bool clipAxis(double origin, double direction, double low, double high, double& t0, double& t1) {
  if (direction == 0.0) return origin >= low && origin <= high;
  double a = (low - origin) / direction, b = (high - origin) / direction;
  if (a > b) std::swap(a, b);
  t0 = std::max(t0, a);
  t1 = std::min(t1, b);
  return t0 <= t1;
}

inline bool clipBox(const Vec3& origin, const Vec3& direction, const ClipBox& box, double& t0, double& t1) {
  return clipAxis(origin.x, direction.x, box.low.x, box.high.x, t0, t1) &&
         clipAxis(origin.y, direction.y, box.low.y, box.high.y, t0, t1) &&
         clipAxis(origin.z, direction.z, box.low.z, box.high.z, t0, t1);
}
