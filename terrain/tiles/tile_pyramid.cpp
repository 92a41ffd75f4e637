/*
 * Works out by integer arithmetic where tiles and samples fall on the grid, from the size and
 * level count fixed in the constructor. samplesOf and tilesOf measure one side; the members apply
 * them by level or tile. Results for a tile have meaning only for keys that contains accepts.
 */
#include "terrain/tiles/tile_pyramid.h"

#include <algorithm>

namespace {

// Samples of a side of n points at a stride: every stride-th and the last.
int samplesOf(int n, int stride) { return n <= 1 ? n : (n - 2) / stride + 2; }

// Neighbours share a border sample: 129 samples fit one tile, 130 need two.
int tilesOf(int samples) { return samples <= 1 ? 1 : (samples - 2) / kTileCells + 1; }

}  // namespace

TilePyramid::TilePyramid(int width, int height) : width_(std::max(width, 0)), height_(std::max(height, 0)) {
  // The limit of 30 levels keeps stride within an int. A side of 1000 takes 8, 4, 2 and then 1
  // tile, so four levels.
  levels_ = 1;
  while (levels_ < 30 && (tilesOf(pointsI(levels_ - 1)) > 1 || tilesOf(pointsJ(levels_ - 1)) > 1)) ++levels_;
}

int TilePyramid::pointsI(int level) const { return samplesOf(width_, stride(level)); }
int TilePyramid::pointsJ(int level) const { return samplesOf(height_, stride(level)); }
int TilePyramid::tilesI(int level) const { return tilesOf(pointsI(level)); }
int TilePyramid::tilesJ(int level) const { return tilesOf(pointsJ(level)); }

bool TilePyramid::contains(const TileKey& key) const {
  // The level is tested first, so stride never shifts by an invalid one.
  return key.level >= 0 && key.level < levels_ && key.x >= 0 && key.y >= 0 && key.x < tilesI(key.level) &&
         key.y < tilesJ(key.level);
}

int TilePyramid::samplesI(const TileKey& key) const {
  return std::min(kTileCells + 1, pointsI(key.level) - key.x * kTileCells);
}

int TilePyramid::samplesJ(const TileKey& key) const {
  return std::min(kTileCells + 1, pointsJ(key.level) - key.y * kTileCells);
}

int TilePyramid::gridI(const TileKey& key, int k) const {
  return std::min((key.x * kTileCells + k) * stride(key.level), width_ - 1);
}

int TilePyramid::gridJ(const TileKey& key, int k) const {
  return std::min((key.y * kTileCells + k) * stride(key.level), height_ - 1);
}

TilePyramid::Span TilePyramid::span(const TileKey& key) const {
  return {gridI(key, 0), gridI(key, samplesI(key) - 1), gridJ(key, 0), gridJ(key, samplesJ(key) - 1)};
}

TileKey TilePyramid::parent(const TileKey& key) const {
  // The coarsest tile is its own parent, so a climb must stop there.
  if (key.level >= coarsest()) return key;
  return {key.level + 1, key.x / 2, key.y / 2};
}

int TilePyramid::children(const TileKey& key, TileKey out[4]) const {
  int count = 0;
  if (key.level == 0) return 0;
  for (int q = 0; q < 4; ++q) {
    TileKey child{key.level - 1, key.x * 2 + (q & 1), key.y * 2 + (q >> 1)};
    // Children off the grid are skipped and the rest packed: only the first count entries of out
    // are set.
    if (contains(child)) out[count++] = child;
  }
  return count;
}
