#pragma once

#include <memory>

#include "imageio/image.h"
#include "terrain/terrain_program.h"

// Gives the program a new grid as start-up would (scale, camera placed,
// toggles off) and makes the view run initGL again before its next frame.
void installGrid(TerrainProgram& program, std::unique_ptr<Image> heights, std::unique_ptr<Image> texture);
