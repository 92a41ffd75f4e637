#pragma once

#include "terrain/grid/terrain_grid.h"
#include "terrain/view/terrain_camera.h"

// The four places the level-of-detail benchmarks look at a grid from.
enum BenchCamera { kStart, kLow, kOverview, kFlight, kBenchCameras };
inline constexpr const char* kBenchCameraNames[] = {"start", "low", "overview", "flight"};

// The flight: 60 key steps from the start, forward with turns, slides and
// a climb now and then.
constexpr int kFlightSteps = 60;
struct FlightKey {
  int key;
  bool alt;
};
FlightKey flightKey(int step);

// Places the camera: the start camera; low over the centre looking down the
// diagonal; high over the centre looking straight down; or at the end of
// the flight from the start.
void placeBenchCamera(const TerrainGrid& grid, TerrainCamera& camera, BenchCamera where);
