#include "terrain/exact/cached_culling.h"

#include <cmath>

namespace {

// Relative margin on a plane's value: far above the few single-precision
// roundings of the position and of the two matrix products.
constexpr double kRoundingMargin = 1e-4;

// a x b for column-major 4 x 4 matrices, optionally of their absolute values.
void multiply(const double a[16], const double b[16], bool absolute, double out[16]) {
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) {
        const double x = a[k * 4 + row], y = b[col * 4 + k];
        sum += absolute ? std::fabs(x) * std::fabs(y) : x * y;
      }
      out[col * 4 + row] = sum;
    }
}

}  // namespace

ViewVolume::ViewVolume(const double projection[16], const double modelview[16]) {
  double clip[16], bound[16];
  multiply(projection, modelview, false, clip);
  multiply(projection, modelview, true, bound);
  // Inside means w + x >= 0, w - x >= 0 and the same for y and z.
  for (int axis = 0; axis < 3; ++axis)
    for (int side = 0; side < 2; ++side) {
      const double sign = side == 0 ? 1.0 : -1.0;
      double* plane = planes_[axis * 2 + side];
      double* magnitude = magnitudes_[axis * 2 + side];
      for (int k = 0; k < 4; ++k) {
        plane[k] = clip[k * 4 + 3] + sign * clip[k * 4 + axis];
        magnitude[k] = bound[k * 4 + 3] + bound[k * 4 + axis];
      }
    }
}

bool ViewVolume::mayTouch(const Box& box) const {
  double centre[3], extent[3];
  for (int k = 0; k < 3; ++k) {
    centre[k] = 0.5 * (box.min[k] + box.max[k]);
    extent[k] = 0.5 * (box.max[k] - box.min[k]);
  }
  for (int p = 0; p < 6; ++p) {
    const double* plane = planes_[p];
    const double* magnitude = magnitudes_[p];
    double highest = plane[3], size = magnitude[3];
    for (int k = 0; k < 3; ++k) {
      highest += plane[k] * centre[k] + std::fabs(plane[k]) * extent[k];
      size += magnitude[k] * (std::fabs(centre[k]) + extent[k]);
    }
    // Written so that a NaN anywhere keeps the box.
    if (highest < -kRoundingMargin * size) return false;
  }
  return true;
}
