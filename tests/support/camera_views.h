#pragma once

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "terrain/grid/terrain_grid.h"
#include "terrain/view/terrain_camera.h"

// The places the render tests look at a grid from. The flights differ from
// test to test, each keeping its own; all of them are named "flown".
enum class CameraView {
  kStart,           // where placeCamera puts the camera
  kFlownEveryWay,   // moves, turns, slides and rolls over the grid's length
  kFlownTurnLeft,   // ahead, three turns left, down, ahead again
  kFlownTurnRight,  // far ahead, two turns right, down
  kRolled,          // ahead, rolled twice, down
  kLow,             // just above the ground in the middle, looking at a small part of it
  kOverview,        // high over the middle looking straight down, the grid's rows across
  kBelow,           // under the lowest possible ground, looking up across the grid
  kUnderside,       // beyond the first column and below all of it, looking up under the grid
};

// The view's name in test names and messages.
const char* cameraViewName(CameraView view);
// How a test parameter prints: distinct for every view.
void PrintTo(CameraView view, std::ostream* out);
// Names a test of a view parameter after the view's name.
struct CameraViewTestName {
  std::string operator()(const ::testing::TestParamInfo<CameraView>& info) const {
    return cameraViewName(info.param);
  }
};

// Puts a camera that placeCamera placed over the grid where the view asks:
// flights go through the viewer's own key handling, places are given in the
// grid's frame and taken into the world through gridToWorld. False when the
// key handling refused a key of the flight.
bool placeCameraView(CameraView view, const TerrainGrid& grid, TerrainCamera& camera);

// A camera placed over the grid by placeCamera, then where the view asks.
TerrainCamera cameraFor(CameraView view, const TerrainGrid& grid);
