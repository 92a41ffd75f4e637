#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "terrain/exact/cached_culling.h"
#include "terrain/grid/terrain_grid.h"
#include "terrain/lod/lod_select.h"
#include "terrain/tiles/tile_pyramid.h"

// Which parts of a pyramid's tiles a frame draws, and which tiles it would
// like read. Takes the view as the level of detail's choice does (LodView:
// matrices, view height, tolerance in pixels, triangle budget), so both
// are called alike.
//
// A tile is drawn in blocks of kTileBlockCells cells a side, each at the level
// its place in the view asks for: a block of level L stands for the four
// of level L - 1 over the same ground, which lie in one tile. Choosing
// blocks rather than whole tiles spends the triangles where they show.
constexpr int kTileBlockCells = 32;
constexpr int kTileBlocks = kTileCells / kTileBlockCells;  // a side
constexpr int kBlocksPerTile = kTileBlocks * kTileBlocks;

// A block: its level and place among the level's blocks.
struct BlockKey {
  int level = 0;
  int x = 0;
  int y = 0;
  bool operator==(const BlockKey& o) const { return level == o.level && x == o.x && y == o.y; }
};
inline TileKey blockTile(const BlockKey& b) { return {b.level, b.x / kTileBlocks, b.y / kTileBlocks}; }
// Its place within its tile, 0 to kBlocksPerTile - 1 along rows.
inline int blockIndex(const BlockKey& b) { return b.x % kTileBlocks + (b.y % kTileBlocks) * kTileBlocks; }

// The tile's samples a block spans: [k0, k1] x [l0, l1], both ends in.
struct BlockSamples {
  int k0, k1, l0, l1;
};
// False where the block lies off the grid.
bool blockExists(const TilePyramid& pyramid, const BlockKey& block);
BlockSamples blockSamples(const TilePyramid& pyramid, const BlockKey& block);
// Surface triangles a block draws: two a cell.
std::size_t blockTriangles(const TilePyramid& pyramid, const BlockKey& block);

// How far a tile is along the way to being drawn: not in memory, in memory
// but not yet ready to draw (its buffers not made), or ready.
enum class TilePresence { kMissing, kResident, kDrawable };

// What the choice knows of a tile in memory: for each block, its lowest
// and highest level, the vertical error, in levels, of drawing it in place
// of the finest grid and the tilt of its cells' facets (measureTile in
// tile_error.h).
struct TileState {
  TilePresence presence = TilePresence::kMissing;
  float lowest = 0.0f, highest = 0.0f;  // of the whole tile
  float blockLowest[kBlocksPerTile] = {};
  float blockHighest[kBlocksPerTile] = {};
  float blockError[kBlocksPerTile] = {};
  float blockTilt[kBlocksPerTile] = {};  // levels per grid point
};
using TileLookup = std::function<TileState(const TileKey&)>;

// A block to draw, and the sides (bit s for side s: lower i, higher i,
// lower j, higher j) that hang a skirt: all but those on the grid's edge
// and those inside its tile beside a block of the same level.
struct DrawnBlock {
  BlockKey key;
  unsigned sides = 0;
};

// What a choice came to.
struct TileChoice {
  // A cut of the quadtree of blocks: each part of the grid in view under
  // exactly one; those of a tile together.
  std::vector<DrawnBlock> drawn;
  // The tiles of the drawn blocks, and those above them, which must stay
  // in memory for the cut to reach them.
  std::vector<TileKey> drawnTiles;
  std::vector<TileKey> kept;
  // Tiles the tolerance asks for in view that are missing, and those in
  // memory but not yet drawable: coarser first, then nearest first.
  std::vector<TileKey> wanted;
  std::vector<TileKey> toPrepare;
  // Surface triangles of the drawn blocks, the screen error in force and
  // whether the budget raised it above the view's tolerance.
  std::size_t triangles = 0;
  double tolerance = 0.0;
  bool reduced = false;
};

// The level a tile's skirts hang down to: below its lowest sample, which no
// coarser neighbour's edge can pass under (a coarser edge interpolates a
// subset of the same points), by a margin for the sliver cracks where
// edges meet at different levels.
float tileSkirtLevel(float lowest, float highest);

// The box of a block in the grid's frame: its span across, its heights up
// and down (to its tile's skirts).
Box blockBox(const TilePyramid& pyramid, const GridScale& scale, const BlockKey& block, float lowest, float highest,
             float skirt);

// What a block's screen error counts: its vertical error alone (the moving
// frames, where the lighting is left coarse to spare triangles), or that
// and its shading's (the picture at rest, whose flat facets are to be the
// grid's own wherever their light differs visibly).
enum class TileErrors { kHeights, kHeightsAndShading };

// From the coarsest tile's blocks down, the block showing the largest
// screen error is refined first, while that error is above the tolerance
// (error times lodPixelScale over the block box's lodBoxDepth; with the
// shading, where its facets' tilt changes the light by a visible step,
// the size of its cells on the screen, in proportion below that step) and
// the tile of its children is drawable, as long as the triangle budget
// lasts (0: none). A block whose children's tile is not drawable is drawn,
// and that tile is wanted. Blocks out of view are left out.
TileChoice selectTiles(const TilePyramid& pyramid, const GridScale& scale, const LodView& view,
                       const TileLookup& lookup, TileErrors errors = TileErrors::kHeights);
