#pragma once

#include "math/vec3.h"
#include "terrain/grid/map_frame.h"

// The sun of the Sun light, as a hillshade has it: from the north-west
// (azimuth 315 degrees, clockwise from north), 45 degrees above the horizon.
constexpr double kSunAzimuthDegrees = 315.0;
constexpr double kSunElevationDegrees = 45.0;
// Under the sun a surface gets this share of its colour whatever its slope,
// and the rest by the cosine of its angle to the sun.
constexpr double kSunAmbient = 0.25;

// The unit direction toward a sun at this azimuth and elevation in the
// world (x east, y north, z up).
Vec3 sunDirection(double azimuthDegrees, double elevationDegrees);

// The direction to give GL as the light's position (w = 0) while the
// model-view holds the grid's frame after the view: d in the world is
// F d' for d' in the grid's frame, so d' = F^-1 d. Lighting then meets the
// normals, which GL takes by F's inverse transpose, as it would in the
// world.
Vec3 sunInGridFrame(const MapFrame& frame, const Vec3& worldDirection);
