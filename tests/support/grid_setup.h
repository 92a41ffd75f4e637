#pragma once

#include <memory>

#include "imageio/image.h"
#include "terrain/terrain_program.h"

// Gives the program a new grid through replaceGrid (scale, camera placed,
// every cache told, initGL again before the next frame), toggles off.
void installGrid(TerrainProgram& program, std::unique_ptr<Image> heights, std::unique_ptr<Image> texture);
