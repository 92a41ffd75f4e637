#pragma once

#include <cstdint>
#include <limits>
#include <memory>

#include "imageio/image.h"
#include "math/vec3.h"
#include "terrain/grid/height_field.h"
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

// The terrain as a regular grid, one point per height pixel. Positions are
// derived from the heights each time they are asked for: the bytes of an
// 8-bit height image, or the floating-point levels of an elevation model.
// At most one of heightImage and heightField is set.
//
// Caches built from a grid (buffer objects, textures, derived data) know it
// by its revision, never by the address of its pixels: every change to the
// images, the heights in place or the scale goes through replace or
// markChanged, which give the grid a revision no grid has had before.
class TerrainGrid {
 public:
  TerrainGrid();
  // Releases the heights, then the texture image.
  ~TerrainGrid();
  TerrainGrid(const TerrainGrid&) = delete;
  TerrainGrid& operator=(const TerrainGrid&) = delete;

  // Points along i and j; 0 while there are no heights.
  int width() const;
  int height() const;
  bool hasHeights() const { return heightImage || heightField; }
  // True when there is at least one quad: both sides of two or more points.
  bool hasCells() const;

  // Takes new images (either may be null) and a new revision. The scale
  // fields are left alone.
  void replace(std::unique_ptr<Image> heights, std::unique_ptr<Image> texture);
  void replace(std::unique_ptr<HeightField> heights, std::unique_ptr<Image> texture);
  // Gives the grid a new revision after its heights, texture or scale were
  // changed in place.
  void markChanged();
  std::uint64_t revision() const { return revision_; }

  // The level of grid point (i, j): the first byte of its pixel in a height
  // image, or its level in a height field. Expects heights and indices in
  // range.
  double level(int i, int j) const;
  // True when the heights came with their metres (an elevation model in
  // metres); the metres of a level are then metresAt(level), which is NaN
  // for a grid without a height field.
  bool hasMetres() const { return heightField && heightField->hasMetres(); }
  double metresAt(double level) const {
    return heightField ? heightField->metresAt(level) : std::numeric_limits<double>::quiet_NaN();
  }
  // Position of grid point (i, j) in the grid's frame; expects heights and
  // indices in range.
  Vec3 vertex(int i, int j) const;
  // The same in the world, the map's frame (see map_frame.h).
  Vec3 worldVertex(int i, int j) const { return gridToWorld(frame, vertex(i, j)); }
  // Texture coordinate of grid point (i, j): the texture is stretched once
  // over the grid. Expects a grid with cells.
  TexCoord texCoord(int i, int j) const;
  // Sends texCoord then vertex of (i, j) to GL; lives with the GL code.
  void drawVertex(int i, int j) const;

  std::unique_ptr<Image> heightImage;
  std::unique_ptr<HeightField> heightField;
  std::unique_ptr<Image> textureImage;
  double spacing = 0.0;
  double heightScale = 0.0;
  double heightOffset = 0.0;
  double exaggeration = 0.0;
  // How the grid's frame lies in the world: rows running south, square
  // cells, unless the scale says otherwise.
  MapFrame frame;

 private:
  std::uint64_t revision_;
};
