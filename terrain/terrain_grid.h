#pragma once

#include <memory>

#include "imageio/image.h"
#include "math/vec3.h"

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
// derived from the height bytes each time they are asked for.
class TerrainGrid {
 public:
  TerrainGrid() = default;
  // Releases the height image, then the texture image.
  ~TerrainGrid();
  TerrainGrid(const TerrainGrid&) = delete;
  TerrainGrid& operator=(const TerrainGrid&) = delete;

  // Pixels of the height image along i and j; 0 while there is none.
  int width() const;
  int height() const;
  // True when there is at least one quad: both sides of two or more points.
  bool hasCells() const;

  // Position of grid point (i, j); expects a height image and indices in range.
  Vec3 vertex(int i, int j) const;
  // Texture coordinate of grid point (i, j): the texture is stretched once
  // over the grid. Expects a grid with cells.
  TexCoord texCoord(int i, int j) const;
  // Sends texCoord then vertex of (i, j) to GL; lives with the GL code.
  void drawVertex(int i, int j) const;

  std::unique_ptr<Image> heightImage;
  std::unique_ptr<Image> textureImage;
  double spacing = 0.0;
  double heightScale = 0.0;
  double heightOffset = 0.0;
  double exaggeration = 0.0;
};
