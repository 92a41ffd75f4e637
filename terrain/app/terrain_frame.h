#pragma once

#include <optional>

#include "shell/snapshot_tiles.h"
#include "terrain/app/command_line.h"
#include "terrain/app/program_state.h"
#include "terrain/grid/terrain_grid.h"
#include "terrain/view/terrain_camera.h"

// What the viewer and the display-free renderer share of a picture: the
// command line's settings, the start camera and a frame's GL state, so
// that both draw the same pixels.

// The Terrain menu's choices the options give, over those of settings.
void applyViewerSettings(const ViewerOptions& options, TerrainSettings& settings);

// The camera the viewer starts at over a scaled grid: placed over it, the
// step stepSpacings grid spacings, the eye and direction of start if given.
TerrainCamera startCamera(const TerrainGrid& grid, double stepSpacings, const std::optional<StartCamera>& start);

// What a frame is drawn of.
struct TerrainFrame {
  const TerrainGrid& grid;
  const TerrainCamera& camera;
  const TerrainSettings& settings;
  // The texture is on and can be drawn.
  bool textured = false;
  // The view's pixels, for the projection's aspect.
  int viewWidth = 0;
  int viewHeight = 0;
};

// Colours > Height picked and the texture not: the ramp colours the view.
bool drawsHeightColours(const TerrainSettings& settings);

// Matrices, texturing, polygon mode and shading of a frame, after its
// clear; for a snapshot's tile, those of the tile of its picture.
void setTerrainFrame(const TerrainFrame& frame, const SnapshotTile* tile, ColourResources& colours);
