/*
 * Puts a test camera at a named view of a terrain grid, either by replaying key presses or by
 * setting its pose outright. One table holds the names and key presses of the views, and naming,
 * printing and placing all look views up there. Flights move on from the pose the camera already
 * has, so placeCamera must run first, as it does in cameraFor. The fixed places overwrite that
 * pose instead.
 */
#include "camera_views.h"

#include <algorithm>
#include <vector>

#include "math/vec3.h"
#include "terrain/view/navigation.h"
#include "view_matrices.h"

namespace {

// A key pressed a number of times.
struct Press {
  int key;
  bool alt;
  int times;
};

struct Entry {
  CameraView view;
  // Three flights share "flown", so a test instantiated over two of them would get one name twice,
  // which GoogleTest refuses; printed tells them apart.
  const char* name;
  const char* printed;
  std::vector<Press> flight;  // empty for a place
};

const std::vector<Entry>& table() {
  static const std::vector<Entry> entries = {
      {CameraView::kStart, "start", "start", {}},
      {CameraView::kFlownEveryWay,
       "flown",
       "flown every way",
       {{kKeyUp, false, 25},
        {kKeyRight, false, 2},
        {kKeyPageDown, false, 1},
        {kKeyDown, true, 4},
        {kKeyLeft, false, 5},
        {kKeyRight, true, 6},
        {kKeyUp, false, 30},
        {kKeyPageUp, false, 3},
        {kKeyUp, true, 2},
        {kKeyLeft, true, 3}}},
      {CameraView::kFlownTurnLeft,
       "flown",
       "flown turning left",
       {{kKeyUp, false, 20}, {kKeyLeft, false, 3}, {kKeyDown, true, 4}, {kKeyUp, false, 15}}},
      {CameraView::kFlownTurnRight,
       "flown",
       "flown turning right",
       {{kKeyUp, false, 30}, {kKeyRight, false, 2}, {kKeyDown, true, 3}}},
      {CameraView::kRolled, "rolled", "rolled", {{kKeyUp, false, 10}, {kKeyPageUp, false, 2}, {kKeyDown, true, 3}}},
      {CameraView::kLow, "low", "low", {}},
      {CameraView::kOverview, "overview", "overview", {}},
      {CameraView::kBelow, "below", "below", {}},
      {CameraView::kUnderside, "underside", "underside", {}},
  };
  return entries;
}

// The search result is dereferenced unchecked, so a view added to CameraView needs a row in the
// table.
const Entry& entryFor(CameraView view) {
  const auto& entries = table();
  return *std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.view == view; });
}

// The places, in the grid's frame.
void place(CameraView view, const TerrainGrid& grid, TerrainCamera& camera) {
  const int w = grid.width(), h = grid.height();
  const Vec3 centre = grid.vertex(w / 2, h / 2);
  const double side = grid.spacing() * (w - 1);
  switch (view) {
    case CameraView::kLow:
      // Over level ground the line of sight falls 0.45 for each 1.0 along x, so from 40 spacings
      // up it lands about 89 spacings further along x.
      camera.eye = gridToWorld(grid.frame(), Vec3(centre.x, centre.y, centre.z + 40.0 * grid.spacing()));
      camera.dir = gridToWorld(grid.frame(), unit(Vec3(1.0, 0.35, -0.45)));
      camera.up = upFor(camera.dir);
      break;
    case CameraView::kOverview:
      camera.eye = gridToWorld(grid.frame(), Vec3(centre.x, centre.y, side * 1.2));
      camera.dir = gridToWorld(grid.frame(), Vec3(0.0, 0.0, -1.0));
      // Looking straight down, the up vector alone settles how the picture is turned.
      camera.up = gridToWorld(grid.frame(), Vec3(0.0, 1.0, 0.0));
      break;
    case CameraView::kBelow:
      camera.eye = gridToWorld(grid.frame(), Vec3(centre.x - 0.3 * side, centre.y - 0.2 * side, 0.0));
      camera.dir = gridToWorld(grid.frame(), unit(Vec3(1.0, 0.6, 0.35)));
      camera.up = upFor(camera.dir);
      break;
    case CameraView::kUnderside: {
      // The exact picture shows the underside there.
      double low = grid.vertex(0, 0).z;
      // Starting 20 spacings below the lowest vertex of the first column and rising 0.3 for each
      // 1.0 along x, the line of sight regains that height after about 67 spacings.
      for (int j = 0; j < h; ++j) low = std::min(low, grid.vertex(0, j).z);
      camera.eye = gridToWorld(grid.frame(), Vec3(-30.0 * grid.spacing(), centre.y, low - 20.0 * grid.spacing()));
      camera.dir = gridToWorld(grid.frame(), unit(Vec3(1.0, 0.0, 0.3)));
      camera.up = upFor(camera.dir);
      break;
    }
    case CameraView::kStart:
    case CameraView::kFlownEveryWay:
    case CameraView::kFlownTurnLeft:
    case CameraView::kFlownTurnRight:
    case CameraView::kRolled:
      break;
  }
}

}  // namespace

const char* cameraViewName(CameraView view) { return entryFor(view).name; }

void PrintTo(CameraView view, std::ostream* out) { *out << entryFor(view).printed; }

bool placeCameraView(CameraView view, const TerrainGrid& grid, TerrainCamera& camera) {
  const Entry& entry = entryFor(view);
  bool taken = true;
  // navigate stands before taken in the expression, so the keys after a refused one are still
  // pressed.
  for (const Press& press : entry.flight)
    for (int n = 0; n < press.times; ++n) taken = navigate(camera, press.key, press.alt) && taken;
  place(view, grid, camera);
  return taken;
}

TerrainCamera cameraFor(CameraView view, const TerrainGrid& grid) {
  TerrainCamera camera;
  placeCamera(grid, camera);
  placeCameraView(view, grid, camera);
  return camera;
}
