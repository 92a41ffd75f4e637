#pragma once

#include <memory>
#include <vector>

#include "imageio/image.h"
#include "terrain/terrain_program.h"
#include "view_readback.h"

// One RGB frame read back from the view, rows top first.
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;

  const unsigned char* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
  // Pixels in rows [top, bottom) that are exactly (r, g, b).
  int count(int top, int bottom, int r, int g, int b) const;
};

// The process's one terrain program, built and shown once with a
// 640 x 480 view on the display the tests run under.
TerrainProgram& shownProgram();

// Gives the program a new grid (scaled, camera placed, toggles off) and
// makes the view run initGL again before its next frame.
void useGrid(std::unique_ptr<Image> heights, std::unique_ptr<Image> texture);

// Draws one frame through the view's own draw (initGL first when the view
// is not valid) and reads it back from the back buffer before any swap.
Frame drawFrame();

// Sizes the view and lets the toolkit carry the resize out.
void resizeTestView(int width, int height);

