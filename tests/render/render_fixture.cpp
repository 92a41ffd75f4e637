/*
 * Keeps one terrain program for the whole process and lets tests swap its grid, resize its view,
 * draw a frame and compare the pixels read back. The helpers that touch the program go through
 * shownProgram, so whichever runs first builds and shows the window.
 */
#include "render_fixture.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/gl.h>

#include <cstdlib>
#include <cstring>

#include "shell/gl_view.h"
#include "grid_setup.h"
#include "view_readback.h"
#include "terrain/terrain_gl_state.h"

namespace {

TerrainProgram program;

}  // namespace

int differingPixels(const Frame& a, const Frame& b) {
  int n = 0;
  // Only whole pixels present in both frames are compared, so a shorter frame hides the rest:
  // callers must check the sizes themselves.
  for (std::size_t k = 0; k + 2 < a.rgb.size() && k + 2 < b.rgb.size(); k += 3)
    n += std::memcmp(&a.rgb[k], &b.rgb[k], 3) != 0;
  return n;
}

int paintedPixels(const Frame& frame) {
  constexpr unsigned char kClear = 166;  // 0.65 as a byte
  int n = 0;
  for (std::size_t k = 0; k + 2 < frame.rgb.size(); k += 3)
    n += frame.rgb[k] != kClear || frame.rgb[k + 1] != kClear || frame.rgb[k + 2] != kClear;
  return n;
}

TerrainProgram& shownProgram() {
  static bool shown = false;
  if (!shown) {
    shown = true;
    static char name[] = "render_tests";
    static char* argv[] = {name, nullptr};
    program.init(1, argv, nullptr, 640, 480);
    // A flat 2 x 2 grid of one channel, hence the 4 bytes cleared below, gives the view something
    // to prepare from.
    program.grid.heightImage = Image::create(2, 2, 1);
    std::memset(program.grid.heightImage->pixels, 0, 4);
    program.prepareView();
    program.renderer = std::make_unique<SwitchRenderer>();
    program.window->show();
    // Waits at most about 5 seconds, 500 turns of 10 ms, then goes on either way.
    for (int k = 0; k < 500 && !(program.view->shown() && program.view->valid()); ++k) Fl::wait(0.01);
    settleToolkit();
  }
  return program;
}

// The cast holds only while the program keeps the renderer that shownProgram gave it.
SwitchRenderer& switchRenderer() { return static_cast<SwitchRenderer&>(*shownProgram().renderer); }

void useGrid(std::unique_ptr<Image> heights, std::unique_ptr<Image> texture) {
  TerrainProgram& p = shownProgram();
  installGrid(p, std::move(heights), std::move(texture));
  // The texture lives in the context, which stays the same across grids.
  p.view->make_current();
  if (isUsableTexture(p.grid.textureImage.get())) uploadTexture(*p.grid.textureImage);
}

Frame drawFrame() {
  TerrainProgram& p = shownProgram();
  Frame frame;
  frame.rgb = drawAndReadBack(*p.view);
  frame.width = p.view->w();
  frame.height = p.view->h();
  return frame;
}

void resizeTestView(int width, int height) {
  TerrainProgram& p = shownProgram();
  p.resizeView(width, height);
  settleToolkit();
}
