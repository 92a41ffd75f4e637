#pragma once

#include <cstdint>
#include <limits>
#include <memory>

#include "imageio/image.h"
#include "math/vec3.h"
#include "terrain/grid/grid_heights.h"
#include "terrain/grid/map_frame.h"

// A grid point: i along the height image's width, j along its height.
struct GridIndex {
  int i;
  int j;
};

struct TexCoord {
  double s;
  double t;
};

// How grid points lie: the spacing of columns (and of rows in the grid's
// frame), the frame in the world, and a level's height as level times
// exaggeration times heightScale plus heightOffset.
struct GridScale {
  double spacing = 0.0;
  MapFrame frame;
  double heightScale = 0.0;
  double heightOffset = 0.0;
  double exaggeration = 0.0;
};

// The terrain as a regular grid, one point per height pixel. Positions are
// derived from the heights each time they are asked for (see GridHeights).
//
// Caches built from a grid (buffer objects, textures, derived data) know it
// by its revision, never by the address of its pixels: the heights and the
// texture come in only through replace and the scale through setScale,
// which give the grid a revision no grid has had before.
class TerrainGrid {
 public:
  TerrainGrid();
  // Releases the heights, then the texture image.
  ~TerrainGrid();
  TerrainGrid(const TerrainGrid&) = delete;
  TerrainGrid& operator=(const TerrainGrid&) = delete;

  // Points along i and j; 0 while there are no heights.
  int width() const { return heights_.width(); }
  int height() const { return heights_.height(); }
  bool hasHeights() const { return !heights_.empty(); }
  // A tiled model's grid is a coarse level of the full one: its points
  // span the full grid's fullWidth x fullHeight evenly, each cell strideI
  // (strideJ) of the full grid's along i (j). 1 for a grid read whole.
  int fullWidth() const { return heights_.fullWidth(); }
  int fullHeight() const { return heights_.fullHeight(); }
  bool isCoarse() const { return fullWidth() != width() || fullHeight() != height(); }
  double strideI() const;
  double strideJ() const;
  // The full grid's spacing: the spacing over strideI.
  double fullSpacing() const { return scale_.spacing / strideI(); }
  // The scale with the full grid's spacing, for drawing the full grid's
  // tiles in the grid's frame (along j they are off by strideJ / strideI,
  // 1 for a square pyramid level and at most a coarse cell elsewhere).
  GridScale fullScale() const;
  // True when there is at least one quad: both sides of two or more points.
  bool hasCells() const;

  // Takes new heights and texture (either may be empty) and a new revision.
  // The scale fields are left alone.
  void replace(GridHeights heights, std::unique_ptr<Image> texture);
  // Gives up the heights and the texture, leaving the grid without them
  // (and with a new revision).
  GridHeights releaseHeights();
  std::unique_ptr<Image> releaseTexture();
  // Gives the grid a new revision.
  void markChanged();
  std::uint64_t revision() const { return revision_; }

  const GridHeights& heights() const { return heights_; }
  // The texture, or null.
  const Image* texture() const { return texture_.get(); }
  // The level of grid point (i, j). Expects heights and indices in range.
  double level(int i, int j) const { return heights_.level(i, j); }
  // True when the heights came with their metres (an elevation model in
  // metres); the metres of a level are then metresAt(level), else NaN.
  bool hasMetres() const { return heights_.hasMetres(); }
  double metresAt(double level) const { return heights_.metresAt(level); }
  // Position of grid point (i, j) in the grid's frame; expects heights and
  // indices in range.
  Vec3 vertex(int i, int j) const;
  // The same in the world, the map's frame (see map_frame.h).
  Vec3 worldVertex(int i, int j) const { return gridToWorld(scale_.frame, vertex(i, j)); }
  // Texture coordinate of grid point (i, j): the texture is stretched once
  // over the grid. Expects a grid with cells.
  TexCoord texCoord(int i, int j) const;
  // Sends texCoord then vertex of (i, j) to GL; lives with the GL code.
  void drawVertex(int i, int j) const;

  const GridScale& scale() const { return scale_; }
  // Takes a new scale and a new revision.
  void setScale(const GridScale& scale);
  double spacing() const { return scale_.spacing; }
  double heightScale() const { return scale_.heightScale; }
  double heightOffset() const { return scale_.heightOffset; }
  double exaggeration() const { return scale_.exaggeration; }
  // How the grid's frame lies in the world: rows running south, square
  // cells, unless the scale says otherwise.
  const MapFrame& frame() const { return scale_.frame; }

 private:
  GridScale scale_;
  GridHeights heights_;
  std::unique_ptr<Image> texture_;
  std::uint64_t revision_;
};
