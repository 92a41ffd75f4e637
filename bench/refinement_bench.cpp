// refinement_bench: the exact picture at rest, drawn in pieces by the
// viewer's own event loop after a moving frame. Run under xvfb-run -a.
//   refinement_bench [--sizes N,N,...]   generated grids (default 1024,4096,8193)
// Each size runs in a child process of its own, once on all cores and once
// on two (taskset -c 0,1 with LP_NUM_THREADS=2), printed side by side.
// Moving frames come from the level-of-detail renderer, as in the viewer;
// the figures are those of the frame and of the exact pass that follows.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_children.h"
#include "bench_viewer.h"
#include "shell/gl_view.h"
#include "terrain/gen/procedural_terrain.h"
#include "terrain/render/cached_renderer.h"
#include "terrain/render/lod_renderer.h"
#include "terrain/work/memory_budget.h"
#include "terrain/render/terrain_gl_state.h"
#include "terrain/app/terrain_program.h"

namespace {

TerrainProgram program;

using Clock = std::chrono::steady_clock;

// Times every piece as the viewer's loop sees it: the calls and the wait,
// if any, for the rasteriser to take them.
class TimedRenderer : public TerrainRenderer {
 public:
  explicit TimedRenderer(CachedRenderer& inner) : inner_(inner) {}
  void render(const TerrainGrid& grid) override { inner_.render(grid); }
  void planColumns(const TerrainGrid& grid, std::vector<std::size_t>& cells) override {
    inner_.planColumns(grid, cells);
    pieceMs.clear();
  }
  void renderColumns(const TerrainGrid& grid, int first, int last) override {
    const Clock::time_point start = Clock::now();
    inner_.renderColumns(grid, first, last);
    glFlush();
    pieceMs.push_back(millisecondsSince(start));
  }
  std::vector<double> pieceMs;

 private:
  CachedRenderer& inner_;
};

double peakRssMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0.0;
}

struct Result {
  double uploadMs = 0, movingMs = 0, prepareMs = 0, onePassMs = 0, latencyMs = 0, medianPieceMs = 0, worstPieceMs = 0,
         worstWaitMs = 0, peakMb = 0;
  int pieces = 0;
  bool cached = false;
};

int runCase(int size) {
  if (!useGeneratedPair(program, "refinement_bench", size)) return 1;
  CachedRenderer exact;
  auto timed = std::make_unique<TimedRenderer>(exact);
  TimedRenderer* pieces = timed.get();
  program.useMovingRenderer(std::make_unique<LodRenderer>(timed.get()));
  program.useExactRenderer(std::move(timed));
  program.setAutoRefine(false);
  program.window->show();
  for (int k = 0; k < 500 && !(program.view->shown() && program.view->valid()); ++k) Fl::wait(0.01);
  if (!program.view->shown()) return 1;
  for (int k = 0; k < 20; ++k) Fl::wait(0.01);
  Result r;
  program.view->make_current();
  Clock::time_point start = Clock::now();
  program.textureCache().forget();
  program.initGL();
  glFinish();
  r.uploadMs = millisecondsSince(start);
  // The geometry is built before the first pass; the pass itself is timed.
  program.draw();
  start = Clock::now();
  r.cached = exact.prepare(program.grid());
  r.prepareMs = millisecondsSince(start);
  program.setLevelOfDetail(false);
  program.draw();
  glFinish();
  start = Clock::now();
  program.draw();
  glFinish();
  r.onePassMs = millisecondsSince(start);
  program.setLevelOfDetail(true);
  // The level-of-detail data is built at its first frame; then a frame is
  // timed.
  program.draw();
  glFinish();
  start = Clock::now();
  program.draw();
  glFinish();
  r.movingMs = millisecondsSince(start);

  // The last key: a moving frame, then the loop runs until the exact
  // picture is shown.
  program.setAutoRefine(true);
  program.view->redraw();
  Fl::flush();
  start = Clock::now();
  // How late a 5 ms timer is served while the pass runs.
  LatenessProbe probe;
  probe.start();
  while (program.rest().refinement.state() != Refinement::State::kExact && millisecondsSince(start) < 600000.0) Fl::wait(0.5);
  r.latencyMs = millisecondsSince(start);
  probe.stop();
  r.worstWaitMs = probe.worstMs();
  std::vector<double> times = pieces->pieceMs;
  r.pieces = static_cast<int>(times.size());
  std::sort(times.begin(), times.end());
  if (!times.empty()) {
    r.medianPieceMs = times[times.size() / 2];
    r.worstPieceMs = times.back();
  }
  r.peakMb = peakRssMb();
  std::printf("RESULT %d %.1f %.1f %.1f %.1f %.1f %d %.1f %.1f %.1f %.0f\n", r.cached ? 1 : 0, r.uploadMs, r.movingMs,
              r.prepareMs, r.onePassMs, r.latencyMs, r.pieces, r.medianPieceMs, r.worstPieceMs, r.worstWaitMs,
              r.peakMb);
  return 0;
}

void printFigures(std::istringstream& in) {
  int cached = 0, pieces = 0;
  double upload, moving, prepare, onePass, latency, median, worst, wait, peak;
  in >> cached >> upload >> moving >> prepare >> onePass >> latency >> pieces >> median >> worst >> wait >> peak;
  std::printf(" %7s %9.0f %9.1f %9.0f %9.0f %9.0f %6d %8.1f %8.1f %8.1f %8.0f %6.2f\n", cached ? "cache" : "heights",
              upload, moving, prepare, onePass, latency, pieces, median, worst, wait, peak, latency / onePass);
}

}  // namespace

int main(int argc, char** argv) {
  return runSizeBenchmark(
      argc, argv, {1024, 4096, 8193}, runCase,
      [] {
        std::printf("exact cache budget %.1f GB of %.1f GB physical; 640 x 480, textured, start camera\n",
                    exactCacheBudget() / 1e9, physicalMemoryBytes() / 1e9);
        std::printf("%6s %5s %7s %9s %9s %9s %9s %9s %6s %8s %8s %8s %8s %6s\n", "grid", "cores", "exact", "upload",
                    "moving", "prepare", "one pass", "at rest", "pieces", "piece", "worst", "wait", "peak", "rest/");
        std::printf("%6s %5s %7s %9s %9s %9s %9s %9s %6s %8s %8s %8s %8s %6s\n", "", "", "from", "ms", "ms", "ms", "ms",
                    "ms", "", "med ms", "ms", "max ms", "MB", "pass");
      },
      printFigures);
}
