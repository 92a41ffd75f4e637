#pragma once

#include <memory>
#include <vector>

#include "imageio/image.h"
#include "terrain/terrain_program.h"
#include "terrain/render/terrain_renderer.h"
#include "view_readback.h"

// One RGB frame read back from the view, bottom row first as GL gives it.
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
};

// Pixels whose colour differs between two frames of one size.
int differingPixels(const Frame& a, const Frame& b);
// Pixels that are not the clear colour.
int paintedPixels(const Frame& frame);

// Hands each frame to whichever renderer it points at, so one program can
// draw the same view through several renderers. Draws nothing while unset.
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


// The process's one terrain program, built and shown once with a 640 x 480
// view, drawing through switchRenderer().
TerrainProgram& shownProgram();
SwitchRenderer& switchRenderer();

// Gives the program a new grid (scaled, camera placed, toggles off), uploads
// its texture and makes the view run initGL again before its next frame.
void useGrid(std::unique_ptr<Image> heights, std::unique_ptr<Image> texture);

// Draws one frame through the view's draw and reads it back (drawAndReadBack).
Frame drawFrame();

// Sizes the view and lets the toolkit carry the resize out.
void resizeTestView(int width, int height);
