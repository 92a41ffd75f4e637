// lod_bench: the level-of-detail renderer against the exact picture on real
// and generated grids. Run under xvfb-run -a.
//   lod_bench [--grids rainier,4096,8193,16385] [--no-pixels-above N] [--budget TRIANGLES]
// Grids are named as bench_grids.h says (rough-4096, rainier-dem, ...);
// --budget sets the moving frames' triangle budget (0: none).
// Each grid runs in a child process of its own, once on all cores and once
// on two (taskset -c 0,1 with LP_NUM_THREADS=2), printed side by side.
// Pixels are compared with the exact picture (the cached path) in lit,
// textured and wireframe modes; above 8193 points a side the exact frames
// take minutes each and are left out.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/gl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "child_command.h"
#include "imageio/image_format.h"
#include "shell/clear_colour.h"
#include "shell/gl_view.h"
#include "bench_cameras.h"
#include "bench_frames.h"
#include "bench_grids.h"
#include "terrain/view/navigation.h"
#include "terrain/render/cached_renderer.h"
#include "terrain/render/lod_renderer.h"
#include "terrain/render/terrain_gl_state.h"
#include "terrain/app/terrain_program.h"
#include "terrain/work/clock.h"
#include "terrain/work/cores.h"

namespace {

// Measures each grid in two child processes, one on all cores and one on two, and prints the
// results side by side. main starts the children through runChild; in a child, runCase sets up the
// one global program, which the small camera and mode helpers also change, and sends its figures
// as ROW and GRID lines on stdout. runChild collects those lines by prefix and printGrid picks
// their words by position, so the field order in runCase and printGrid must change together. In
// runCase the window must be shown and its GL context current before the mesh is uploaded or a
// frame is timed.
TerrainProgram program;

using Clock = std::chrono::steady_clock;

// Reads the kernel's high-water mark of resident memory, given in kB: 2097152 becomes 2048. The
// result is 0 when the line is absent.
double peakRssMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0.0;
}

// The camera at one of the benchmark's places.
void placeCamera(BenchCamera where) {
  TerrainCamera c = program.camera();
  placeBenchCamera(program.grid(), c, where);
  program.setCamera(c);
}

// The camera after the k-th step of the flight.
void flightStep(int k) {
  // Each step starts from the camera the previous one left, so the steps must run in order from a
  // placed start camera.
  TerrainCamera c = program.camera();
  navigate(c, flightKey(k).key, flightKey(k).alt);
  program.setCamera(c);
}

// Mode 0 is lit with both switches off, 1 adds the texture and 2 the wireframe. The callers' loops
// and the columns of a ROW follow this numbering.
void setMode(int mode) {
  program.setDrawTexture(mode == 1);
  program.setDrawWireframe(mode == 2);
}

