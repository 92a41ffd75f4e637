/*
 * Builds one terrain program on first use and draws single frames from it for the GL tests.
 * useGrid, drawFrame and resizeTestView reach the program through shownProgram, so whichever runs
 * first opens the window. The grid and view size stay as the last caller left them.
 */
#include "gl_fixture.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/gl.h>

#include <algorithm>
#include <cstdlib>

#include "shell/gl_view.h"
#include "grid_setup.h"
#include "view_readback.h"
#include "test_images.h"

int Frame::count(int top, int bottom, int r, int g, int b) const {
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < width; ++x) {
      const unsigned char* p = at(x, y);
      if (p[0] == r && p[1] == g && p[2] == b) ++n;
    }
  return n;
}

namespace {

TerrainProgram program;

}  // namespace

TerrainProgram& shownProgram() {
  static bool shown = false;
  if (!shown) {
    // Set before building, so a call made during the build returns program instead of starting
    // again.
    shown = true;
    // Static, so the argument strings outlive the call to init.
    static char name[] = "terrain_gl_tests";
    static char* argv[] = {name, nullptr};
    program.init(1, argv, nullptr, 640, 480);
    // Two points each way are the least that form a cell, so the view has a grid before its first
    // frame.
    program.grid.heightImage = filledImage(2, 2, 1, 0);
    program.prepareView();
    program.window->show();
    // Handles events until the view is ready, for at most 500 short waits, then carries on either
    // way.
    for (int k = 0; k < 500 && !(program.view->shown() && program.view->valid()); ++k) Fl::wait(0.01);
    settleToolkit();
  }
  return program;
}

void useGrid(std::unique_ptr<Image> heights, std::unique_ptr<Image> texture) {
  installGrid(shownProgram(), std::move(heights), std::move(texture));
}

Frame drawFrame() {
  TerrainProgram& p = shownProgram();
  Frame frame;
  frame.rgb = drawAndReadBack(*p.view);
  frame.width = p.view->w();
  frame.height = p.view->h();
  // GL gives the bottom row first.
  const size_t row = static_cast<size_t>(frame.width) * 3;
  // Each turn swaps a row with its mirror: of 480 rows, 0 goes with 479 and, last, 239 with 240.
  for (int y = 0; y < frame.height / 2; ++y)
    std::swap_ranges(frame.rgb.begin() + y * row, frame.rgb.begin() + (y + 1) * row,
                     frame.rgb.begin() + (frame.height - 1 - y) * row);
  return frame;
}

void resizeTestView(int width, int height) {
  TerrainProgram& p = shownProgram();
  p.resizeView(width, height);
  settleToolkit();
}
