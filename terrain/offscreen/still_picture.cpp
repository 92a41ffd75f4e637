/*
 * Draws one picture of the terrain and writes it to a file. The files and options fill a scene, a
 * saved view may then replace its settings and camera, and the picture is drawn tile by tile and
 * saved. The order matters: the grid's scale is set before the camera is placed, and the texture
 * is uploaded before the choice to draw with it. Warnings go to standard error and drawing goes
 * on; failures come back as a message with status 1.
 */
#include "terrain/offscreen/still_picture.h"

#include <GL/gl.h>

#include <iostream>
#include <memory>

#include "imageio/image_format.h"
#include "shell/offscreen_picture.h"
#include "shell/snapshot_texts.h"
#include "terrain/app/program_state.h"
#include "terrain/app/terrain_frame.h"
#include "terrain/files/terrain_files.h"
#include "terrain/grid/vertical_scale.h"
#include "terrain/readout/ground_clearance.h"
#include "terrain/render/cached_renderer.h"
#include "terrain/render/cached_texture.h"
#include "terrain/render/terrain_gl_state.h"
#include "terrain/views/view_list.h"
#include "terrain/views/views_file.h"

namespace {

// The view's size unless --size gives one, as in the viewer.
constexpr PixelSize kDefaultView{640, 480};

// The saved view --view names, as the viewer puts it back: its choices, the
// scale, the step and the camera. False when none of that name is saved.
bool restoreNamedView(const std::string& name, const std::string& heightsName, TerrainGrid& grid,
                      TerrainSettings& settings, TerrainCamera& camera) {
  const ParsedViews parsed = readViewsFile(viewsFilePath());
  // Problems in the views file are only reported; the entries that were parsed are still searched.
  for (const std::string& problem : parsed.problems) std::cerr << "terrain-render: " << problem << std::endl;
  const std::optional<SavedView> saved = findView(parsed.entries, viewsKey(heightsName), name);
  if (!saved) return false;
  // A view saved without picture choices leaves the shading, light, colours and ramp as the
  // options set them.
  if (const std::optional<PictureChoices>& picture = saved->picture) {
    settings.shading = picture->shading;
    settings.light = picture->light;
    settings.colours = picture->colours;
    settings.heightRamp = picture->ramp;
  }
  settings.drawWireframe = saved->drawWireframe;
  settings.drawTexture = saved->drawTexture;
  settings.keepAboveGround = saved->keepAboveGround;
  settings.stepSpacings = saved->stepSpacings;
  settings.trueScale = saved->trueScale;
  settings.verticalScale = saved->verticalScale;
  // Taken before setGridScale changes the grid, since followScale needs both the old scale and the
  // new one.
  const GridScale before = grid.scale();
  setGridScale(grid, settings.trueScale, settings.verticalScale);
  followScale(camera, before, grid);
  // Written after followScale, so the saved values stand exactly as they were saved.
  camera.eye = saved->eye;
  camera.dir = saved->dir;
  camera.up = saved->up;
  camera.zNear = saved->zNear;
  camera.zFar = saved->zFar;
  // The step is saved in grid spacings: 3 spacings on a grid of spacing 0.5 give a step of 1.5.
  camera.step = grid.spacing() * saved->stepSpacings;
  // Comes last because it compares the restored eye with the surface at the restored scale.
  if (settings.keepAboveGround) raiseAboveGround(camera, grid);
  return true;
}

// What draws the picture: the grid and how it is seen, and the GL caches.
struct Scene {
  TerrainGrid grid;
  TerrainSettings settings;
  TerrainCamera camera;
  CachedRenderer renderer;
  CachedTexture texture;
  ColourResources colours;
  bool textured = false;
};

// Reads the files into the scene's grid; false with the reason when one
// named could not be read.
bool readScene(const StillRequest& request, Scene& scene, std::string& message) {
  // Each file named takes a role in turn, as the viewer's do; one that
  // could not be read leaves the last role empty.
  StartupFiles files;
  for (const std::string& name : request.files) takeStartupFile(files, name.c_str());
  // With two or more names the texture must have been read too; heights alone are enough only when
  // a single file is named.
  if (files.heights.empty() || (request.files.size() >= 2 && !files.texture)) {
    message = "no snapshot: not every file named could be read";
    return false;
  }
  const std::string heightsName = files.heightsName;
  scene.grid.replace(std::move(files.heights), std::move(files.texture));
  applyViewerSettings(request.options, scene.settings);
  // Scaled before startCamera, which places the camera from the grid as it then is.
  setGridScale(scene.grid, scene.settings.trueScale, scene.settings.verticalScale);
  scene.camera = startCamera(scene.grid, scene.settings.stepSpacings, request.options.camera);
  const std::optional<std::string>& view = request.options.view;
  // Runs over the start camera, so a name that is not found leaves that camera in use, with a
  // warning.
  if (view && !restoreNamedView(*view, heightsName, scene.grid, scene.settings, scene.camera))
    std::cerr << "terrain-render: no view named \"" << *view << "\" is saved for " << viewsKey(heightsName)
              << "; starting at the start camera" << std::endl;
  return true;
}

}  // namespace

int renderStill(const StillRequest& request, std::string& message) {
  auto scene = std::make_unique<Scene>();
  if (!readScene(request, *scene, message)) return 1;
  const PixelSize view = request.options.viewSize.value_or(kDefaultView);
  PixelSize size;
  const SnapshotSize snapshotSize = request.options.snapshotSize.value_or(SnapshotSize());
  // A size over the limit ends here, before any GL work is done.
  if (!snapshotPixels(snapshotSize, view.width, view.height, size)) {
    message = "Could not save a snapshot: " + snapshotSizeText(snapshotSize) + " the view of " +
              std::to_string(view.width) + " x " + std::to_string(view.height) + " pixels is larger than " +
              std::to_string(kLargestSnapshotSide) + " x " + std::to_string(kLargestSnapshotSide) + ".";
    return 1;
  }
  Scene& s = *scene;
  setTerrainGLState(s.grid);
  s.texture.upload(s.grid.texture());
  s.texture.finish();
  // Asked after finish(), when the upload is over; a refused texture does not stop the picture.
  if (s.texture.takeRefusalNotice())
    std::cerr << "terrain-render: GL refused the texture; the terrain is drawn untextured" << std::endl;
  // Three things must hold: the settings want the texture, the grid has a usable one, and GL took
  // it.
  s.textured = s.settings.drawTexture && isUsableTexture(s.grid.texture()) && !s.texture.refused();
  // The frame is given the view's size, while drawOffscreenPicture gets the picture's; each tile
  // tells setTerrainFrame which part to draw.
  const TerrainFrame frame{s.grid, s.camera, s.settings, s.textured, view.width, view.height};
  std::string reason;
  std::unique_ptr<Image> picture = drawOffscreenPicture(
      size.width, size.height, kLargestSnapshotTile,
      [&](const SnapshotTile& tile) {
        // Cleared for each tile, so that no colour or depth already in the buffers shows through
        // or hides the terrain.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        setTerrainFrame(frame, &tile, s.colours);
        s.renderer.render(s.grid);
      },
      &reason);
  if (!picture) {
    message = "Could not save a snapshot: " + reason + ".";
    return 1;
  }
  const std::string& path = request.options.snapshotFile;
  if (writeImage(path.c_str(), *picture, kFormatByExtension, &reason)) return 0;
  message = snapshotFailureText(path, reason);
  return 1;
}