int runCase(const std::string& which, int pixelLimit, long budget) {
  static char name[] = "lod_bench";
  static char* argv[] = {name, nullptr};
  program.init(1, argv, nullptr, 640, 480);
  // atoi gives 0 for a name that does not begin with digits, so rough-4096 passes this test at any
  // limit from 0 up. The pixel comparison below goes by the loaded grid's real size instead.
  BenchGrid bench = loadBenchGrid(which, std::atoi(which.c_str()) <= pixelLimit);
  if (bench.heights.empty()) return 1;
  // The longer side decides: with the default limit 8193, a grid of 8193 points is still compared
  // and one of 16385 is not.
  const bool pixels = std::max(bench.heights.width(), bench.heights.height()) <= pixelLimit;
  program.changeGrid([&](TerrainGrid& grid) { grid.replace(std::move(bench.heights), std::move(bench.texture)); });
  program.prepareView();
  CachedRenderer exact;
  auto lodOwned = std::make_unique<LodRenderer>(&exact);
  // The plain pointers are taken before ownership moves to the program and are used for the rest
  // of the run, so the program must keep both renderers.
  LodRenderer* lod = lodOwned.get();
  // A negative budget, the default from main, leaves the renderer's own in force; 0 is passed on.
  if (budget >= 0) lod->setTriangleBudget(static_cast<std::size_t>(budget));
  auto switcher = std::make_unique<SwitchRenderer>();
  SwitchRenderer* s = switcher.get();
  program.useExactRenderer(std::move(switcher));
  program.useMovingRenderer(std::move(lodOwned));
  // The viewer's own refinement and level of detail stay off while frames are measured, and are
  // switched on only for the last-key test at the end.
  program.setAutoRefine(false);
  program.setLevelOfDetail(false);
  program.window->show();
  // Waits at most 500 times 10 ms, about 5 s, for the window and a valid GL context.
  for (int k = 0; k < 500 && !(program.view->shown() && program.view->valid()); ++k) Fl::wait(0.01);
  if (!program.view->shown()) return 1;
  for (int k = 0; k < 20; ++k) Fl::wait(0.01);
  // The calls below use GL outside the view's own drawing, so its context has to be made current
  // by hand.
  program.view->make_current();
  if (!lod->available()) {
    std::printf("UNAVAILABLE %s\n", lod->missingFeature().c_str());
    return 1;
  }

  // Preparation: the build on the cores allowed, then the upload.
  const double points = static_cast<double>(program.grid().width()) * program.grid().height();
  LodBuildOptions options;
  options.threads = usableCores();
  Clock::time_point start = Clock::now();
  std::unique_ptr<LodMesh> mesh = buildLodMesh(program.grid(), options);
  const double buildMs = millisecondsSince(start);
  if (!mesh) return 1;
  const double bytesPerPoint = static_cast<double>(mesh->bytes()) / points;
  start = Clock::now();
  lod->setMesh(std::move(mesh));
  // The upload goes in steps of 32 MiB; the loop has no body because uploadStep does the work and
  // returns true when finished.
  while (!lod->uploadStep(std::size_t(32) << 20)) {
  }
  // GL may queue commands and return early; glFinish waits until they are done, so the time covers
  // the whole upload.
  glFinish();
  const double uploadMs = millisecondsSince(start);
  // Exact frames need the cache built once.
  if (pixels) exact.prepare(program.grid());

  const double tolerances[] = {0.5, 1.0, 2.0};
  const int w = program.view->w(), h = program.view->h();
  for (int camera = 0; camera < kBenchCameras; ++camera) {
    // An entry left empty means there is no exact picture for that mode, and its three columns are
    // printed as dashes.
    std::vector<unsigned char> exactFrames[3];
    auto place = [&] { placeCamera(static_cast<BenchCamera>(camera)); };
    if (pixels) {
      place();
      for (int mode = 0; mode < 3; ++mode) {
        setMode(mode);
        if (mode == 1 && !program.grid().texture()) continue;
        exactFrames[mode] = frameThrough(program, *s, &exact, nullptr);
      }
    }
    for (double tau : tolerances) {
      lod->setTolerance(tau);
      setMode(0);
      double frameMs = 0.0, selectMs = 0.0, triangles = 0.0, used = 0.0;
      if (camera == kFlight) {
        // Every step's frame, after the finest chunks of the start were made.
        placeCamera(kStart);
        // An untimed frame goes first, so that one-time work does not enter the mean.
        frameThrough(program, *s, lod, nullptr);
        for (int k = 0; k < kFlightSteps; ++k) {
          flightStep(k);
          double ms = 0.0;
          frameThrough(program, *s, lod, &ms);
          // Dividing each step's share by kFlightSteps makes the sums come out as means.
          frameMs += ms / kFlightSteps;
          selectMs += lod->lastSelectMs() / kFlightSteps;
          triangles += static_cast<double>(lod->lastTriangles()) / kFlightSteps;
          used += lod->lastChoice().tolerance / kFlightSteps;
        }
      } else {
        place();
        frameThrough(program, *s, lod, nullptr);
        std::vector<double> times;
        const Clock::time_point begin = Clock::now();
        // Takes at least 3 and at most 9 frames, and stops after 1.5 s in between: frames of 100
        // ms give 9, of 400 ms give 4, of 700 ms give 3.
        while (times.size() < 3 || (times.size() < 9 && millisecondsSince(begin) < 1500.0)) {
          double ms = 0.0;
          frameThrough(program, *s, lod, &ms);
          times.push_back(ms);
        }
        std::sort(times.begin(), times.end());
        // The median, or the upper of the two middle values when the count is even, keeps one slow
        // frame from setting the figure.
        frameMs = times[times.size() / 2];
        selectMs = lod->lastSelectMs();
        triangles = static_cast<double>(lod->lastTriangles());
        used = lod->lastChoice().tolerance;
      }
      std::printf("ROW %s %.1f %.0f %.2f %.3f", kBenchCameraNames[camera], tau, triangles, frameMs, selectMs);
      // Stays -1 when no lit picture was compared, which tells it apart from a true count of 0.
      int holes = -1, innerHoles = -1;
      for (int mode = 0; mode < 3; ++mode) {
        if (!pixels || exactFrames[mode].empty()) {
          std::printf(" - - -");
          continue;
        }
        // The camera is placed again because the flight has moved it, and the comparison needs the
        // exact view of exactFrames.
        place();
        setMode(mode);
        const Difference d = compare(exactFrames[mode], frameThrough(program, *s, lod, nullptr), w, h);
        std::printf(" %.2f %.2f %.2f", d.differing, d.off8, d.mean);
        // Holes are taken from the lit mode alone.
        if (mode == 0) {
          holes = d.holes;
          innerHoles = d.innerHoles;
        }
      }
      // This closes the row at 17 words: 5 for camera and timing, 9 for the three modes, and these
      // 3. printGrid skips rows with fewer.
      std::printf(" %d %d %.2f\n", holes, innerHoles, used);
      std::fflush(stdout);
    }
  }

  // The last key of a flight at the default tolerance: a moving frame, then
  // the viewer's own loop until the exact picture is shown; against one
  // exact frame of the same view.
  double restMs = -1.0, onePassMs = 0.0;
  // Without exact pictures the GRID line keeps -1 for the time to the exact picture and 0 for the
  // single pass.
  if (pixels) {
    lod->setTolerance(1.0);
    setMode(0);
    placeCamera(kFlight);
    frameThrough(program, *s, &exact, nullptr);
    // The second of two exact frames of this view is the timed one, so the first bears any cost of
    // moving there.
    frameThrough(program, *s, &exact, &onePassMs);
    // The viewer's loop now draws through the switcher without frameThrough to choose the
    // renderer, so it is pointed at the exact one here.
    s->current = &exact;
    program.setLevelOfDetail(true);
    program.setAutoRefine(true);
    start = Clock::now();
    program.view->redraw();
    Fl::flush();
    while (program.rest().refinement.state() != Refinement::State::kExact && millisecondsSince(start) < 600000.0) Fl::wait(0.5);
    // The wait gives up after 600000 ms, so a value of about that size can mean the exact picture
    // was not reached.
    restMs = millisecondsSince(start);
    program.setAutoRefine(false);
    program.setLevelOfDetail(false);
  }
  std::printf("GRID %.0f %.0f %.2f %.0f %.0f %.0f %zu\n", buildMs, uploadMs, bytesPerPoint, peakRssMb(), restMs,
              onePassMs, lod->gpuBytes() >> 20);
  std::fflush(stdout);
  // Ends without running destructors, so the local exact renderer is not destroyed while the
  // program's renderers still refer to it. Nothing is flushed either, hence the fflush before it.
  std::_Exit(0);
}

