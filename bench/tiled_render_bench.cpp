// tiled_render_bench: frames of the tiled renderer beside the level of
// detail's on the same grid, all tiles in memory. Run under xvfb-run -a.
//   tiled_render_bench [--grids 4096,rainier-dem-4096] [--no-pixels-above N]
// Grids are named as bench_grids.h says. Each grid runs in a child process
// of its own, once on all cores and once on two (BENCH_TWO_CORES), printed
// side by side: per camera and tolerance, the frame time and triangles of
// both renderers at the moving frames' budget, and (up to the pixel limit)
// how far their lit pictures stray from the truth beyond the exact
// picture's own straying, as lod_quality_bench measures it; then the
// tiles' read and buffer times and the picture at rest.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/gl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_cameras.h"
#include "bench_frames.h"
#include "bench_grids.h"
#include "child_command.h"
#include "shell/gl_view.h"
#include "terrain/app/terrain_program.h"
#include "terrain/render/cached_renderer.h"
#include "terrain/render/lod_renderer.h"
#include "terrain/render/tiled_renderer.h"
#include "terrain/tiles/grid_height_source.h"
#include "terrain/view/navigation.h"
#include "terrain/work/clock.h"

namespace {

TerrainProgram program;
using Clock = std::chrono::steady_clock;

void placeCamera(BenchCamera where) {
  TerrainCamera c = program.camera();
  placeBenchCamera(program.grid(), c, where);
  program.setCamera(c);
}

// The median of a few frames after one that makes what the view needs.
double frameMs(SwitchRenderer& s, TerrainRenderer* r) {
  frameThrough(program, s, r, nullptr);
  std::vector<double> times;
  const Clock::time_point begin = Clock::now();
  while (times.size() < 3 || (times.size() < 9 && millisecondsSince(begin) < 1500.0)) {
    double ms = 0.0;
    frameThrough(program, s, r, &ms);
    times.push_back(ms);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

struct Renderers {
  SwitchRenderer* s = nullptr;
  CachedRenderer exact;
  LodRenderer* lod = nullptr;
  std::unique_ptr<TiledRenderer> tiled;
};

// Frames of the tiled renderer until every buffer its choice wants is made,
// so that the figures are those of a view the tiles have caught up with.
void catchUp(Renderers& r) {
  r.tiled->setPrepareMilliseconds(-1.0);
  for (int k = 0; k < 12; ++k) {
    frameThrough(program, *r.s, r.tiled.get(), nullptr);
    if (r.tiled->lastChoice().toPrepare.empty()) break;
  }
  r.tiled->setPrepareMilliseconds(4.0);
}

// The pictures a row is judged by: the exact one and the truth, the exact
// picture drawn at 4 x 4 the view's size and box-filtered down.
struct Pictures {
  std::vector<unsigned char> exact, truth;
  double exactOff = 0.0;  // % of the exact picture's pixels off the truth by more than 8
};

// One camera at one tolerance: tiled frame ms, triangles, excess (% off the
// truth by more than 8 less the exact picture's) and inner holes against
// the exact picture; the same of the level of detail.
void printRow(Renderers& r, int camera, double tau, const Pictures& pictures) {
  r.tiled->setTolerance(tau);
  r.lod->setTolerance(tau);
  double tiledMs = 0.0, lodMs = 0.0;
  if (camera == kFlight) {
    placeCamera(kStart);
    frameThrough(program, *r.s, r.tiled.get(), nullptr);
    frameThrough(program, *r.s, r.lod, nullptr);
    for (int k = 0; k < kFlightSteps; ++k) {
      TerrainCamera c = program.camera();
      navigate(c, flightKey(k).key, flightKey(k).alt);
      program.setCamera(c);
      double ms = 0.0;
      frameThrough(program, *r.s, r.tiled.get(), &ms);
      tiledMs += ms / kFlightSteps;
      frameThrough(program, *r.s, r.lod, &ms);
      lodMs += ms / kFlightSteps;
    }
  } else {
    placeCamera(static_cast<BenchCamera>(camera));
    catchUp(r);
    tiledMs = frameMs(*r.s, r.tiled.get());
    lodMs = frameMs(*r.s, r.lod);
  }
  const int w = program.view->w(), h = program.view->h();
  double tiledExcess = -1.0, lodExcess = -1.0;
  int tiledInner = -1, lodInner = -1;
  if (!pictures.exact.empty()) {
    const std::vector<unsigned char> tiled = frameThrough(program, *r.s, r.tiled.get(), nullptr);
    const std::vector<unsigned char> lod = frameThrough(program, *r.s, r.lod, nullptr);
    tiledExcess = compare(pictures.truth, tiled, w, h).off8 - pictures.exactOff;
    lodExcess = compare(pictures.truth, lod, w, h).off8 - pictures.exactOff;
    tiledInner = compare(pictures.exact, tiled, w, h).innerHoles;
    lodInner = compare(pictures.exact, lod, w, h).innerHoles;
  }
  std::printf("ROW %s %.1f %.2f %zu %.2f %d %.2f %zu %.2f %d\n", kBenchCameraNames[camera], tau, tiledMs,
              r.tiled->lastChoice().triangles, tiledExcess, tiledInner, lodMs, r.lod->lastTriangles(), lodExcess,
              lodInner);
  std::fflush(stdout);
}

bool showProgram(Renderers& r) {
  auto switcher = std::make_unique<SwitchRenderer>();
  r.s = switcher.get();
  auto lod = std::make_unique<LodRenderer>(&r.exact);
  r.lod = lod.get();
  program.useExactRenderer(std::move(switcher));
  program.useMovingRenderer(std::move(lod));
  program.setAutoRefine(false);
  program.setLevelOfDetail(false);
  program.window->show();
  for (int k = 0; k < 500 && !(program.view->shown() && program.view->valid()); ++k) Fl::wait(0.01);
  for (int k = 0; k < 20; ++k) Fl::wait(0.01);
  program.view->make_current();
  return program.view->shown() && r.lod->available();
}

int runCase(const std::string& which, int pixelLimit) {
  static char name[] = "tiled_render_bench";
  static char* argv[] = {name, nullptr};
  program.init(1, argv, nullptr, 640, 480);
  BenchGrid bench = loadBenchGrid(which, false);
  if (bench.heights.empty()) return 1;
  const bool pixels = std::max(bench.heights.width(), bench.heights.height()) <= pixelLimit;
  program.changeGrid([&](TerrainGrid& grid) { grid.replace(std::move(bench.heights), nullptr); });
  program.prepareView();
  Renderers r;
  if (!showProgram(r)) return 1;
  // The tiles read from the grid at once, then every buffer made.
  Clock::time_point start = Clock::now();
  auto tiles = std::make_shared<SynchronousTiles>(std::make_shared<GridHeightSource>(program.grid()));
  for (int level = 0; level < tiles->pyramid().levels(); ++level) tiles->loadLevel(level);
  const double readMs = millisecondsSince(start);
  r.tiled = std::make_unique<TiledRenderer>(tiles);
  start = Clock::now();
  r.lod->setMesh(buildLodMesh(program.grid()));
  while (!r.lod->uploadStep(std::size_t(32) << 20)) {
  }
  const double lodMs = millisecondsSince(start);
  if (pixels) r.exact.prepare(program.grid());
  for (int camera = 0; camera < kBenchCameras; ++camera) {
    Pictures pictures;
    if (pixels && camera != kFlight) {
      placeCamera(static_cast<BenchCamera>(camera));
      pictures.exact = frameThrough(program, *r.s, &r.exact, nullptr);
      pictures.truth = supersampledFrame(program, *r.s, &r.exact, 4);
      if (pictures.truth.empty()) pictures.exact.clear();
      else pictures.exactOff = compare(pictures.truth, pictures.exact, program.view->w(), program.view->h()).off8;
    }
    for (double tau : {0.5, 1.0, 2.0}) printRow(r, camera, tau, pictures);
  }
  // The picture at rest at the start, buffers made as it needs them.
  placeCamera(kStart);
  r.tiled = std::make_unique<TiledRenderer>(tiles);
  start = Clock::now();
  program.view->make_current();
  r.tiled->renderAtRest(program.grid());
  glFinish();
  const double restMs = millisecondsSince(start);
  std::printf("GRID %.0f %.0f %.0f %zu %zu\n", readMs, lodMs, restMs, r.tiled->preparedTiles(),
              r.tiled->gpuBytes() >> 20);
  std::fflush(stdout);
  std::_Exit(0);
}

struct Run {
  std::string grid;
  std::vector<std::string> rows;
};

Run runChild(const std::string& self, const std::string& grid, bool twoCores, int pixelLimit) {
  const std::string command = childCommand(self, "--case '" + grid + "' " + std::to_string(pixelLimit), twoCores);
  Run run;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
      std::string text(line);
      if (!text.empty() && text.back() == '\n') text.pop_back();
      if (text.rfind("ROW ", 0) == 0) run.rows.push_back(text.substr(4));
      if (text.rfind("GRID ", 0) == 0) run.grid = text.substr(5);
    }
    pclose(pipe);
  }
  return run;
}

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

void printGrid(const std::string& grid, const Run& all, const Run& two) {
  std::printf("\n== %s ==\n", grid.c_str());
  const char* labels[] = {"tiles read ms", "lod build+upload ms", "tiled rest picture ms", "tiles with buffers",
                          "tiled GL MB"};
  const std::vector<std::string> a = words(all.grid), b = words(two.grid);
  for (int k = 0; k < 5; ++k)
    std::printf("  %-24s %10s %10s\n", labels[k], k < static_cast<int>(a.size()) ? a[k].c_str() : "failed",
                k < static_cast<int>(b.size()) ? b[k].c_str() : "failed");
  std::printf("  %-8s %4s | %-38s | %-38s | %-15s | %-15s\n", "camera", "tau", "tiled: fps all, 2c | triangles",
              "lod: fps all, 2c | triangles", "tiled exc inner", "lod exc inner");
  for (std::size_t row = 0; row < all.rows.size(); ++row) {
    const std::vector<std::string> x = words(all.rows[row]);
    const std::vector<std::string> y = row < two.rows.size() ? words(two.rows[row]) : std::vector<std::string>();
    if (x.size() < 10) continue;
    auto fps = [](const std::vector<std::string>& v, std::size_t k) {
      return k < v.size() && std::atof(v[k].c_str()) > 0.0 ? 1000.0 / std::atof(v[k].c_str()) : 0.0;
    };
    std::printf("  %-8s %4s | %8.1f %8.1f | %18s | %8.1f %8.1f | %18s | %7s %7s | %7s %7s\n", x[0].c_str(),
                x[1].c_str(), fps(x, 2), fps(y, 2), x[3].c_str(), fps(x, 6), fps(y, 6), x[7].c_str(), x[4].c_str(),
                x[5].c_str(), x[8].c_str(), x[9].c_str());
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--case") return runCase(argv[2], std::atoi(argv[3]));
  std::vector<std::string> grids = {"4096"};
  int pixelLimit = 4096;
  for (int k = 1; k + 1 < argc; k += 2) {
    if (std::string(argv[k]) == "--grids") {
      grids.clear();
      std::istringstream in(argv[k + 1]);
      std::string item;
      // Grid names are words: nothing else goes into the child's command line.
      while (std::getline(in, item, ','))
        if (!item.empty() && item.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-_") == std::string::npos)
          grids.push_back(item);
    } else if (std::string(argv[k]) == "--no-pixels-above") {
      pixelLimit = std::atoi(argv[k + 1]);
    }
  }
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  self[n] = '\0';
  std::printf("640 x 480, lit; frames per second on all cores and on 2 (taskset -c %s, LP_NUM_THREADS=2),\n"
              "at the moving frames' triangle budget, the tiles' buffers all made; pixels from the all-cores run:\n"
              "excess, the %% of pixels off the truth (the exact picture at 4 x 4, filtered down) by more than\n"
              "8 levels less the exact picture's own, and inner holes against the exact picture.\n"
              "Flight: the mean of the 60 steps' frames.\n",
              twoCoreSet().c_str());
  for (const std::string& grid : grids) {
    const Run all = runChild(self, grid, false, pixelLimit);
    const Run two = runChild(self, grid, true, pixelLimit);
    printGrid(grid, all, two);
  }
  return 0;
}
