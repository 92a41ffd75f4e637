// lod_bench: the level-of-detail renderer against the exact picture on real
// and generated grids. Run under xvfb-run -a.
//   lod_bench [--grids rainier,4096,8193,16385] [--no-pixels-above N]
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

#include "imageio/image_format.h"
#include "shell/clear_colour.h"
#include "shell/gl_view.h"
#include "terrain/view/navigation.h"
#include "terrain/gen/procedural_terrain.h"
#include "terrain/render/cached_renderer.h"
#include "terrain/render/lod_renderer.h"
#include "terrain/render/terrain_gl_state.h"
#include "terrain/app/terrain_program.h"
#include "terrain/work/clock.h"
#include "terrain/work/cores.h"

namespace {

TerrainProgram program;

using Clock = std::chrono::steady_clock;

// Hands the frame to whichever renderer is set.
class SwitchRenderer : public TerrainRenderer {
 public:
  void render(const TerrainGrid& grid) override {
    if (current) current->render(grid);
  }
  void planColumns(const TerrainGrid& grid, std::vector<std::size_t>& cells) override {
    if (current)
      current->planColumns(grid, cells);
    else
      cells.clear();
  }
  void renderColumns(const TerrainGrid& grid, int first, int last) override {
    if (current) current->renderColumns(grid, first, last);
  }
  TerrainRenderer* current = nullptr;
};

double peakRssMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0.0;
}

std::vector<unsigned char> frameThrough(SwitchRenderer& s, TerrainRenderer* r, double* ms) {
  s.current = r;
  program.view->make_current();
  const Clock::time_point start = Clock::now();
  program.draw();
  glFinish();
  if (ms) *ms = millisecondsSince(start);
  const int w = program.view->w(), h = program.view->h();
  std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  glPopClientAttrib();
  return rgb;
}

struct Difference {
  double differing = 0, off8 = 0, mean = 0;  // shares of pixels, mean levels
  int holes = 0, innerHoles = 0;
};

Difference compare(const std::vector<unsigned char>& exact, const std::vector<unsigned char>& lod, int w, int h) {
  Difference d;
  long total = 0;
  int differing = 0, off8 = 0;
  auto grey = [](const std::vector<unsigned char>& f, std::size_t k) {
    return f[k] == kClearGreyByte && f[k + 1] == kClearGreyByte && f[k + 2] == kClearGreyByte;
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t k = (static_cast<std::size_t>(y) * w + x) * 3;
      int largest = 0;
      for (int c = 0; c < 3; ++c) {
        const int step = std::abs(static_cast<int>(exact[k + c]) - static_cast<int>(lod[k + c]));
        largest = std::max(largest, step);
        total += step;
      }
      differing += largest > 0;
      off8 += largest > 8;
      if (grey(lod, k) && !grey(exact, k)) {
        ++d.holes;
        bool inner = true;
        for (int dy = -2; dy <= 2 && inner; ++dy)
          for (int dx = -2; dx <= 2 && inner; ++dx) {
            const int nx = x + dx, ny = y + dy;
            inner = nx >= 0 && ny >= 0 && nx < w && ny < h && !grey(exact, (static_cast<std::size_t>(ny) * w + nx) * 3);
          }
        d.innerHoles += inner;
      }
    }
  d.differing = 100.0 * differing / (static_cast<double>(w) * h);
  d.off8 = 100.0 * off8 / (static_cast<double>(w) * h);
  d.mean = static_cast<double>(total) / (3.0 * w * h);
  return d;
}

Vec3 unit(Vec3 v) {
  v.normalize();
  return v;
}

enum Camera { kStart, kLow, kOverview, kFlight, kCameras };
const char* const kCameraNames[] = {"start", "low", "overview", "flight"};

