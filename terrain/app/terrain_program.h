#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/graphics_program.h"
#include "terrain/app/command_line.h"
#include "terrain/app/grid_loader.h"
#include "terrain/app/program_state.h"
#include "terrain/app/shading_menu.h"
#include "terrain/app/toolkit_callback.h"
#include "terrain/files/map_locator.h"
#include "terrain/view/mouse_navigation.h"
#include "terrain/readout/pointer_readout.h"
#include "terrain/work/preparation.h"
#include "terrain/exact/refinement.h"
#include "terrain/render/cached_texture.h"
#include "terrain/view/terrain_camera.h"
#include "terrain/grid/terrain_grid.h"
#include "terrain/render/terrain_renderer.h"

class Fl_Widget;
class Fl_Progress;
struct StartupFiles;

// The terrain viewer: a height image and a texture drawn as a lit grid that
// the arrow and page keys and the mouse fly the camera over, with what lies
// under the pointer in the status line.
class TerrainProgram : public GraphicsProgram {
 public:
  TerrainProgram();
  // Releases the heights, then the texture image.
  ~TerrainProgram();

  void initGL() override;
  // A moving frame while input arrives (see Refinement), else the exact one.
  void draw() override;
  // Always the exact picture, in one pass.
  void drawForSnapshot() override;
  // The same picture at the tile's picture size, cut to the tile.
  void drawSnapshotTile(const SnapshotTile& tile) override;
  // File > Snapshot: for a tiled model drawn from its tiles, asks for the
  // file at once, then waits for the tiles the picture needs as --snapshot
  // does (the progress bar counting them, the event loop answering) and
  // writes it once they are in or the time is up, saying then how many were
  // missing; a failure is told in an alert. A second one while one waits
  // is refused on the status line. Any other grid's is taken at once.
  void requestSnapshot(int format) override;
  // Takes the waiting snapshot once its tiles are in or its time is up;
  // polled every kSnapshotPollSeconds while it waits.
  void pollSnapshotWait();
  static constexpr double kSnapshotPollSeconds = 0.05;
  bool keyPress(int key) override;
  // Left drag looks around, middle drag slides, right drag turns around the
  // ground under the press (orbitAround), the wheel moves forward and back;
  // a double click with the left button flies to the ground under it.
  bool mousePress(const ScreenPoint& position, int button) override;
  bool mouseDrag(const ScreenPoint& position, const ScreenPoint& last, int button) override;
  bool mouseWheel(const ScreenPoint& position, int dx, int dy) override;
  // Show what lies under the pointer, or nothing once it has left.
  bool mouseMove(const ScreenPoint& position) override;
  bool mouseLeave() override;
  // --help and --version print and end the program with status 0; the
  // toolkit's options are taken; any other word starting with "-" ends it
  // with status 2, the message and the usage (see command_line.h).
  int handleOption(int argc, char** argv, int& index) override;
  // The first readable file becomes the height image, the next the texture;
  // later ones are ignored. A file that cannot be read is named on the
  // standard error stream after its progress line.
  void openFile(const char* name) override;
  // Starts the preparation of the grid's data, then shows the window and
  // runs the event loop.
  int run() override;

  // The projection and viewing transform of the camera, for draw.
  void setupCamera();

  // Draws the next piece of the exact picture into the view's back buffer
  // when one is due at now (seconds of the steady clock), and swaps the
  // picture in once it is whole. True while pieces remain. The toolkit's
  // timeout and idle callbacks call it; it draws outside the view's draw.
  bool refineNow(double now);
  // refineNow without the swap: what the step did.
  enum class RefineStep { kNothing, kPiece, kWhole };
  RefineStep drawNextPiece(double now);
  // Arms the callback for whatever the refinement waits for next.
  void scheduleRefinement();

  // Prepares what a large grid's frames need (each renderer's
  // backgroundStep: the exact path's blocks, ...) on a worker thread, with a progress bar over the status strip naming the
  // step; the view stays grey and answers meanwhile. A grid of fewer than
  // kBackgroundPoints points is prepared by its first frame instead.
  void startPreparation();
  // True until the first picture can be drawn: the moving renderer's data
  // while it draws the moving frames, else everything.
  bool preparing();
  // True until every step's result is taken: the exact pass waits for it.
  bool preparingExact() const { return loader_.exactPending(); }
  static constexpr long long kBackgroundPoints = 1LL << 22;
  // Takes what the preparation made once it is done; polled by a timeout.
  void pollPreparation();
  // A tiled model's tiles as the moving renderer's cache reads them: the
  // view redraws (and its picture at rest is drawn again) when tiles
  // arrive, the progress bar shows how many are still being fetched and
  // failed reads are said on the status line. Polled every
  // kTilesPollSeconds while the grid is a tiled model's.
  void pollTiles();
  void followTiles();
  static constexpr double kTilesPollSeconds = 0.05;

