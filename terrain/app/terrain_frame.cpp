/*
 * Settles what a picture is drawn with: options override settings one by one, a start camera is
 * placed over the grid, and setTerrainFrame turns camera, grid and settings into GL state. It
 * loads projection and modelview first, then texturing and polygon mode, and last hands a
 * ShadingState to applyShading. A tile changes only the matrices, so tiles and the view share all
 * other state.
 */
#include "terrain/app/terrain_frame.h"

#include <GL/gl.h>

#include "terrain/render/terrain_gl_state.h"
#include "terrain/render/terrain_shading_gl.h"

void applyViewerSettings(const ViewerOptions& options, TerrainSettings& settings) {
  if (options.verticalScale) settings.verticalScale = *options.verticalScale;
  if (options.drawTexture) settings.drawTexture = *options.drawTexture;
  if (options.drawWireframe) settings.drawWireframe = *options.drawWireframe;
  if (options.shading) settings.shading = *options.shading;
  if (options.light) settings.light = *options.light;
  if (options.colours) settings.colours = *options.colours;
}

TerrainCamera startCamera(const TerrainGrid& grid, double stepSpacings, const std::optional<StartCamera>& start) {
  TerrainCamera camera;
  placeCamera(grid, camera);
  camera.step = grid.fullSpacing() * stepSpacings;
  // A given start replaces only eye, direction and up, so the step just worked out from the
  // spacing stays.
  if (start) {
    camera.eye = start->eye;
    camera.dir = start->dir;
    camera.up = start->up;
  }
  return camera;
}

bool drawsHeightColours(const TerrainSettings& settings) {
  return !settings.drawTexture && settings.colours == SurfaceColours::kHeight;
}

void setTerrainFrame(const TerrainFrame& frame, const SnapshotTile* tile, ColourResources& colours) {
  glMatrixMode(GL_PROJECTION);
  if (tile)
    glLoadMatrixd(tile->cut.data());
  else
    glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // A tile is given the whole picture's size, not its own, so that every tile of it has the same
  // aspect.
  if (tile)
    loadCamera(frame.camera, frame.grid, tile->pictureWidth, tile->pictureHeight);
  else
    loadCamera(frame.camera, frame.grid, frame.viewWidth, frame.viewHeight);
  if (frame.textured)
    glEnable(GL_TEXTURE_2D);
  else
    glDisable(GL_TEXTURE_2D);
  glPolygonMode(GL_FRONT_AND_BACK, frame.settings.drawWireframe ? GL_LINE : GL_FILL);
  ShadingState shading;
  shading.shading = frame.settings.shading;
  shading.light = frame.settings.light;
  shading.heightColours = drawsHeightColours(frame.settings);
  shading.ramp = frame.settings.heightRamp;
  if (shading.heightColours) shading.range = colours.heights.of(frame.grid);
  shading.frame = frame.grid.frame();
  applyShading(shading, colours.ramp);
}
