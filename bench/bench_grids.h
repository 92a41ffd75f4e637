#pragma once

#include <memory>
#include <string>

#include "imageio/image.h"
#include "terrain/grid/grid_heights.h"

// The grids the level-of-detail benchmarks fly over, by name:
// - "rainier": the 8-bit Rainier height picture and its texture, at the
//   fixed scale;
// - "rainier-dem", "everest-dem", "fuji-dem": the void-filled SRTM models
//   (1201 x 1201, metres), drawn at their true scale, untextured;
// - the same with "-4096": resampled to 4096 x 4096 with GDAL's cubic
//   filter, made once into kBenchGridCache;
// - "rough-4096": rainier-dem-4096 with fractal detail of 50 m rms added,
//   rough at every scale down to one cell, as buildings and trees make a
//   surface model;
// - a number N: the generated N x N grid (seed 7) and its shaded texture.
struct BenchGrid {
  GridHeights heights;
  std::unique_ptr<Image> texture;
};

// Empty heights when the name is unknown or the grid cannot be made. The
// generated grid's texture is left out when withTexture is false.
BenchGrid loadBenchGrid(const std::string& name, bool withTexture);

// Where the resampled models are kept between runs.
constexpr const char* kBenchGridCache = "/tmp/terrain-bench-grids";
