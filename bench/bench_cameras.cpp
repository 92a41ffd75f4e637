/*
 * Puts a camera at one of four repeatable viewpoints over a grid. Each case starts from
 * placeCamera; the low and overhead views then overwrite eye, direction and up, while the flight
 * replays flightKey's steps through navigate.
 */
#include "bench_cameras.h"

#include <algorithm>

#include "terrain/view/navigation.h"

namespace {

Vec3 unit(Vec3 v) {
  v.normalize();
  return v;
}

}  // namespace

FlightKey flightKey(int step) {
  // The pattern repeats every 12 steps, so the 60-step flight is five equal rounds.
  switch (step % 12) {
    case 3:
      return {kKeyLeft, false};
    case 7:
      return {kKeyRight, true};
    case 9:
      return {kKeyUp, true};
    case 11:
      return {kKeyRight, false};
    default:
      return {kKeyUp, false};
  }
}

void placeBenchCamera(const TerrainGrid& grid, TerrainCamera& c, BenchCamera where) {
  placeCamera(grid, c);
  const int w = grid.width(), h = grid.height();
  const Vec3 centre = grid.worldVertex(w / 2, h / 2);
  const double side = grid.spacing() * (std::max(w, h) - 1);
  if (where == kOverview) {
    c.eye = Vec3(centre.x, centre.y, side * 1.2);
    c.dir = Vec3(0.0, 0.0, -1.0);
    c.up = gridToWorld(grid.frame(), Vec3(0.0, 1.0, 0.0));
  } else if (where == kLow) {
    // Over the centre, 40 spacings above its ground, looking down the
    // diagonal: a small part of the grid fills the view.
    c.eye = Vec3(centre.x, centre.y, centre.z + 40.0 * grid.spacing());
    c.dir = unit(gridToWorld(grid.frame(), Vec3(1.0, 0.35, -0.45)));
    // Crossing twice gives an up at right angles to dir; a vertical dir would make the inner
    // product zero.
    c.up = unit(cross(cross(c.dir, Vec3(0.0, 0.0, 1.0)), c.dir));
  } else if (where == kFlight) {
    for (int k = 0; k < kFlightSteps; ++k) navigate(c, flightKey(k).key, flightKey(k).alt);
  }
}
