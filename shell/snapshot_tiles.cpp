#include "shell/snapshot_tiles.h"

#include <algorithm>

namespace {

// Normalised device coordinates of the picture, u in [-1, 1], onto those
// of a tile covering pixels [start, start + size) of total: u * scale +
// offset.
void cutAxis(int start, int size, int total, double& scale, double& offset) {
  scale = static_cast<double>(total) / size;
  offset = static_cast<double>(total - 2 * start - size) / size;
}

}  // namespace

std::vector<SnapshotTile> snapshotTiles(int width, int height, int largest) {
  std::vector<SnapshotTile> tiles;
  if (width <= 0 || height <= 0 || largest < 1) return tiles;
  // From the top row down, so the rows are complete in the file's order.
  for (int top = height; top > 0; top -= largest) {
    const int rows = std::min(largest, top);
    for (int x = 0; x < width; x += largest) {
      SnapshotTile tile;
      tile.pictureWidth = width;
      tile.pictureHeight = height;
      tile.x = x;
      tile.y = top - rows;
      tile.width = std::min(largest, width - x);
      tile.height = rows;
      double sx = 1.0, ox = 0.0, sy = 1.0, oy = 0.0;
      cutAxis(tile.x, tile.width, width, sx, ox);
      cutAxis(tile.y, tile.height, height, sy, oy);
      // x' = sx x + ox w, y' = sy y + oy w: clip coordinates, so the
      // offsets ride on w.
      tile.cut = {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, 1, 0, ox, oy, 0, 1};
      tiles.push_back(tile);
    }
  }
  return tiles;
}
