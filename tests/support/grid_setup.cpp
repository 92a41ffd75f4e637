#include "grid_setup.h"

#include "shell/gl_view.h"
#include "terrain/terrain_camera.h"

void installGrid(TerrainProgram& program, std::unique_ptr<Image> heights, std::unique_ptr<Image> texture) {
  program.grid.heightImage = std::move(heights);
  program.grid.textureImage = std::move(texture);
  setGridScale(program.grid);
  program.camera = TerrainCamera();
  placeCamera(program.grid, program.camera);
  program.drawTexture = false;
  program.drawWireframe = false;
  program.view->invalidate();
}
