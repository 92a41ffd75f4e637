#pragma once

#include <array>
#include <vector>

// A picture too large for the GL at once is drawn in tiles, each with the
// picture's own frustum cut down to the tile, so that the tiles join
// without seams. Free of GL.

struct SnapshotTile {
  // The whole picture.
  int pictureWidth = 0;
  int pictureHeight = 0;
  // The tile's pixels in it, counted as GL counts them: x from the left,
  // y from the bottom row.
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  // Column-major, for glLoadMatrixd: multiplied onto the picture's
  // projection it maps the tile's part of the view volume onto the whole of
  // the tile's viewport. The identity for a tile that is the whole picture.
  std::array<double, 16> cut{};
};

// The tiles of a width x height picture, none wider or higher than
// largest: the top row of tiles first, each row from the left. Empty for a
// picture without pixels or a largest below 1.
std::vector<SnapshotTile> snapshotTiles(int width, int height, int largest);
