// lod_quality_bench: how far the moving picture strays from the truth.
// Run under xvfb-run -a.
//   lod_quality_bench [--grids NAME,NAME,...] [--budget TRIANGLES]
// Grids are named as bench_grids.h says; --budget sets the moving frames'
// triangle budget (0: none), else the viewer's is in force.
// The truth is the exact picture drawn off-screen at 4 x 4 the view's size
// and box-filtered down. For each grid, camera and tolerance: the excess,
// the share of pixels the level of detail has off the truth by more than 8
// levels less the share the exact picture has (percentage points); holes,
// background pixels where the exact picture shows terrain, inner (terrain
// all around in 5 x 5) and on the horizon; and the raw level of detail
// against the exact picture as a regression signal. Lit, untextured, 640 x
// 480, the moving frames' triangle budget in force as in the viewer. Each
// grid runs in a child process of its own, on all cores: the pictures do
// not depend on the cores (lod_bench gives the 2-core frame times).
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_cameras.h"
#include "bench_frames.h"
#include "bench_grids.h"
#include "shell/gl_view.h"
#include "terrain/app/terrain_program.h"
#include "terrain/render/cached_renderer.h"
#include "terrain/render/lod_renderer.h"

namespace {

TerrainProgram program;

const std::vector<std::string> kDefaultGrids = {
    "rainier-dem", "everest-dem", "fuji-dem", "rainier-dem-4096", "everest-dem-4096", "fuji-dem-4096",
    "rough-4096",  "4096"};
constexpr int kSupersampling = 4;

// Shows the program's window with the grid; false when it cannot.
bool showGrid(const std::string& which) {
  static char name[] = "lod_quality_bench";
  static char* argv[] = {name, nullptr};
  program.init(1, argv, nullptr, 640, 480);
  BenchGrid grid = loadBenchGrid(which, false);
  if (grid.heights.empty()) return false;
  program.changeGrid([&](TerrainGrid& g) { g.replace(std::move(grid.heights), nullptr); });
  program.prepareView();
  program.setAutoRefine(false);
  program.setLevelOfDetail(false);
  program.window->show();
  for (int k = 0; k < 500 && !(program.view->shown() && program.view->valid()); ++k) Fl::wait(0.01);
  for (int k = 0; k < 20; ++k) Fl::wait(0.01);
  if (!program.view->shown()) return false;
  program.view->make_current();
  return true;
}

int runCase(const std::string& which, long budget) {
  if (!showGrid(which)) return 1;
  CachedRenderer exact;
  auto lodOwned = std::make_unique<LodRenderer>(&exact);
  LodRenderer* lod = lodOwned.get();
  if (budget >= 0) lod->setTriangleBudget(static_cast<std::size_t>(budget));
  auto switcher = std::make_unique<SwitchRenderer>();
  SwitchRenderer* s = switcher.get();
  program.useExactRenderer(std::move(switcher));
  program.useMovingRenderer(std::move(lodOwned));
  if (!lod->available()) return 1;
  lod->setMesh(buildLodMesh(program.grid()));
  while (!lod->uploadStep(std::size_t(32) << 20)) {
  }
  exact.prepare(program.grid());
  const int w = program.view->w(), h = program.view->h();
  for (int camera = 0; camera < kBenchCameras; ++camera) {
    TerrainCamera place = program.camera();
    placeBenchCamera(program.grid(), place, static_cast<BenchCamera>(camera));
    program.setCamera(place);
    const std::vector<unsigned char> truth = supersampledFrame(program, *s, &exact, kSupersampling);
    if (truth.empty()) return 1;
    const std::vector<unsigned char> exactFrame = frameThrough(program, *s, &exact, nullptr);
    const double exactOff = compare(truth, exactFrame, w, h).off8;
    for (double tau : {0.5, 1.0, 2.0}) {
      lod->setTolerance(tau);
      const std::vector<unsigned char> lodFrame = frameThrough(program, *s, lod, nullptr);
      const Difference raw = compare(exactFrame, lodFrame, w, h);
      const double lodOff = compare(truth, lodFrame, w, h).off8;
      std::printf("ROW %s %.1f %zu %.2f %.2f %.2f %.2f %d %d %.2f %.2f\n", kBenchCameraNames[camera], tau,
                  lod->lastTriangles(), lod->lastChoice().tolerance, exactOff, lodOff, lodOff - exactOff,
                  raw.innerHoles, raw.holes - raw.innerHoles, raw.differing, raw.off8);
      std::fflush(stdout);
    }
  }
  std::_Exit(0);
}

// A grid's rows as its child printed them.
std::vector<std::string> runChild(const std::string& self, const std::string& grid, long budget) {
  std::vector<std::string> rows;
  const std::string command = "'" + self + "' --case " + grid + " " + std::to_string(budget) + " 2>/dev/null";
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
      std::string text(line);
      if (!text.empty() && text.back() == '\n') text.pop_back();
      if (text.rfind("ROW ", 0) == 0) rows.push_back(text.substr(4));
    }
    pclose(pipe);
  }
  return rows;
}

void printRows(const std::string& grid, const std::vector<std::string>& rows) {
  std::printf("\n== %s ==\n", grid.c_str());
  if (rows.empty()) {
    std::printf("  failed\n");
    return;
  }
  std::printf("  %-8s %4s %9s %5s | %7s %7s %7s | %5s %7s | %6s %6s\n", "camera", "tau", "triangles", "used",
              "exact%", "lod%", "excess", "inner", "horizon", "%dif", "%>8");
  for (const std::string& row : rows) {
    std::istringstream in(row);
    std::string camera;
    double tau, used, exactOff, lodOff, excess, differing, off8;
    long triangles;
    int inner, horizon;
    if (!(in >> camera >> tau >> triangles >> used >> exactOff >> lodOff >> excess >> inner >> horizon >> differing >>
          off8))
      continue;
    std::printf("  %-8s %4.1f %9ld %5.2f | %7.2f %7.2f %7.2f | %5d %7d | %6.2f %6.2f\n", camera.c_str(), tau,
                triangles, used, exactOff, lodOff, excess, inner, horizon, differing, off8);
  }
  std::fflush(stdout);
}

// Grid names reach a shell command: letters, digits and dashes only.
bool plainName(const std::string& name) {
  return !name.empty() && name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") == std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--case") return runCase(argv[2], std::atol(argv[3]));
  std::vector<std::string> grids = kDefaultGrids;
  long budget = -1;
  for (int k = 1; k + 1 < argc; k += 2) {
    if (std::string(argv[k]) == "--budget") budget = std::atol(argv[k + 1]);
    if (std::string(argv[k]) != "--grids") continue;
    grids.clear();
    std::istringstream in(argv[k + 1]);
    std::string item;
    while (std::getline(in, item, ','))
      if (plainName(item)) grids.push_back(item);
  }
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  self[n] = '\0';
  std::printf("640 x 480, lit; truth: the exact picture at %d x %d the size, box-filtered down. Used: the tolerance\n"
              "in force (raised where the triangle budget held detail back). exact%%, lod%%: pixels off the truth\n"
              "by more than 8 levels; excess = lod%% - exact%% (percentage points). Holes: background where the\n"
              "exact picture shows terrain, inner with its terrain all around (5 x 5), else on the horizon.\n"
              "%%dif, %%>8: the level of detail against the exact picture.\n",
              kSupersampling, kSupersampling);
  for (const std::string& grid : grids) printRows(grid, runChild(self, grid, budget));
  return 0;
}
