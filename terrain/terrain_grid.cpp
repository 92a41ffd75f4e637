/*
 * Derives point positions and texture coordinates from the height image on demand, storing no
 * vertices.
 */
#include "terrain/terrain_grid.h"

#include <cstddef>

TerrainGrid::~TerrainGrid() {
  // Members would otherwise be destroyed in reverse order of declaration, the texture first.
  heightImage.reset();
  textureImage.reset();
}

int TerrainGrid::width() const { return heightImage ? heightImage->width : 0; }

int TerrainGrid::height() const { return heightImage ? heightImage->height : 0; }

bool TerrainGrid::hasCells() const { return width() >= 2 && height() >= 2; }

Vec3 TerrainGrid::vertex(int i, int j) const {
  const Image& image = *heightImage;
  // Rows follow one another: with width 4 and 3 channels, point (1, 2) is pixel 9 and its level is
  // byte 27.
  const std::size_t pixel = static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * image.width;
  const unsigned char level = image.pixels[pixel * image.channels];
  return Vec3(i * spacing, j * spacing, level * exaggeration * heightScale + heightOffset);
}

TexCoord TerrainGrid::texCoord(int i, int j) const {
  return TexCoord{static_cast<double>(i) / (width() - 1), static_cast<double>(j) / (height() - 1)};
}
