#pragma once

#include <optional>

#include "math/vec3.h"
#include "terrain/grid/terrain_grid.h"
#include "terrain/tiles/resident_tiles.h"
#include "terrain/view/camera_matrices.h"

// Where a line of sight meets a tiled model as its finest tiles in memory
// shape it. From the coarsest tile down, each quarter of a tile is taken
// from the tile of the next finer level over it when that one is in memory
// (the cut the tiled renderer draws from), else from the tile's own cells,
// each split as the grid's (cellTriangles). Positions are in the grid's
// frame at the full grid's scale (TerrainGrid::fullScale), where the tiles
// are drawn; with every tile of level 0 in memory the hit is the whole
// grid's castRay's.
struct TiledHit {
  double t;           // along the segment: 0 at its start, 1 at its end
  Vec3 point;         // the point met
  TileKey tile;       // the tile whose cell it lies on
  GridIndex cell;     // that cell, in the tile's samples
  GridIndex nearest;  // the full grid's point nearest the point met, within the cell
  double level;       // the surface's level at nearest: a sample of a tile of level 0
  // The tile is coarser than the full grid (or a level 0 tile made from a
  // coarser one after a failed read), so the level at nearest is interpolated.
  bool approximate;
};

// None when the coarsest tile is not in memory or the segment meets no
// triangle of the tiles between its ends.
std::optional<TiledHit> castTiledRay(const ResidentTiles& tiles, const GridScale& fullScale,
                                     const SightSegment& segment);
