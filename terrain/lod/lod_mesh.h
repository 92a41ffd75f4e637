#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "terrain/exact/cached_culling.h"
#include "terrain/grid/terrain_grid.h"

// Level-of-detail geometry of a grid, built once ahead of drawing.
//
// The grid is covered by square tiles of at most kLodTileCells cells, each
// the root of a quadtree of chunks. A chunk of a cells per side holds a
// right-triangulated irregular network of its square, refined where the
// terrain needs it down to triangles of a / kLodChunkSamples cells, and
// simplified wherever that keeps its vertical error within the chunk's
// level threshold. The finest chunks (kLodChunkSamples cells) keep every
// grid point that does not lie on a plane and split every cell that is not
// flat along the diagonal the grid's own quads are split by, so their
// surface is the exact picture's; they are
// the bulk of the data, so they are not stored but made when drawn
// (lodChunkGeometry), from the grid alone. Each
// chunk knows its largest vertical error: the greatest distance along z
// between its surface and any grid point inside it. Chunk edges inside the
// grid hang skirts, facing outward, deep enough to hide the gap to any
// neighbour the choice can draw beside them: it keeps chunks that share an
// edge within one level of each other (lod_select.h).

// Cells along the side of a tile, each with a normal-map texture of its
// own: the software GL takes about 50 ms to make the store of one this
// size (0.4 s at 8192), a pause the window can afford between events.
constexpr int kLodTileCells = 2048;
// Samples along the side of a chunk.
constexpr int kLodChunkSamples = 32;

// A vertex as GL takes it: grid units from the chunk's origin and a height
// step count above the chunk's base height.
struct LodVertex {
  std::int16_t x;
  std::int16_t y;
  std::int16_t z;
};
static_assert(sizeof(LodVertex) == 6, "LodVertex must be three packed shorts");

struct LodChunk {
  int tile = 0;   // index into LodMesh::tiles
  int level = 0;  // 0 for a tile's root
  int x0 = 0;     // grid point of the chunk's corner
  int y0 = 0;
  int cells = 0;  // cells along each side, before clipping to the grid
  // Largest vertical distance between the surface and the grid, in world
  // units, including the rounding of heights to steps.
  double error = 0.0;
  // World height of a vertex: zBase + z * zStep.
  double zBase = 0.0;
  double zStep = 1.0;
  // Bounds of the surface, the grid points it covers and its skirts.
  Box box{};
  // Height of the lowest grid point it covers: from below it, gaps at its
  // edges show from its own side, onto the skirts' backs.
  double groundLow = 0.0;
  // Made when drawn instead of stored; its skirts are this deep on the
  // left, right, bottom and top (0 where the grid ends).
  bool onDemand = false;
  double skirtDepth[4] = {0.0, 0.0, 0.0, 0.0};
  std::uint32_t firstVertex = 0;
  std::uint32_t vertexCount = 0;
  std::uint32_t firstIndex = 0;      // into LodMesh::indices
  std::uint32_t surfaceIndices = 0;  // triangles of the surface, three each
  std::uint32_t skirtIndices = 0;    // triangles of the skirts, after the surface
  // Triangles of the surface: counted for a stored chunk, reckoned from the
  // points its network keeps for one made on demand.
  std::uint32_t triangles = 0;
  // The skirts' indices per side (left, right, bottom, top), in that order.
  std::uint32_t skirtSides[4] = {0, 0, 0, 0};
  // Chunks covering the four quarters (-1 where a quarter lies outside the
  // grid or the chunk is finest), x half in bit 0, y half in bit 1.
  // Children always come later in the list.
  std::int32_t children[4] = {-1, -1, -1, -1};
  // The chunk this one is a quarter of (-1 for a root), and the chunks of
  // the same level across its left, right, bottom and top edges (-1 where
  // the grid ends).
  std::int32_t parent = -1;
  std::int32_t neighbours[4] = {-1, -1, -1, -1};
};

// The quarters (as LodChunk::children) of the chunk across a chunk's left,
// right, bottom or top edge that touch that edge.
constexpr int kLodQuartersTouching[4][2] = {{1, 3}, {0, 2}, {2, 3}, {0, 1}};

// One normal-map tile: cells [i0, i0 + cellsI) x [j0, j0 + cellsJ), each
// cell's unit normal n as (n + 1) / 2 in half-float RGB, rows of i.
struct LodNormalTile {
  int i0 = 0;
  int j0 = 0;
  int cellsI = 0;
  int cellsJ = 0;
  std::vector<std::uint16_t> rgb;
};

struct LodMesh {
  std::uint64_t revision = 0;  // of the grid it was built from
  int width = 0;               // grid points
  int height = 0;
  double spacing = 0.0;
  // Vertical error below which a point counts as on its triangle's plane.
  double flatness = 0.0;
  // Coarser levels first: every chunk's parent comes before it, and the
  // vertices and indices are stored in chunk order, so any prefix of the
  // chunks is drawable from a prefix of the arrays.
  std::vector<LodChunk> chunks;
  std::vector<int> roots;  // the tiles' root chunks
  std::vector<LodVertex> vertices;
  std::vector<std::uint16_t> indices;  // counted from each chunk's first vertex
  std::vector<LodNormalTile> tiles;

  // Bytes held, for the per-point figure.
  std::size_t bytes() const;
};

struct LodBuildOptions {
  // Threads to use; 0 for every core.
  unsigned threads = 0;
  // A chunk whose triangles are s cells wide is simplified to a vertical
  // error of coarseness * s * spacing; the finest keep every point.
  double coarseness = 0.3;
  // Set from another thread to stop the build early.
  const std::atomic<bool>* cancel = nullptr;
  // Told the step's name and the share of the whole build done, from
  // whichever of the build's threads got there, one call at a time.
  std::function<void(const char* step, double done)> progress;
};

// Builds the level-of-detail data of a grid with cells, reading heights
// through TerrainGrid::vertex only. Safe to run on any thread while the
// grid stays unchanged. Null for a grid without cells, when cancelled or
// when the memory cannot be had.
std::unique_ptr<LodMesh> buildLodMesh(const TerrainGrid& grid, const LodBuildOptions& options = {});

// One chunk's vertices and triangles as GL draws them.
struct LodChunkGeometry {
  std::vector<LodVertex> vertices;
  std::vector<std::uint16_t> indices;
  std::uint32_t surfaceIndices = 0;  // the skirts' triangles follow
  std::uint32_t skirtSides[4] = {0, 0, 0, 0};  // as in LodChunk
};

// The geometry of chunk c: copied from the mesh, or made from the grid the
// mesh was built from for a chunk made on demand. Safe on any thread.
LodChunkGeometry lodChunkGeometry(const LodMesh& mesh, const TerrainGrid& grid, int chunk);

// Calls visit(i, j, z) for every grid point that a surface triangle of the
// chunk covers, z being the surface's world height there as drawn. A point
// on an edge shared by two triangles is visited once for each.
void forEachSurfacePoint(const LodChunk& chunk, const LodChunkGeometry& geometry,
                         const std::function<void(int i, int j, double z)>& visit);
