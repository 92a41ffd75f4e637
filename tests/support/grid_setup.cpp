#include "grid_setup.h"

#include "shell/gl_view.h"

// Takes both images from the caller, passes them to replaceGrid, then clears both toggles.
void installGrid(TerrainProgram& program, std::unique_ptr<Image> heights, std::unique_ptr<Image> texture) {
  program.replaceGrid(std::move(heights), std::move(texture));
  program.drawTexture = false;
  program.drawWireframe = false;
}