  // Tells what the mesh export came to once it has ended, else its
  // progress; polled by a timeout while it runs.
  void pollMeshExport();

  // Reads the command-line files that openFile left for later (large ones,
  // and those after them) on the preparation's worker, with the progress bar
  // naming the step; the window shows meanwhile, grey, and answers. Once
  // they are read, asks for what they did not give and puts the grid in
  // through replaceGrid, which starts its preparation.
  void startReading();
  // Takes what was read once the worker is done; polled by a timeout.
  void pollReading();
  // True from startReading until the grid read goes in.
  bool reading() const {
    return loader_.phase() == GridLoader::Phase::kReading || loader_.phase() == GridLoader::Phase::kChoosing;
  }
  // Where the loading lifecycle stands, for tests and benchmarks.
  const GridLoader& loader() const { return loader_; }

  // The entry point: start-up with the command line, file choosers for what
  // is missing, then the event loop. Returns the exit status.
  int start(int argc, char** argv);
  // Grid scale, camera placement and the Terrain menu; expects init to have
  // run and a height image.
  void prepareView();
  // The one way to give the viewer other terrain once it runs: takes the
  // images, sets the fixed scale (times the vertical scale the menu has
  // ticked), places the camera as at start-up and tells every cache (a new
  // grid revision, the texture forgotten, the view's GL state set again
  // before the next frame). Expects heights.
  // heightsFile names the file the heights came from, the one their saved
  // views belong to; none for heights from no file.
  void replaceGrid(GridHeights heights, std::unique_ptr<Image> colours, const std::string& heightsFile = "");
  // Heights times factor over the fixed scale; the camera keeps its height
  // above the ground under it in proportion (see followScale), the caches
  // hear of it through the grid's revision, the view redraws.
  void setVerticalScaleFactor(double factor);
  // The Terrain > Vertical scale > True scale toggle: on, a grid that knows
  // its metres (see hasTrueScale) is drawn in them; the camera follows as
  // for the vertical scale.
  void setTrueScale(bool on);
  // The Terrain > Keep above ground toggle: on, a move that would end under
  // the surface stops just above it instead (see raiseAboveGround), and a
  // camera under it when the toggle goes on or the scale changes rises too.
  void setKeepAboveGround(bool on);
  // The Terrain > Detail while moving items: the screen error the moving
  // frames may show, in pixels.
  void setMovingTolerance(double pixels);
  // View > Save view...: asks for a name and saves the camera, the step and
  // the Terrain menu's choices under it for the height file, in place of a
  // view of that name; says on the status line or in a message what came of
  // it.
  void saveCurrentView();
  // Puts the view back as it was saved: the Terrain menu's choices (and
  // their ticks), the scale, the step and the camera. The one way a saved
  // view reaches the program.
  void restoreView(const SavedView& saved);
  // The saved views of the grid's height file, as View > Views lists them.
  const std::vector<SavedView>& listedViews() const { return views_.listed; }
  // The File > Export mesh... item: asks for the file in the file dialog,
  // then for the largest height error (empty for the whole grid) and
  // writes the mesh there (see exportMesh), in metres at true scale when
  // the menu has it, on a worker with the progress bar showing how far it
  // is; the window answers meanwhile. Success is said on the status line,
  // a failure in an alert; a second export while one runs is refused in
  // an alert. Until the export ends the grid stays as it is: a change of
  // the scale is refused, new terrain cancels the export.
  void exportMeshFromMenu();
  // True from the start of a menu's export until its outcome is told.
  bool exportingMesh() const { return callbacks_.exportPoll.armed(); }
  // Ends a running export, leaving no file, before the program ends.
  void cleanup() override;
  // The pointer readout for the pointer's last place in the view, again
  // after the camera or the grid changed; empty when it is not in the view.
  void showPointer();

