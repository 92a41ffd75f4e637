#pragma once

#include <cstdint>
#include <vector>

#include "terrain/tiles/tile_heights.h"
#include "terrain/tiles/tile_pyramid.h"
#include "terrain/tiles/tile_select.h"

// A tile as GL draws it: a regular grid of its samples plus skirts hanging
// from the edges of its blocks (tile_select.h), in the tile's own frame: x and y in grid points from the
// tile's first point, z in levels. The grid's scale and the tile's place
// go into the model-view, so a change of vertical scale or proportions
// leaves the tile as it is. Normals are in the same frame (GL carries them
// through the inverse transpose); each vertex holds two:
// - smooth: central differences of the samples, as the grid's points have
//   them (point_normal.h) at this level's spacing, reaching into the
//   neighbouring tiles at the edges where they are given;
// - flat: the normal of the cell whose triangles end at this vertex, which
//   is what GL's flat shading takes, so every cell shows its own facet
//   (terrain_cell.h's normal).
// Surface vertices come first, row by row (k + l * samplesI), then the
// skirts under the blocks' edges: under each line of constant k of
// tileBlockLines (samplesJ each), then of constant l (samplesI each).
struct TileMesh {
  int vertices = 0;
  std::vector<float> positions;            // 3 a vertex
  std::vector<std::int16_t> smoothNormals;  // 3 a vertex, unit length times 32767
  std::vector<std::int16_t> flatNormals;
  std::size_t bytes() const {
    return positions.size() * sizeof(float) + (smoothNormals.size() + flatNormals.size()) * sizeof(std::int16_t);
  }
};

// The tiles beside one of the same level: towards lower i, higher i, lower
// j, higher j (the skirts' sides too); null where not in memory or off the
// grid.
struct TileNeighbours {
  const TileHeights* side[4] = {nullptr, nullptr, nullptr, nullptr};
};

// The tile's vertices; its skirts hang to tileSkirtLevel.
TileMesh buildTileMesh(const TilePyramid& pyramid, const TileHeights& tile, const TileNeighbours& neighbours);

// The samples along one side where blocks meet: every kTileBlockCells-th and
// the last.
std::vector<int> tileBlockLines(int samples);

// What every tile of a size draws with, block by block (blockIndex order):
// two triangles a cell, split along the diagonal from (k + 1, l) to
// (k, l + 1), both ending at (k + 1, l); then the block's skirts, side by
// side (lower k, higher k, lower l, higher l).
struct TileIndices {
  struct Block {
    std::uint32_t first = 0;  // index of its first surface triangle's first vertex
    std::uint32_t surface = 0;
    std::uint32_t sides[4] = {0, 0, 0, 0};
  };
  std::vector<std::uint16_t> indices;
  Block blocks[kBlocksPerTile];
};
TileIndices tileIndices(int samplesI, int samplesJ);
