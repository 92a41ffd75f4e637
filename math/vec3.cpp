/*
 * Normalises in place; skipping zero length keeps 0/0 from making NaN components.
 */
#include "math/vec3.h"

#include <cmath>

double Vec3::normalize() {
  const double l2 = dot(*this, *this);
  if (l2 == 1.0 || l2 == 0.0) return l2;
  const double l = std::sqrt(l2);
  *this /= l;
  return l;
}
