#pragma once

#include <cstring>
#include <initializer_list>
#include <memory>

#include "imageio/image.h"
#include "terrain/grid/terrain_grid.h"

// A width x height image of the given channels with every byte set to value.
inline std::unique_ptr<Image> filledImage(int width, int height, int channels, unsigned char value) {
  std::unique_ptr<Image> image = Image::create(width, height, channels);
  if (image) std::memset(image->pixels, value, image->size());
  return image;
}

// Gives the grid a picture as its heights, its texture kept: the one way in.
inline void setHeights(TerrainGrid& grid, std::unique_ptr<Image> picture) {
  grid.replace(GridHeights(std::move(picture)), grid.releaseTexture());
}

// The grid's picture with the bytes at the given indices set to level, put
// back through replace: a change of its heights, with a new revision.
inline void changeHeights(TerrainGrid& grid, std::initializer_list<std::size_t> points, unsigned char level) {
  const Image& now = *grid.heights().picture();
  auto changed = Image::create(now.width, now.height, now.channels);
  std::memcpy(changed->pixels, now.pixels, now.size());
  for (std::size_t k : points) changed->pixels[k] = level;
  setHeights(grid, std::move(changed));
}

// The grid's scale with another spacing (or frame), through setScale.
inline void setSpacing(TerrainGrid& grid, double spacing) {
  GridScale scale = grid.scale();
  scale.spacing = spacing;
  grid.setScale(scale);
}
inline void setFrame(TerrainGrid& grid, const MapFrame& frame) {
  GridScale scale = grid.scale();
  scale.frame = frame;
  grid.setScale(scale);
}
