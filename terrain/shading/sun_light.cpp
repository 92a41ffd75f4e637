/*
 * Computes a sun direction from two angles and carries a world direction into the grid's frame.
 */
#include "terrain/shading/sun_light.h"

#include <cmath>

#include "math/angles.h"

Vec3 sunDirection(double azimuthDegrees, double elevationDegrees) {
  // Azimuth 315 and elevation 45 give about (-0.5, 0.5, 0.707).
  const double azimuth = radians(azimuthDegrees), elevation = radians(elevationDegrees);
  // Azimuth runs clockwise from north (+y) toward east (+x).
  return Vec3(std::sin(azimuth) * std::cos(elevation), std::cos(azimuth) * std::cos(elevation), std::sin(elevation));
}

Vec3 sunInGridFrame(const MapFrame& frame, const Vec3& worldDirection) { return worldToGrid(frame, worldDirection); }
