/*
 * Times one render path on one terrain inside the viewer's own program and passes the figures on
 * as a line of text. measureCase loads the files, shows the window and puts a switchable renderer
 * in as the exact one, then times the texture upload, the geometry build, the first frame and a
 * median for each camera. The helpers share one global program, so it must be initialised and hold
 * a grid before a camera is placed or a frame drawn.
 */
#include "render_bench_case.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "imageio/image_format.h"
#include "math/angles.h"
#include "shell/gl_view.h"
#include "terrain/render/cached_renderer.h"
#include "terrain/render/immediate_renderer.h"
#include "terrain/render/terrain_gl_state.h"
#include "terrain/app/terrain_program.h"
#include "terrain/work/clock.h"

namespace {

TerrainProgram program;

// Draws nothing until a renderer is set, so showing the view costs no frame.
class BenchRenderer : public TerrainRenderer {
 public:
  void render(const TerrainGrid& grid) override {
    if (current) current->render(grid);
  }
  // Not owned: it points at a renderer local to measureCase, which resets it before returning.
  TerrainRenderer* current = nullptr;
};

using Clock = std::chrono::steady_clock;

// One frame as the view draws it, timed until GL has finished it.
double timedFrame() {
  const Clock::time_point start = Clock::now();
  program.draw();
  glFinish();
  return millisecondsSince(start);
}

// Median of at least three frames after one warm-up, more while they are quick.
double medianFrameMs() {
  timedFrame();
  std::vector<double> times;
  // The clock starts after the warm-up. Frames of 10 ms stop at 15, frames of 400 ms at 8 (3200
  // ms), frames of 2 s at 3.
  const Clock::time_point start = Clock::now();
  while (times.size() < 3 || (times.size() < 15 && millisecondsSince(start) < 3000.0)) times.push_back(timedFrame());
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

Vec3 unit(Vec3 v) {
  v.normalize();
  return v;
}

void placeBenchCamera(int camera) {
  TerrainCamera c = program.camera();
  const TerrainGrid& grid = program.grid();
  placeCamera(grid, c);
  // Set on every call, so the wireframe goes off again for the cameras that follow.
  program.setDrawWireframe(camera == kStartWireframe);
  if (camera == kStartCamera || camera == kStartWireframe) {
    program.setCamera(c);
    return;
  }
  const int w = grid.width(), h = grid.height();
  const Vec3 centre = grid.worldVertex(w / 2, h / 2);
  // The longer side in world units: n points span n - 1 gaps, so 1201 points at spacing 10 give
  // 12000 and an overview eye at z = 14400.
  const double side = grid.spacing() * (std::max(w, h) - 1);
  if (camera == kOverviewCamera) {
    // High above the centre, the whole grid in view.
    c.eye = Vec3(centre.x, centre.y, side * 1.2);
    c.dir = Vec3(0.0, 0.0, -1.0);
    // The view is straight down, so the vertical cannot serve as up; the grid's own y direction
    // does.
    c.up = gridToWorld(grid.frame(), Vec3(0.0, 1.0, 0.0));
    program.setCamera(c);
    return;
  }
  // Over the centre, just above the highest ground, looking 50 degrees down
  // along the diagonal: a small part of the grid fills the view.
  double top = 0.0;
  for (int i = 0; i < w; ++i)
    for (int j = 0; j < h; ++j) top = std::max(top, grid.vertex(i, j).z);
  const double down = radians(50.0);
  c.eye = Vec3(centre.x, centre.y, top + 10.0 * grid.spacing());
  // The two equal horizontal parts have a combined length of sqrt(2) cos(down), so the drop needs
  // the same sqrt(2) to make the angle 50 degrees: 1.083 down over 0.909 along.
  c.dir = unit(gridToWorld(grid.frame(), Vec3(std::cos(down), std::cos(down), -std::sqrt(2.0) * std::sin(down))));
  // The inner product points to the right of the view; crossing it with dir gives an up at right
  // angles to dir.
  c.up = unit(cross(cross(c.dir, Vec3(0.0, 0.0, 1.0)), c.dir));
  program.setCamera(c);
}

// Picks the menu items of the choices (see knownChoices).
void pickChoices(const std::string& choices) {
  // "flat" matches none of the picks below and so keeps the default lighting choices.
  const bool all = choices == "all";
  program.setDrawTexture(choices == "textured");
  if (choices == "textured") return;
  const auto pick = [](ShadingGroup group, int value) { program.pickShadingChoice(*shadingMenuItem(group, value)); };
  if (all || choices == "smooth") pick(ShadingGroup::kShading, static_cast<int>(Shading::kSmooth));
  if (all || choices == "sun") pick(ShadingGroup::kLight, static_cast<int>(Light::kSun));
  if (all || choices == "height") pick(ShadingGroup::kColours, static_cast<int>(SurfaceColours::kHeight));
  // The cache builds the normals of the shade model in force.
  glShadeModel(program.settings().shading == Shading::kSmooth ? GL_SMOOTH : GL_FLAT);
}

double peakRssMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  // VmHWM is the peak resident size in kB; the 6 skips the label, and 2048 kB gives 2 MB.
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0.0;
}

}  // namespace

