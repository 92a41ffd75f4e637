#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "terrain/exact/cached_culling.h"
#include "terrain/grid/terrain_grid.h"
#include "terrain/lod/lod_select.h"
#include "terrain/tiles/tile_pyramid.h"

// Which tiles of a pyramid a frame draws, and which it would like read.
// Takes the view as the level of detail's choice does (LodView: matrices,
// view height, tolerance in pixels, triangle budget), so both are called
// alike.

// How far a tile is along the way to being drawn: not in memory, in memory
// but not yet ready to draw (its buffers not made), or ready.
enum class TilePresence { kMissing, kResident, kDrawable };

// What the choice knows of a tile in memory: its lowest and highest level
// and the vertical error, in levels, of drawing it in place of the finest
// grid (tile_error.h). Unused for a missing tile.
struct TileState {
  TilePresence presence = TilePresence::kMissing;
  float lowest = 0.0f;
  float highest = 0.0f;
  float error = 0.0f;
};
using TileLookup = std::function<TileState(const TileKey&)>;

// What a choice came to.
struct TileChoice {
  // A cut of the quadtree: each part of the grid in view under exactly one.
  std::vector<TileKey> drawn;
  // The tiles above the drawn ones, which must stay in memory for the cut
  // to reach them.
  std::vector<TileKey> kept;
  // Tiles in view the tolerance asks for that are missing, and those in
  // memory but not yet drawable: coarser first, then nearest first.
  std::vector<TileKey> wanted;
  std::vector<TileKey> toPrepare;
  // Surface triangles of the drawn tiles, the screen error in force and
  // whether the budget raised it above the view's tolerance.
  std::size_t triangles = 0;
  double tolerance = 0.0;
  bool reduced = false;
};

// Surface triangles a tile draws: two a cell.
std::size_t tileTriangles(const TilePyramid& pyramid, const TileKey& key);

// The box of a tile in the grid's frame: its span across, its levels'
// heights up and down (a skirt's depth below the lowest included).
Box tileBox(const TilePyramid& pyramid, const GridScale& scale, const TileKey& key, float lowest, float highest);

// The level a tile's skirts hang down to: below its lowest sample, which no
// coarser neighbour's edge can pass under (a coarser edge interpolates a
// subset of the same points), by a margin for the sliver cracks where
// edges meet at different levels.
float tileSkirtLevel(float lowest, float highest);

// From the coarsest tile down, the tile showing the largest screen error
// is refined first, while that error is above the tolerance (error times
// lodPixelScale over the tile box's lodBoxDepth) and the children in view
// are all drawable, as long as the triangle budget lasts (0: none). A
// tile whose children are not all drawable is drawn, and its missing
// children in view are wanted. Tiles out of view are left out.
TileChoice selectTiles(const TilePyramid& pyramid, const GridScale& scale, const LodView& view,
                       const TileLookup& lookup);
