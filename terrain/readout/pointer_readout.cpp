/*
 * Turns a pixel of the view into the status line's words for the ground under it. The pixel
 * becomes a line of sight, which is cast against the grid with the help of the height pyramid; for
 * a coarse grid with tiles at hand, the tiles are tried first. The corner nearest the hit gives
 * the point and its level, and the caller's place words follow. The pyramid is the only state kept
 * between calls.
 */
#include "terrain/readout/pointer_readout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "terrain/readout/tiled_ray_cast.h"

namespace {

// 0 or 1: the nearer of the cell's two corners along one axis.
int nearerCorner(double coordinate, int cell, double spacing) {
  // Avoids a division by zero; the cell's own corner is then taken.
  if (spacing <= 0.0) return 0;
  // A tie goes to the farther corner: coordinate 7 with spacing 2 in cell 3 is 0.5 into the cell
  // and gives 1.
  return coordinate / spacing - cell >= 0.5 ? 1 : 0;
}

// The readout from the finest tiles in memory: the full grid's point and the
// level there; place words at the point met, in the coarse level's grid
// points. Empty when the tiles give no hit.
std::string tiledReadout(const TerrainGrid& grid, const ResidentTiles& tiles, const SightSegment& segment,
                         const PointerProbe::PlaceWords& place) {
  const std::optional<TiledHit> hit = castTiledRay(tiles, grid.fullScale(), segment);
  if (!hit) return std::string();
  const std::optional<double> metres =
      grid.hasMetres() ? std::optional<double>(grid.metresAt(hit->level)) : std::nullopt;
  std::string text = pointerText(hit->nearest, hit->level, metres);
  if (hit->approximate) text += kApproximateWords;
  const double s = grid.fullSpacing();
  if (place && s > 0.0) {
    // Dividing by the full spacing gives full-grid columns, and by the stride coarse ones: x = 300
    // with spacing 0.5 and stride 4 is column 600, then 150.
    const std::string words = place(hit->point.x / s / grid.strideI(), hit->point.y / s / grid.strideJ());
    if (!words.empty()) text += "  " + words;
  }
  return text;
}

}  // namespace

GridIndex nearestGridPoint(const TerrainGrid& grid, const TerrainHit& hit) {
  const int i = hit.cell.i + nearerCorner(hit.point.x, hit.cell.i, grid.spacing());
  const int j = hit.cell.j + nearerCorner(hit.point.y, hit.cell.j, grid.spacing());
  return GridIndex{std::clamp(i, 0, grid.width() - 1), std::clamp(j, 0, grid.height() - 1)};
}

std::string pointerText(const GridIndex& point, double level, std::optional<double> metres) {
  char text[160];
  int n = std::snprintf(text, sizeof text, "x %d  y %d  level %.1f", point.i, point.j, level);
  // snprintf returns the length it wanted, so this test keeps the offset inside the buffer and the
  // remaining size above zero.
  if (metres && n > 0 && n < static_cast<int>(sizeof text))
    std::snprintf(text + n, sizeof text - n, "  %.0f m", *metres);
  return text;
}

std::optional<TerrainHit> PointerProbe::hitAt(const TerrainGrid& grid, const TerrainCamera& camera, int viewWidth,
                                              int viewHeight, int x, int y) {
  if (!grid.hasCells() || x < 0 || y < 0 || x >= viewWidth || y >= viewHeight) return std::nullopt;
  SightSegment segment;
  if (!pointerSegment(camera, grid, viewWidth, viewHeight, x, y, segment)) return std::nullopt;
  // Built on the first look at a new revision, unless adopt() has already supplied the pyramid.
  if (!pyramid_.isFor(grid)) pyramid_.build(grid);
  return castRay(grid, pyramid_, segment);
}

std::optional<GridIndex> PointerProbe::pointAt(const TerrainGrid& grid, const TerrainCamera& camera, int viewWidth,
                                               int viewHeight, int x, int y) {
  const std::optional<TerrainHit> hit = hitAt(grid, camera, viewWidth, viewHeight, x, y);
  if (!hit) return std::nullopt;
  return nearestGridPoint(grid, *hit);
}

std::string PointerProbe::readout(const TerrainGrid& grid, const TerrainCamera& camera, int viewWidth, int viewHeight,
                                  int x, int y, const PlaceWords& place, const ResidentTiles* tiles) {
  // The view's bounds are tested here as well, because the tiled path does not go through hitAt.
  if (tiles && grid.isCoarse() && grid.hasCells() && x >= 0 && y >= 0 && x < viewWidth && y < viewHeight) {
    SightSegment segment;
    if (!pointerSegment(camera, grid, viewWidth, viewHeight, x, y, segment)) return std::string();
    std::string text = tiledReadout(grid, *tiles, segment, place);
    // An empty text means the tiles gave no hit; the coarse grid is then tried below.
    if (!text.empty()) return text;
  }
  const std::optional<TerrainHit> hit = hitAt(grid, camera, viewWidth, viewHeight, x, y);
  if (!hit) return std::string();
  const GridIndex point = nearestGridPoint(grid, *hit);
  const double level = grid.level(point.i, point.j);
  const std::optional<double> metres = grid.hasMetres() ? std::optional<double>(grid.metresAt(level)) : std::nullopt;
  std::string text;
  // Coarse point 150 with stride 4 is full-grid point 600.
  if (grid.isCoarse()) {
    // A tiled model's coarse level: the full grid's point, its height
    // from the coarse level's.
    const GridIndex full{static_cast<int>(std::lround(point.i * grid.strideI())),
                         static_cast<int>(std::lround(point.j * grid.strideJ()))};
    text = pointerText(full, level, metres) + kApproximateWords;
  } else {
    text = pointerText(point, level, metres);
  }
  if (place && grid.spacing() > 0.0) {
    // Here the hit is already in the grid's own spacing, so no stride is needed.
    const std::string words = place(hit->point.x / grid.spacing(), hit->point.y / grid.spacing());
    if (!words.empty()) text += "  " + words;
  }
  return text;
}