  // What the viewer shows, read only: every change goes through the
  // operations above and below, as the menus, keys and mouse make it.
  const TerrainGrid& grid() const { return grid_; }
  const TerrainCamera& camera() const { return camera_; }
  const TerrainSettings& settings() const { return settings_; }
  const RestPass& rest() const { return rest_; }
  const PointerState& pointer() const { return pointer_; }
  const CachedTexture& texture() const { return texture_; }
  TerrainRenderer* exactRenderer() const { return renderer_.get(); }
  // The renderer of the moving frames: the level of detail, or for a tiled
  // model the tiled renderer (see MovingRenderer), or a test's own.
  TerrainRenderer* movingRenderer() const;
  // The progress bar over the status strip; null until first used.
  const Fl_Progress* progressBar() const { return statusStrip_.progressBar; }

  // The view looks from camera; the pointer's readout follows and the view
  // redraws. Keep above ground does not apply: the camera is as given.
  void setCamera(const TerrainCamera& camera);
  // The Terrain menu's toggles, as picking them does: the setting, the
  // item's tick, a redraw.
  void setDrawTexture(bool on);
  void setDrawWireframe(bool on);
  void setLevelOfDetail(bool on);
  // The Shading, Light, Colours and Height ramp items (shading_menu.h), as
  // picking one does: the setting, the ticks (Draw Texture's too), a redraw.
  void pickShadingChoice(const ShadingMenuItem& item);

  // The seam tests and benchmarks use for what no user can do: renderers of
  // their own (null for none; the one replaced is returned), the exact
  // picture's pacing, changes to the grid behind its caches' backs, and the
  // texture's cache to step its slices or forget it as a new context would.
  std::unique_ptr<TerrainRenderer> useExactRenderer(std::unique_ptr<TerrainRenderer> exact);
  std::unique_ptr<TerrainRenderer> useMovingRenderer(std::unique_ptr<TerrainRenderer> moving);
  void setRefinementPacing(const RefinementPacing& pacing) { rest_.pacing = pacing; }
  void setAutoRefine(bool on) { rest_.pacing.autoRefine = on; }
  void changeGrid(const std::function<void(TerrainGrid&)>& change) { change(grid_); }
  CachedTexture& textureCache() { return texture_; }

