// pointer_bench: what the pointer readout costs on a generated terrain: the
// height pyramid's build, and one cast of the line of sight through a pixel
// of a 640 x 480 view, over every 10th pixel of a few views (each pixel's
// time the best of five casts); then the same casts against the grid's
// tiles as a tiled model's readout makes them, every level in memory.
//   pointer_bench [SIZE]    the grid's side, 4096 by default
// Runs once on all cores and once on two (see child_command.h); the casts
// are single-threaded, so the two should agree.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "child_command.h"
#include "math/rotation.h"
#include "terrain/readout/height_pyramid.h"
#include "terrain/view/navigation.h"
#include "terrain/gen/procedural_terrain.h"
#include "terrain/readout/ray_cast.h"
#include "terrain/readout/tiled_ray_cast.h"
#include "terrain/tiles/grid_height_source.h"
#include "terrain/view/terrain_camera.h"

namespace {

using Clock = std::chrono::steady_clock;

double microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

struct View {
  const char* name;
  TerrainCamera camera;
};

// Tilts the camera's view down by the given degrees about its left-right axis.
void tiltDown(TerrainCamera& camera, double degrees) {
  Vec3 right = cross(camera.dir, camera.up);
  right.normalize();
  camera.dir = rotate(camera.dir, -degrees, right);
  camera.up = rotate(camera.up, -degrees, right);
}

// The casts' times over every 10th pixel of each view, a line a view.
void timeCasts(const TerrainGrid& grid, const std::vector<View>& views,
               const std::function<bool(const SightSegment&)>& cast) {
  std::printf("%-32s %8s %8s %10s %10s %10s\n", "view", "rays", "hits", "mean us", "p99 us", "max us");
  for (const View& view : views) {
    std::vector<double> times;
    int hits = 0;
    for (int y = 0; y < 480; y += 10)
      for (int x = 0; x < 640; x += 10) {
        SightSegment segment;
        if (!pointerSegment(view.camera, grid, 640, 480, x, y, segment)) continue;
        // The best of a few casts: the machine's other work stays out of it.
        double best = 1e30;
        bool hit = false;
        for (int k = 0; k < 5; ++k) {
          const auto t0 = Clock::now();
          hit = cast(segment);
          best = std::min(best, microseconds(Clock::now() - t0));
        }
        times.push_back(best);
        hits += hit;
      }
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (double t : times) sum += t;
    std::printf("%-32s %8zu %8d %10.2f %10.2f %10.2f\n", view.name, times.size(), hits, sum / times.size(),
                times[times.size() * 99 / 100], times.back());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (const int both = runOnBothCoreSets(argc, argv); both >= 0) return both;
  const int size = argc > 1 ? std::atoi(argv[1]) : 4096;
  if (size < 2) return 2;
  TerrainGrid grid;
  grid.replace(GridHeights(generateHeights(size, size, 1)), nullptr);
  if (!grid.hasHeights()) return 1;
  setGridScale(grid);

  HeightPyramid pyramid;
  const auto start = Clock::now();
  pyramid.build(grid);
  const double build = microseconds(Clock::now() - start);
  std::printf("grid %d x %d: pyramid of %d levels built in %.1f ms\n", size, size, pyramid.levels(), build / 1000);

  std::vector<View> views;
  TerrainCamera placed;
  placeCamera(grid, placed);
  views.push_back({"start (level, to the horizon)", placed});
  TerrainCamera flown = placed;
  for (int k = 0; k < 40; ++k) navigate(flown, kKeyUp, false);
  tiltDown(flown, 10);
  views.push_back({"flown, 10 deg down", flown});
  TerrainCamera low = placed;
  low.eye = grid.worldVertex(size / 2, size / 3);
  low.eye.z += 50;
  views.push_back({"50 above the ground", low});
  TerrainCamera overview = placed;
  overview.eye.z += grid.spacing() * size / 2;
  tiltDown(overview, 35);
  views.push_back({"overview, 35 deg down", overview});

  timeCasts(grid, views, [&](const SightSegment& segment) { return castRay(grid, pyramid, segment).has_value(); });

  SynchronousTiles tiles(std::make_shared<GridHeightSource>(grid));
  for (int level = 0; level < tiles.pyramid().levels(); ++level) tiles.loadLevel(level);
  std::printf("tiles of %d levels, every one in memory\n", tiles.pyramid().levels());
  timeCasts(grid, views,
            [&](const SightSegment& segment) { return castTiledRay(tiles, grid.scale(), segment).has_value(); });
  return 0;
}
