// A double click's flight to the ground under the pointer, and the ground
// point a right drag turns around: both found by the exact ray cast.
#include "shell/gl_view.h"
#include "terrain/app/terrain_program.h"
#include "terrain/grid/map_frame.h"
#include "terrain/view/orbit.h"
#include "terrain/work/clock.h"

// Gives no point without a view, without heights, while the grid is being prepared, or when the
// ray misses the ground. The hit is in grid coordinates and is turned into world ones.
std::optional<Vec3> TerrainProgram::groundUnder(const ScreenPoint& position) {
  if (!view || !grid_.hasHeights() || preparing()) return std::nullopt;
  const std::optional<TerrainHit> hit =
      pointer_.probe.hitAt(grid_, camera_, view->w(), view->h(), position.x, position.y);
  if (!hit) return std::nullopt;
  return gridToWorld(grid_.frame(), hit->point);
}

void TerrainProgram::flyTo(const ScreenPoint& position) {
  const std::optional<Vec3> target = groundUnder(position);
  if (!target) return;
  PointerState::Flight& flight = pointer_.flight;
  // Starting from the present camera lets a second double click in mid-flight turn off smoothly
  // from wherever the first has got to.
  flight.from = camera_;
  flight.to = flightEnd(camera_, *target, grid_.spacing());
  flight.began = steadySeconds();
  flight.active = true;
  callbacks_.flightFrame.after(kFlightFrameSeconds);
}

void TerrainProgram::flightStep() {
  PointerState::Flight& flight = pointer_.flight;
  if (!flight.active) return;
  // The share comes from elapsed time, not from a count of frames, so slow frames make larger
  // steps and not a longer flight.
  const double share = (steadySeconds() - flight.began) / kFlightSeconds;
  camera_ = flightAt(flight.from, flight.to, share);
  liftCamera();
  if (view) view->redraw();
  showPointer();
  if (share < 1.0)
    callbacks_.flightFrame.again(kFlightFrameSeconds);
  else
    flight.active = false;
}

void TerrainProgram::stopFlight() {
  pointer_.flight.active = false;
  callbacks_.flightFrame.stop();
}
