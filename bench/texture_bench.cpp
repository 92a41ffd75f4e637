// texture_bench: how long the GUI thread is held by a large texture's
// upload, before (gluBuild2DMipmaps in one call) and now (levels made on a
// worker, sent in slices from the viewer's event loop). Run under xvfb-run -a.
//   texture_bench [--sizes N,N,...]   square RGB textures (default 8193,16385)
// Each size runs in a child process of its own, once on all cores and once
// on two (taskset -c 0,1 with LP_NUM_THREADS=2), printed side by side.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_children.h"
#include "bench_viewer.h"
#include "shell/gl_view.h"
#include "terrain/gen/procedural_terrain.h"
#include "terrain/render/terrain_gl_state.h"
#include "terrain/app/terrain_program.h"

namespace {

TerrainProgram program;

using Clock = std::chrono::steady_clock;

void dropTexture() {
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
  glFinish();
}

// Milliseconds to make room for level 0, given no pixels or the pixels.
double allocationMs(int width, int height, const unsigned char* pixels) {
  const Clock::time_point start = Clock::now();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
  glFinish();
  const double ms = millisecondsSince(start);
  dropTexture();
  return ms;
}

int runCase(int size) {
  static char name[] = "texture_bench";
  static char* argv[] = {name, nullptr};
  program.init(1, argv, nullptr, 640, 480);
  std::unique_ptr<Image> heights = generateHeights(257, 257, 7);
  std::unique_ptr<Image> texture = Image::create(size, size, 3);
  if (!heights || !texture) return 1;
  std::uint32_t seed = 1;
  for (std::size_t k = 0; k < texture->size(); ++k)
    texture->pixels[k] = static_cast<unsigned char>((seed = seed * 1664525u + 1013904223u) >> 24);
  program.changeGrid([&](TerrainGrid& grid) { grid.replace(GridHeights(std::move(heights)), std::move(texture)); });
  program.prepareView();
  program.setDrawTexture(true);
  program.window->show();
  for (int k = 0; k < 500 && !(program.view->shown() && program.view->valid()); ++k) Fl::wait(0.01);
  if (!program.view->shown()) return 1;
  // The first upload runs with the first frame; it is waited out here.
  for (int k = 0; k < 20 || program.texture().pending(); ++k) Fl::wait(0.01);
  const Image& image = *program.grid().texture();

  program.view->make_current();
  dropTexture();
  Clock::time_point start = Clock::now();
  uploadTexture(image);
  glFinish();
  const double gluMs = millisecondsSince(start);
  dropTexture();

  int width = 0, height = 0;
  gluTextureFit(image.width, image.height, image.channels, width, height);
  std::vector<unsigned char> level(static_cast<std::size_t>(width) * height * 3, 77);
  const double nullMs = allocationMs(width, height, nullptr);
  const double dataMs = allocationMs(width, height, level.data());
  level = std::vector<unsigned char>();

  // As the viewer does it: the upload starts with initGL, the event loop
  // runs the rest.
  program.textureCache().forget();
  // How late a 5 ms timer is served meanwhile.
  LatenessProbe probe;
  probe.start();
  start = Clock::now();
  program.initGL();
  const double startMs = millisecondsSince(start);
  while (program.texture().pending() && millisecondsSince(start) < 600000.0) Fl::wait(0.5);
  glFinish();
  const double slicedMs = millisecondsSince(start);
  probe.stop();
  // The first frame drawn with the texture.
  start = Clock::now();
  program.view->redraw();
  Fl::flush();
  program.view->make_current();
  glFinish();
  const double frameMs = millisecondsSince(start);
  std::printf("RESULT %d %d %.0f %.0f %.0f %.1f %.0f %.1f %.0f\n", width, height, gluMs, nullMs, dataMs, startMs,
              slicedMs, probe.worstMs(), frameMs);
  return 0;
}

void printFigures(std::istringstream& in) {
  int width = 0, height = 0;
  double glu, null, data, start, sliced, wait, frame;
  in >> width >> height >> glu >> null >> data >> start >> sliced >> wait >> frame;
  std::printf(" %11s %9.0f %9.0f %9.0f %9.1f %9.0f %9.1f %9.0f\n",
              (std::to_string(width) + "x" + std::to_string(height)).c_str(), glu, null, data, start, sliced, wait,
              frame);
}

}  // namespace

int main(int argc, char** argv) {
  return runSizeBenchmark(
      argc, argv, {8193, 16385}, runCase,
      [] {
        std::printf(
            "square RGB textures; GLU: gluBuild2DMipmaps on the GUI thread; room: level 0's glTexImage2D without\n"
            "and with pixels; now: initGL's share, then the event loop until the texture is whole, and the\n"
            "longest a 5 ms timer waited meanwhile; the first textured frame after it\n");
        std::printf("%6s %5s %11s %9s %9s %9s %9s %9s %9s %9s\n", "side", "cores", "GL size", "GLU", "room", "room",
                    "now", "now", "now wait", "frame");
        std::printf("%6s %5s %11s %9s %9s %9s %9s %9s %9s %9s\n", "", "", "", "ms", "null ms", "data ms", "start ms",
                    "whole ms", "max ms", "ms");
      },
      printFigures);
}