// The flight: 60 key steps from the start, forward with turns, slides and
// a climb now and then.
struct Key {
  int key;
  bool alt;
};
Key flightKey(int step) {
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

void placeCamera(Camera camera) {
  TerrainCamera c = program.camera();
  const TerrainGrid& grid = program.grid();
  placeCamera(grid, c);
  const int w = grid.width(), h = grid.height();
  const Vec3 centre = grid.worldVertex(w / 2, h / 2);
  const double side = grid.spacing() * (std::max(w, h) - 1);
  if (camera == kOverview) {
    c.eye = Vec3(centre.x, centre.y, side * 1.2);
    c.dir = Vec3(0.0, 0.0, -1.0);
    c.up = gridToWorld(grid.frame(), Vec3(0.0, 1.0, 0.0));
  } else if (camera == kLow) {
    // Over the centre, 40 spacings above its ground, looking down the
    // diagonal: a small part of the grid fills the view.
    c.eye = Vec3(centre.x, centre.y, centre.z + 40.0 * grid.spacing());
    c.dir = unit(gridToWorld(grid.frame(), Vec3(1.0, 0.35, -0.45)));
    c.up = unit(cross(cross(c.dir, Vec3(0.0, 0.0, 1.0)), c.dir));
  }
  program.setCamera(c);
}

// The camera after the k-th step of the flight.
void flightStep(int k) {
  TerrainCamera c = program.camera();
  navigate(c, flightKey(k).key, flightKey(k).alt);
  program.setCamera(c);
}

void setMode(int mode) {
  program.setDrawTexture(mode == 1);
  program.setDrawWireframe(mode == 2);
}

int runCase(const std::string& which, int pixelLimit) {
  static char name[] = "lod_bench";
  static char* argv[] = {name, nullptr};
  program.init(1, argv, nullptr, 640, 480);
  std::unique_ptr<Image> heights, texture;
  if (which == "rainier") {
    heights = readImage(RAINIER_HEIGHT, kFormatByExtension);
    texture = readImage(RAINIER_TEXTURE, kFormatByExtension);
  } else {
    const int n = std::atoi(which.c_str());
    heights = generateHeights(n, n, 7);
    if (heights && n <= pixelLimit) texture = shadeTerrain(*heights);
  }
  if (!heights) return 1;
  const bool pixels = std::max(heights->width, heights->height) <= pixelLimit;
  program.changeGrid([&](TerrainGrid& grid) { grid.replace(GridHeights(std::move(heights)), std::move(texture)); });
  program.prepareView();
  CachedRenderer exact;
  auto lodOwned = std::make_unique<LodRenderer>(&exact);
  LodRenderer* lod = lodOwned.get();
  auto switcher = std::make_unique<SwitchRenderer>();
  SwitchRenderer* s = switcher.get();
  program.useExactRenderer(std::move(switcher));
  program.useMovingRenderer(std::move(lodOwned));
  program.setAutoRefine(false);
  program.setLevelOfDetail(false);
  program.window->show();
  for (int k = 0; k < 500 && !(program.view->shown() && program.view->valid()); ++k) Fl::wait(0.01);
  if (!program.view->shown()) return 1;
  for (int k = 0; k < 20; ++k) Fl::wait(0.01);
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
  while (!lod->uploadStep(std::size_t(32) << 20)) {
  }
  glFinish();
  const double uploadMs = millisecondsSince(start);
  // Exact frames need the cache built once.
  if (pixels) exact.prepare(program.grid());

  const double tolerances[] = {0.5, 1.0, 2.0};
  const int w = program.view->w(), h = program.view->h();
  for (int camera = 0; camera < kCameras; ++camera) {
    std::vector<unsigned char> exactFrames[3];
    auto place = [&] {
      placeCamera(camera == kFlight ? kStart : static_cast<Camera>(camera));
      if (camera == kFlight)
        for (int k = 0; k < 60; ++k) flightStep(k);
    };
    if (pixels) {
      place();
      for (int mode = 0; mode < 3; ++mode) {
        setMode(mode);
        if (mode == 1 && !program.grid().texture()) continue;
        exactFrames[mode] = frameThrough(*s, &exact, nullptr);
      }
    }
    for (double tau : tolerances) {
      lod->setTolerance(tau);
      setMode(0);
      double frameMs = 0.0, selectMs = 0.0, triangles = 0.0;
      if (camera == kFlight) {
        // Every step's frame, after the finest chunks of the start were made.
        placeCamera(kStart);
        frameThrough(*s, lod, nullptr);
        for (int k = 0; k < 60; ++k) {
          flightStep(k);
          double ms = 0.0;
          frameThrough(*s, lod, &ms);
          frameMs += ms / 60.0;
          selectMs += lod->lastSelectMs() / 60.0;
          triangles += static_cast<double>(lod->lastTriangles()) / 60.0;
        }
      } else {
        place();
        frameThrough(*s, lod, nullptr);
        std::vector<double> times;
        const Clock::time_point begin = Clock::now();
        while (times.size() < 3 || (times.size() < 9 && millisecondsSince(begin) < 1500.0)) {
          double ms = 0.0;
          frameThrough(*s, lod, &ms);
          times.push_back(ms);
        }
        std::sort(times.begin(), times.end());
        frameMs = times[times.size() / 2];
        selectMs = lod->lastSelectMs();
        triangles = static_cast<double>(lod->lastTriangles());
      }
      std::printf("ROW %s %.1f %.0f %.2f %.3f", kCameraNames[camera], tau, triangles, frameMs, selectMs);
      int holes = -1, innerHoles = -1;
      for (int mode = 0; mode < 3; ++mode) {
        if (!pixels || exactFrames[mode].empty()) {
          std::printf(" - - -");
          continue;
        }
        place();
        setMode(mode);
        const Difference d = compare(exactFrames[mode], frameThrough(*s, lod, nullptr), w, h);
        std::printf(" %.2f %.2f %.2f", d.differing, d.off8, d.mean);
        if (mode == 0) {
          holes = d.holes;
          innerHoles = d.innerHoles;
        }
      }
      std::printf(" %d %d\n", holes, innerHoles);
      std::fflush(stdout);
    }
  }

  // The last key of a flight at the default tolerance: a moving frame, then
  // the viewer's own loop until the exact picture is shown; against one
  // exact frame of the same view.
  double restMs = -1.0, onePassMs = 0.0;
  if (pixels) {
    lod->setTolerance(1.0);
    setMode(0);
    placeCamera(kStart);
    for (int k = 0; k < 60; ++k) flightStep(k);
    frameThrough(*s, &exact, nullptr);
    frameThrough(*s, &exact, &onePassMs);
    s->current = &exact;
    program.setLevelOfDetail(true);
    program.setAutoRefine(true);
    start = Clock::now();
    program.view->redraw();
    Fl::flush();
    while (program.rest().refinement.state() != Refinement::State::kExact && millisecondsSince(start) < 600000.0) Fl::wait(0.5);
    restMs = millisecondsSince(start);
    program.setAutoRefine(false);
    program.setLevelOfDetail(false);
  }
  std::printf("GRID %.0f %.0f %.2f %.0f %.0f %.0f %zu\n", buildMs, uploadMs, bytesPerPoint, peakRssMb(), restMs,
              onePassMs, lod->gpuBytes() >> 20);
  std::fflush(stdout);
  std::_Exit(0);
}

struct Run {
  std::string grid;
  std::vector<std::string> rows;
};

Run runChild(const std::string& self, const std::string& grid, bool twoCores, int pixelLimit) {
  const std::string command = std::string(twoCores ? "LP_NUM_THREADS=2 taskset -c 0,1 " : "") + "'" + self +
                              "' --case " + grid + " " + std::to_string(pixelLimit) + " 2>/dev/null";
  Run run;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
      std::string text(line);
      if (!text.empty() && text.back() == '\n') text.pop_back();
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
  const std::vector<std::string> a = words(all.grid), b = words(two.grid);
  for (int k = 0; k < 7; ++k)
    std::printf("  %-22s %12s %12s\n", labels[k], k < static_cast<int>(a.size()) ? a[k].c_str() : "failed",
                k < static_cast<int>(b.size()) ? b[k].c_str() : "failed");
  std::printf("  %-8s %4s | %9s %8s %7s | %9s %8s %7s | %-17s | %-17s | %-17s | %5s %5s\n", "camera", "tau",
              "triangles", "frame ms", "sel ms", "2c tris", "frame ms", "sel ms", "lit  %dif %>8 mean",
              "tex  %dif %>8 mean", "wire %dif %>8 mean", "holes", "inner");
  for (std::size_t r = 0; r < all.rows.size(); ++r) {
    const std::vector<std::string> x = words(all.rows[r]);
    const std::vector<std::string> y = r < two.rows.size() ? words(two.rows[r]) : std::vector<std::string>();
    if (x.size() < 16) continue;
    auto at = [](const std::vector<std::string>& v, std::size_t k) { return k < v.size() ? v[k].c_str() : "-"; };
    std::printf("  %-8s %4s | %9s %8s %7s | %9s %8s %7s | %5s %5s %5s | %5s %5s %5s | %5s %5s %5s | %5s %5s\n",
                at(x, 0), at(x, 1), at(x, 2), at(x, 3), at(x, 4), at(y, 2), at(y, 3), at(y, 4), at(x, 5), at(x, 6),
                at(x, 7), at(x, 8), at(x, 9), at(x, 10), at(x, 11), at(x, 12), at(x, 13), at(x, 14), at(x, 15));
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--case") return runCase(argv[2], std::atoi(argv[3]));
  std::vector<std::string> grids = {"rainier", "4096", "8193", "16385"};
  int pixelLimit = 8193;
  for (int k = 1; k + 1 < argc; k += 2) {
    if (std::string(argv[k]) == "--grids") {
      grids.clear();
      std::istringstream in(argv[k + 1]);
      std::string item;
      while (std::getline(in, item, ',')) grids.push_back(item);
    } else if (std::string(argv[k]) == "--no-pixels-above") {
      pixelLimit = std::atoi(argv[k + 1]);
    }
  }
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  self[n] = '\0';
  std::printf("640 x 480; all cores and 2 cores (taskset -c 0,1, LP_NUM_THREADS=2) side by side; pixel columns\n"
              "from the all-cores run against the exact picture: %% differing, %% off by more than 8 levels,\n"
              "mean difference in levels; holes are background pixels where the exact picture shows terrain,\n"
              "inner ones those with exact terrain all around (not on the horizon). Flight: the mean of the\n"
              "60 steps' frames; its pixels are those of the last step.\n");
  for (const std::string& grid : grids) {
    const Run all = runChild(self, grid, false, pixelLimit);
    const Run two = runChild(self, grid, true, pixelLimit);
    printGrid(grid, all, two);
  }
  return 0;
}
