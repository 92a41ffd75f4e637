#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/graphics_program.h"
#include "terrain/app/toolkit_callback.h"
#include "terrain/exact/refinement.h"
#include "terrain/export/mesh_export_job.h"
#include "terrain/files/map_locator.h"
#include "terrain/readout/pointer_readout.h"
#include "terrain/render/pass_target.h"
#include "terrain/render/terrain_shading_gl.h"
#include "terrain/shading/height_ramp.h"
#include "terrain/shading/shading_choices.h"
#include "terrain/shading/z_range.h"
#include "terrain/view/terrain_camera.h"
#include "terrain/view/mouse_navigation.h"
#include "terrain/views/saved_view.h"

class Fl_Progress;
class TerrainProgram;

// What the viewer keeps beside its grid, camera and renderers, a group of
// things that change together each.

// The Terrain menu's choices and the step of every move.
struct TerrainSettings {
  bool drawWireframe = false;
  bool drawTexture = false;
  // Moving frames while flying, the exact picture at rest; off, every frame
  // is exact.
  bool levelOfDetail = true;
  // The screen error the moving frames may show, in pixels, as Terrain >
  // Detail while moving picks it.
  double movingTolerance = 1.0;
  // The factor of the Terrain > Vertical scale item ticked.
  double verticalScale = 1.0;
  bool trueScale = true;
  bool keepAboveGround = true;
  // The step of every move in grid spacings, as + and - set it.
  double stepSpacings = 1.0;
  // The Shading, Light and Colours submenus; Colours > Texture is
  // drawTexture, which takes the place of these colours while on.
  Shading shading = Shading::kFlat;
  Light light = Light::kHeadlight;
  SurfaceColours colours = SurfaceColours::kPlain;
  HeightRamp heightRamp = HeightRamp::kTerrain;
};

// What the height colours are drawn with: the ramp's texture in the view's
// context and the grid's heights it spans.
struct ColourResources {
  RampTexture ramp;
  ZRangeCache heights;
};

// How the exact picture at rest is paced: cells a piece may draw (after
// each piece it follows the measured rate unless adaptPieceBudget is off),
// and whether the program arms its own callbacks for the pieces (off, tests
// and benchmarks step it themselves through refineNow).
struct RefinementPacing {
  std::size_t pieceBudget = kFirstPieceCells;
  bool adaptPieceBudget = true;
  bool autoRefine = true;
};

// Everything a frame of the view depends on: two frames with equal views
// are the same picture.
struct ViewInputs {
  TerrainCamera camera;
  int width = 0, height = 0;
  std::uint64_t gridRevision = 0;
  bool textured = false, wireframe = false;
  const void* renderer = nullptr;
  Shading shading = Shading::kFlat;
  Light light = Light::kHeadlight;
  bool heightColours = false;
  HeightRamp ramp = HeightRamp::kTerrain;
};
bool operator==(const ViewInputs& a, const ViewInputs& b);

// The exact picture at rest, drawn in pieces into the back buffer behind
// the moving one; the copy of the back buffer (see PassTarget) that holds
// the pass while a frame of the same view is shown (passSaved), or the last
// whole picture (of keptView); the view the pass draws and the one the last
// moving frame showed.
struct RestPass {
  Refinement refinement;
  RefinementPacing pacing;
  PassTarget target;
  bool passSaved = false;
  std::optional<ViewInputs> keptView;
  ViewInputs passView, movingView;
};

// The pointer over the view: what lies under it, where it was last seen
// ((-1, -1) while outside), the readout last put in the status line, the
// map coordinates of a georeferenced grid, and a middle drag's pixels not
// yet turned into steps.
struct PointerState {
  PointerProbe probe;
  ScreenPoint position{-1, -1};
  std::string shown;
  std::optional<MapLocator> locator;
  SlideRemainder slideRest;
  // The ground point (world) a right drag turns the camera around, found
  // where the drag began; none over the sky.
  std::optional<Vec3> orbitPivot;
  // A double click's flight: from, to, and when it began (seconds of the
  // steady clock); flying while active.
  struct Flight {
    TerrainCamera from, to;
    double began = 0.0;
    bool active = false;
  } flight;
};

// A snapshot of a tiled model waiting for the tiles its picture needs: since
// when (seconds of the steady clock; negative while none waits), and for
// File > Snapshot the file and ImageFormat chosen (no path for --snapshot).
struct SnapshotWait {
  double began = -1.0;
  std::string path;
  int format = 0;
};

// The strip under the view and the work it tells of: the progress bar over
// it, made on first use, a line shown there for a moment, the mesh export
// on its worker, whose progress the bar shows while it runs, and a tiled
// model's tiles being fetched, for the view or a snapshot waiting for them.
struct StatusStrip {
  Fl_Progress* progressBar = nullptr;
  std::string message;
  MeshExportJob meshExport;
  // The most tiles found missing since the bar began showing a tiled
  // model's fetching, for its share done.
  std::size_t fetchPeak = 0;
  SnapshotWait snapshotWait;
};

// Saved views: the key the grid's height file keeps its views under (empty
// for a grid from no file), the views of it View > Views lists, and the
// view --view asked to start at, until the grid it belongs to is in.
struct ViewsState {
  std::string heightsKey;
  std::vector<SavedView> listed;
  std::string startView;
  bool startViewPending = false;
};

// The program's toolkit callbacks: the polls of the reading and the
// preparation, the level of detail's and the texture's uploads between
// events, the exact picture's wait for quiet and its pieces, the end of a
// passing message, the poll of a mesh export, a tiled model's tiles as
// they arrive and File > Snapshot's wait for them.
struct ProgramCallbacks {
  explicit ProgramCallbacks(TerrainProgram& program);
  ToolkitCallback readingPoll;
  ToolkitCallback preparationPoll;
  ToolkitCallback lodUpload;
  ToolkitCallback textureSlices;
  ToolkitCallback textureWait;
  ToolkitCallback refinementDue;
  ToolkitCallback refinementPieces;
  ToolkitCallback messageEnd;
  ToolkitCallback commandSnapshot;
  ToolkitCallback flightFrame;
  ToolkitCallback exportPoll;
  ToolkitCallback tilesPoll;
  ToolkitCallback snapshotWait;
};
