#pragma once

#include <memory>

#include "shell/graphics_program.h"
#include "terrain/render/cached_texture.h"
#include "terrain/terrain_camera.h"
#include "terrain/terrain_grid.h"
#include "terrain/render/terrain_renderer.h"

// The terrain viewer: a height image and a texture drawn as a lit grid that
// the arrow and page keys fly the camera over.
class TerrainProgram : public GraphicsProgram {
 public:
  TerrainProgram();
  // Releases the heights, then the texture image.
  ~TerrainProgram();

  void initGL() override;
  void draw() override;
  bool keyPress(int key) override;
  // The first readable file becomes the height image, the next the texture;
  // later ones are ignored.
  void openFile(const char* name) override;

  // The projection and viewing transform of the camera, for draw.
  void setupCamera();

  // The entry point: start-up with the command line, file choosers for what
  // is missing, then the event loop. Returns the exit status.
  int start(int argc, char** argv);
  // Grid scale, camera placement and the Terrain menu; expects init to have
  // run and a height image.
  void prepareView();
  // The one way to give the viewer other terrain once it runs: takes the
  // images, sets the fixed scale, places the camera as at start-up and tells
  // every cache (a new grid revision, the texture forgotten, the view's GL
  // state set again before the next frame). Expects heights.
  void replaceGrid(std::unique_ptr<Image> heights, std::unique_ptr<Image> colours);
  void replaceGrid(std::unique_ptr<HeightField> heights, std::unique_ptr<Image> colours);

  TerrainGrid grid;
  bool drawWireframe = false;
  bool drawTexture = false;
  TerrainCamera camera;
  // How draw sends the grid: geometry cached in buffer objects, which falls
  // back to immediate mode by itself where it cannot cache.
  std::unique_ptr<TerrainRenderer> renderer;
  // The texture, uploaded once per GL context rather than at every resize.
  CachedTexture texture;

 private:
  // What follows a new grid: the fixed scale, the start camera, the caches.
  void gridReplaced();
};