 private:
  // Sends the rest of a texture that goes up in slices from an idle
  // callback, drawing untextured until it is whole.
  void startTextureSlices();
  void uploadTextureSlice();
  // How often to look whether a texture's levels are made.
  static constexpr double kTextureWaitSeconds = 0.02;
  // Says on the status line and the standard error stream that GL refused
  // the texture and the view is drawn untextured.
  void reportRefusedTexture();
  // Matrices, texturing and polygon mode of a frame, after its clear; for
  // a snapshot's tile, those of the tile of its picture.
  void setFrameState(const SnapshotTile* tile = nullptr);
  // Texturing is on and the texture can be drawn.
  bool drawsTexture() const;
  // What the view's frame depends on now.
  ViewInputs viewInputs() const;
  // Shows the kept exact picture when it is of the view as it is now.
  bool showKeptPicture();
  // Before a frame of the view the pass draws: the pass saved to go on
  // after it. True when it was.
  bool savePass();
  // After a moving frame: the refinement starts over unless the frame was
  // of the same view as the last one and the pass, if any, was saved.
  void noteMovingFrame(bool passSaved);
  // Level of detail on, and a moving renderer the context can draw with.
  bool drawsMovingFrames();
  // A tiled model drawn by the moving renderer: its picture at rest and its
  // snapshots are the finest tiles in memory (drawExactOrTiles), the exact
  // renderer's otherwise.
  bool restsOnTiles();
  void drawExactOrTiles();
  // For a snapshot of a tiled model: true while tiles the picture needs are
  // still being fetched, for up to a minute (TERRAIN_SNAPSHOT_TILE_SECONDS
  // sets another limit); then it says so on the standard error stream (and
  // the status line, for the window's) and the snapshot is taken with what
  // there is. --snapshot draws the picture at rest to find its tiles; the
  // window's waits for the view's own picture at rest, so that no look
  // holds the event loop.
  bool waitsForSnapshotTiles();
  // True once the snapshot's picture has every tile it wants, or needs none.
  bool snapshotTilesIn();
  // Colours > Height picked and the texture not: the ramp colours the view.
  bool drawsHeightColours() const;
  // Uploads slices of the level-of-detail data for up to kUploadSliceSeconds.
  void uploadLodSlices();
  static constexpr double kUploadSliceSeconds = 0.03;
  // Raises the camera out of the ground when Keep above ground is on.
  void liftCamera();
  // The ground point (world) the line of sight through a pixel of the view
  // meets; none over the sky or while the grid is prepared.
  std::optional<Vec3> groundUnder(const ScreenPoint& position);
  // A flight of kFlightSeconds to the ground under position (flightEnd),
  // a frame each kFlightFrameSeconds; input meanwhile stops it where it is.
  void flyTo(const ScreenPoint& position);
  void flightStep();
  void stopFlight();
  // True, with a message saying so, while a mesh export reads the grid:
  // what would change the grid's scale is refused.
  bool scaleHeldByExport();
  // The start camera, the step in force kept.
  void placeStartCamera();
  // A line on the status strip for a moment, until the readout returns.
  void showMessage(const std::string& text);
  void endMessage();
  static constexpr double kMessageSeconds = 2.0;
  // The grid's scale again from the menu's choices, the camera carried over.
  void rescale();
  // The True scale item's label and whether it can be picked, and the map
  // coordinates of the readout, for the grid as it is now.
  void showScaleChoices();
  // The next piece of the exact picture now, and the callback for the one
  // after.
  void refineWhenIdle();
  // What follows a new grid: the fixed scale, the start camera, the caches.
  void gridReplaced();
  // The height and then the texture chooser, for whichever the grid lacks
  // (the texture's only once); Cancel in the height chooser ends the
  // program. A large file picked is left to be read behind the window; true
  // when there is such a file.
  bool askForMissingFiles();
  // Stops a reading behind the window and drops what it read.
  void stopReading();
  // The progress bar over the status strip, made on first use, showing the
  // step and the share of it done.
  void showProgress(const std::string& step, double done);
  // The options with a value from the command line into the view, the
  // settings and the snapshot size; --snapshot without a file ends the
  // program with status 2. After init, before prepareView.
  void applyCommandLine();
  // --snapshot was given: no dialog opens, and the picture is written once
  // the grid is ready.
  bool snapshotOnly() const;
  // Ends the program with status 1 and a message when a file named could
  // not be read.
  void checkSnapshotFiles();
  // Writes the --snapshot picture and ends the program (status 0, or 1 and
  // the reason) once the grid is ready; until then looks again shortly.
  void takeCommandSnapshot();
  ViewerOptions commandLine_;
  // Names that reached openFile.
  int namedFiles_ = 0;
  // View > Save view... and View > Views, the latter listing the height
  // file's views as they are in the views file now.
  void addViewsMenu();
  void rebuildViewsMenu();
  // The ticks of Keep above ground, True scale and the vertical scale as
  // the settings are.
  void showScaleTicks();
  // The view --view named, once its grid is in; an unknown name is said on
  // the standard error stream and the start camera kept.
  void restoreStartView();
  ViewsState views_;
  TerrainGrid grid_;
  TerrainCamera camera_;
  TerrainSettings settings_;
  // How draw sends the grid: geometry cached in buffer objects, which falls
  // back to immediate mode by itself where it cannot cache.
  std::unique_ptr<TerrainRenderer> renderer_;
  // Draws the moving frames: the level-of-detail renderer. While null, or
  // where the context cannot draw it, the exact renderer draws them, so
  // every frame is exact and there is nothing to refine.
  std::unique_ptr<TerrainRenderer> movingRenderer_;
  // The texture, uploaded once per GL context rather than at every resize.
  CachedTexture texture_;
  RestPass rest_;
  PointerState pointer_;
  StatusStrip statusStrip_;
  // The grid from its files to its pictures (see GridLoader).
  GridLoader loader_;
  ColourResources colours_;
  ProgramCallbacks callbacks_{*this};
  friend struct ProgramCallbacks;
};

// The Terrain > Vertical scale > True scale item.
void trueScaleCallback(Fl_Widget* widget, void* data);
// The Terrain > Keep above ground item.
void keepAboveGroundCallback(Fl_Widget* widget, void* data);
// View > Save view...
void saveViewCallback(Fl_Widget* widget, void* data);
// The View > Views items: data is the index of the view in listedViews.
void restoreViewCallback(Fl_Widget* widget, void* data);
// The Terrain > Vertical scale items: data is the VerticalScaleChoice picked.
void verticalScaleCallback(Fl_Widget* widget, void* data);
// The Terrain > Detail while moving items: data is the MovingDetailChoice picked.
void movingDetailCallback(Fl_Widget* widget, void* data);
