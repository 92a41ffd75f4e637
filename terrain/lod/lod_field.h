#pragma once

#include <atomic>
#include <cmath>
#include <cstddef>
#include <vector>

#include "terrain/grid/terrain_grid.h"

// The build's heights and errors of one tile of the right-triangulated
// network (lod_mesh.h).
namespace lodbuild {

// Heights of one tile and the error of each of its points as the midpoint
// of a triangle pair of the right-triangulated network: the largest
// vertical distance, over the grid points inside the pair or inside any
// pair refined below it, to the plane of the triangle that holds them.
// Coordinates are tile-local; points past the grid's last row or column
// repeat the edge and count for nothing.
struct TileField {
  int size = 0;   // cells per side, a power of two
  int lastI = 0;  // last tile-local column and row inside the grid
  int lastJ = 0;
  std::vector<float> z;
  std::vector<float> error;

  std::size_t at(int x, int y) const { return static_cast<std::size_t>(y) * (size + 1) + x; }
  float height(int x, int y) const { return z[at(x, y)]; }
};

// True when square (x, y) of side h in a tile of `size` is split along its
// main diagonal (0, 0)-(h, h); the other squares use the other one. Each
// square's diagonal passes through the centre of the square it is a
// quarter of.
inline bool mainDiagonal(int x, int y, int h, int size) { return h == size || ((x / h) & 1) == ((y / h) & 1); }

// Half the difference between the two diagonals of cell (x, y): how far
// apart its two possible splits into triangles lie at its centre.
inline float cellTwist(const TileField& f, int x, int y) {
  return 0.5f * std::fabs(f.height(x, y) + f.height(x + 1, y + 1) - f.height(x + 1, y) - f.height(x, y + 1));
}

// Reads the tile's heights from grid point (ox, oy) on, sized to f.size,
// its errors zeroed; the rows not yet read stay zero once *cancel is true.
void fillField(const TerrainGrid& grid, int ox, int oy, TileField& f, unsigned threads,
               const std::atomic<bool>* cancel = nullptr);

// Errors of the points that are midpoints of square sides of length h.
void sideErrors(TileField& f, int h, unsigned threads);

// Errors of the centres of squares of side h.
void centreErrors(TileField& f, int h, unsigned threads);

// Every level's errors, the cells' twists among them, as a chunk made on
// demand needs them to keep every point that is not flat.
void measureErrors(TileField& f, unsigned threads);

}  // namespace lodbuild
