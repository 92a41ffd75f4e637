#pragma once

#include <cstddef>
#include <vector>

#include "terrain/app/terrain_program.h"
#include "terrain/render/terrain_renderer.h"

// What the benchmarks that compare pictures share: frames drawn through a
// chosen renderer and read back, and how two frames differ.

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


// Draws the program's frame through r (the program's renderer being s, and
// its level of detail off) and reads the back buffer, rows bottom first;
// the drawing's time into ms when given.
std::vector<unsigned char> frameThrough(TerrainProgram& program, SwitchRenderer& s, TerrainRenderer* r, double* ms);

// The same frame drawn off-screen at factor times the view's width and
// height, its matrices those of the view, then box-filtered down to the
// view's size: the picture as a finer sampling of the same view sees it.
// Empty when GL cannot make the off-screen target.
std::vector<unsigned char> supersampledFrame(TerrainProgram& program, SwitchRenderer& s, TerrainRenderer* r,
                                             int factor);

// How far frame b strays from frame a, both w x h RGB: the shares of pixels
// (percent) differing at all and by more than 8 levels in a channel, the
// mean difference in levels; holes are background pixels of b where a
// shows terrain, inner ones those with a's terrain all around (5 x 5).
struct Difference {
  double differing = 0, off8 = 0, mean = 0;
  int holes = 0, innerHoles = 0;
};
Difference compare(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int w, int h);