struct Run {
  std::string grid;
  std::vector<std::string> rows;
};

Run runChild(const std::string& self, const std::string& grid, bool twoCores, int pixelLimit, long budget) {
  const std::string command = childCommand(
      self, "--case '" + grid + "' " + std::to_string(pixelLimit) + " " + std::to_string(budget), twoCores);
  Run run;
  // If the child cannot be started, the Run stays empty and its figures are printed as failed.
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
      std::string text(line);
      if (!text.empty() && text.back() == '\n') text.pop_back();
      // Lines without a known prefix are dropped, so other output on the child's stdout does no
      // harm.
      if (text.rfind("ROW ", 0) == 0) run.rows.push_back(text.substr(4));
      if (text.rfind("GRID ", 0) == 0) run.grid = text.substr(5);
      if (text.rfind("UNAVAILABLE ", 0) == 0) run.grid = "unavailable: " + text.substr(12);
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
  const char* labels[] = {"build ms", "upload ms", "bytes/point", "peak MB", "last key to exact ms",
                          "exact one pass ms", "GL MB"};
  // The seven words follow the order of the GRID line and of labels; a missing one shows as
  // failed.
  const std::vector<std::string> a = words(all.grid), b = words(two.grid);
  for (int k = 0; k < 7; ++k)
    std::printf("  %-22s %12s %12s\n", labels[k], k < static_cast<int>(a.size()) ? a[k].c_str() : "failed",
                k < static_cast<int>(b.size()) ? b[k].c_str() : "failed");
  std::printf("  %-8s %4s | %9s %8s %7s | %9s %8s %7s | %-17s | %-17s | %-17s | %5s %5s | %5s\n", "camera", "tau",
              "triangles", "frame ms", "sel ms", "2c tris", "frame ms", "sel ms", "lit  %dif %>8 mean",
              "tex  %dif %>8 mean", "wire %dif %>8 mean", "holes", "inner", "used");
  for (std::size_t r = 0; r < all.rows.size(); ++r) {
    // Both children go through cameras and tolerances in the same order, so rows with the same
    // index belong together.
    const std::vector<std::string> x = words(all.rows[r]);
    const std::vector<std::string> y = r < two.rows.size() ? words(two.rows[r]) : std::vector<std::string>();
    if (x.size() < 17) continue;
    // Gives a dash where the two-core run has no such word. The pointer leads into the row's own
    // strings, which outlive the printf.
    auto at = [](const std::vector<std::string>& v, std::size_t k) { return k < v.size() ? v[k].c_str() : "-"; };
    std::printf("  %-8s %4s | %9s %8s %7s | %9s %8s %7s | %5s %5s %5s | %5s %5s %5s | %5s %5s %5s | %5s %5s | %5s\n",
                at(x, 0), at(x, 1), at(x, 2), at(x, 3), at(x, 4), at(y, 2), at(y, 3), at(y, 4), at(x, 5), at(x, 6),
                at(x, 7), at(x, 8), at(x, 9), at(x, 10), at(x, 11), at(x, 12), at(x, 13), at(x, 14), at(x, 15),
                at(x, 16));
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // The child's entry, matching the arguments that runChild puts together.
  if (argc == 5 && std::string(argv[1]) == "--case") return runCase(argv[2], std::atoi(argv[3]), std::atol(argv[4]));
  std::vector<std::string> grids = {"rainier", "4096", "8193", "16385"};
  int pixelLimit = 8193;
  long budget = -1;
  // Options are read in pairs, so an unknown one is skipped with its value and a lone last
  // argument is ignored.
  for (int k = 1; k + 1 < argc; k += 2) {
    if (std::string(argv[k]) == "--grids") {
      grids.clear();
      std::istringstream in(argv[k + 1]);
      std::string item;
      // Grid names are words (rainier, 4096, rough-4096): nothing else goes
      // into the child's command line.
      while (std::getline(in, item, ','))
        if (!item.empty() && item.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-_") == std::string::npos)
          grids.push_back(item);
    } else if (std::string(argv[k]) == "--no-pixels-above") {
      pixelLimit = std::atoi(argv[k + 1]);
    } else if (std::string(argv[k]) == "--budget") {
      budget = std::atol(argv[k + 1]);
    }
  }
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  // readlink adds no terminator, which is why one byte of the buffer was held back.
  self[n] = '\0';
  std::printf("640 x 480; all cores and 2 cores (taskset -c 0,1, LP_NUM_THREADS=2) side by side; pixel columns\n"
              "from the all-cores run against the exact picture: %% differing, %% off by more than 8 levels,\n"
              "mean difference in levels; holes are background pixels where the exact picture shows terrain,\n"
              "inner ones those with exact terrain all around (not on the horizon). Flight: the mean of the\n"
              "60 steps' frames; its pixels are those of the last step. Used: the tolerance in force, raised\n"
              "where the triangle budget held the detail back.\n");
  for (const std::string& grid : grids) {
    // The two runs follow one another, so they do not compete for the cores they are timed on.
    const Run all = runChild(self, grid, false, pixelLimit, budget);
    const Run two = runChild(self, grid, true, pixelLimit, budget);
    printGrid(grid, all, two);
  }
  return 0;
}
