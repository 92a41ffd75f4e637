#pragma once

#include "math/vec3.h"
#include "terrain/view/terrain_camera.h"

// The camera turned around a point of the ground, and flown to one: what a
// right-button drag and a double click do.

// A right-button drag of (dx, dy) pixels, y down, around pivot (a world
// point): the eye, dir and up turn together, so that the pivot stays where
// it is in the view and the eye keeps its distance to it. The ground
// follows the pointer: dragging right turns the camera clockwise seen from
// above (the scene turns right), dragging down raises it over the pivot;
// kLookDegreesPerPixel a pixel, and never closer to the vertical than a
// left drag may tilt the view. True when the camera changed.
bool orbitAround(TerrainCamera& camera, const Vec3& pivot, int dx, int dy);

// Where a flight to target (a world point) ends: on the line from the eye
// to the target, looking at it from a quarter of the way, or from
// kFlightNearestSpacings grid spacings when that is further, with up
// perpendicular to the new direction and the world's up; near plane, far
// plane and step kept. A target already that close is only turned to.
constexpr double kFlightNearestSpacings = 20.0;
TerrainCamera flightEnd(const TerrainCamera& camera, const Vec3& target, double spacing);

// The camera a share of the way (0 to 1) from one camera to another, eased
// in and out: eye along the straight line, dir turned between them.
TerrainCamera flightAt(const TerrainCamera& from, const TerrainCamera& to, double share);

// A flight's length and how often its frames come.
constexpr double kFlightSeconds = 0.5;
constexpr double kFlightFrameSeconds = 1.0 / 30.0;
