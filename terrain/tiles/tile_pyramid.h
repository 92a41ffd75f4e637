#pragma once

#include "terrain/tiles/tile_key.h"

// Where the tiles of a width x height grid lie (see tile_key.h). Pure.
class TilePyramid {
 public:
  TilePyramid() = default;
  TilePyramid(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  // Levels 0 .. levels() - 1; the last is the coarsest, one tile.
  int levels() const { return levels_; }
  int coarsest() const { return levels_ - 1; }
  // Grid points between a level's samples.
  static int stride(int level) { return 1 << level; }
  // Samples of a level along i and j: every stride-th point and the last.
  int pointsI(int level) const;
  int pointsJ(int level) const;
  int tilesI(int level) const;
  int tilesJ(int level) const;
  bool contains(const TileKey& key) const;

  // The grid points a tile covers: [i0, i1] x [j0, j1], both ends in.
  struct Span {
    int i0, i1, j0, j1;
  };
  Span span(const TileKey& key) const;
  // Its samples along i and j (kTileCells + 1 or fewer at the far edges).
  int samplesI(const TileKey& key) const;
  int samplesJ(const TileKey& key) const;
  // The grid point of a tile's sample k along i (j): i0 + k * stride,
  // but never past the grid's last point.
  int gridI(const TileKey& key, int k) const;
  int gridJ(const TileKey& key, int k) const;

  // The tile of the next coarser level that holds this one, and the up to
  // four of the next finer level it holds (false where a quarter is off
  // the grid).
  TileKey parent(const TileKey& key) const;
  int children(const TileKey& key, TileKey out[4]) const;

 private:
  int width_ = 0;
  int height_ = 0;
  int levels_ = 0;
};