const char* cameraName(int camera) {
  static const char* const names[] = {"start", "start wire", "overview", "low"};
  // The names follow the order of BenchCamera; camera must be below kCameraCount.
  return names[camera];
}

bool knownChoices(const std::string& choices) {
  for (const char* known : {"textured", "flat", "smooth", "sun", "height", "all"})
    if (choices == known) return true;
  return false;
}

bool measureCase(const std::string& path, const std::string& choices, const std::string& heightFile,
                 const std::string& textureFile, CaseResult& result, std::string& error) {
  static char name[] = "render_bench";
  static char* argv[] = {name, nullptr};
  program.init(1, argv, nullptr, 640, 480);
  program.changeGrid([&](TerrainGrid& grid) { grid.replace(GridHeights(readImage(heightFile.c_str(), kFormatByExtension)),
                       readImage(textureFile.c_str(), kFormatByExtension)); });
  if (!program.grid().hasHeights() || !isUsableTexture(program.grid().texture())) {
    error = "cannot read " + heightFile + " or " + textureFile;
    return false;
  }
  program.prepareView();
  program.setDrawTexture(true);
  auto bench = std::make_unique<BenchRenderer>();
  // Ownership moves to the program below, so this plain pointer is kept to switch paths later.
  BenchRenderer* switcher = bench.get();
  // Every frame exact: the paths measured here are the exact ones.
  program.setLevelOfDetail(false);
  program.useMovingRenderer(nullptr);
  program.useExactRenderer(std::move(bench));
  program.window->show();
  // At most 500 waits of up to 10 ms, about five seconds, for the window to appear.
  for (int k = 0; k < 500 && !(program.view->shown() && program.view->valid()); ++k) Fl::wait(0.01);
  if (!program.view->shown()) {
    error = "the view could not be shown";
    return false;
  }
  program.view->make_current();

  // Showing the view ran initGL; this is the upload a new context needs.
  Clock::time_point start = Clock::now();
  uploadTexture(*program.grid().texture());
  glFinish();
  result.uploadMs = millisecondsSince(start);

  ImmediateRenderer reference;
  CachedRenderer cached;
  pickChoices(choices);
  if (path == "cached") {
    start = Clock::now();
    // When this is false, render_bench reports that the cached path fell back to the reference.
    result.cached = cached.prepare(program.grid());
    glFinish();
    result.buildMs = millisecondsSince(start);
    // The cast comes before the product, so a large grid cannot overflow int.
    result.bytesPerPoint = static_cast<double>(cached.geometryBytes()) /
                           (static_cast<double>(program.grid().width()) * program.grid().height());
    switcher->current = &cached;
  } else {
    switcher->current = &reference;
  }

  placeBenchCamera(kStartCamera);
  // Taken before any warm-up, so costs paid only once fall into this figure and not into the
  // medians.
  result.firstFrameMs = timedFrame();
  for (int camera = 0; camera < kCameraCount; ++camera) {
    placeBenchCamera(camera);
    result.medianMs[camera] = medianFrameMs();
  }
  result.peakRssMb = peakRssMb();
  // Both renderers end with this function while the program still holds the switcher; a later draw
  // would otherwise reach a destroyed object.
  switcher->current = nullptr;
  return true;
}

std::string formatResult(const CaseResult& r) {
  std::ostringstream out;
  // The order must match parseResult, which reads by position.
  out << "RESULT " << r.cached << ' ' << r.uploadMs << ' ' << r.buildMs << ' ' << r.firstFrameMs << ' '
      << r.peakRssMb << ' ' << r.bytesPerPoint;
  for (double ms : r.medianMs) out << ' ' << ms;
  return out.str();
}

bool parseResult(const std::string& line, CaseResult& r) {
  std::istringstream in(line);
  std::string tag;
  in >> tag >> r.cached >> r.uploadMs >> r.buildMs >> r.firstFrameMs >> r.peakRssMb >> r.bytesPerPoint;
  for (double& ms : r.medianMs) in >> ms;
  // A line with fewer than all the medians sets the fail bit and is refused, as is one with
  // another tag.
  return tag == "RESULT" && !in.fail();
}
