#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "terrain/readout/height_pyramid.h"
#include "terrain/readout/ray_cast.h"
#include "terrain/tiles/resident_tiles.h"
#include "terrain/view/terrain_camera.h"
#include "terrain/grid/terrain_grid.h"

// The corner of the hit cell nearest the point met, seen from above.
GridIndex nearestGridPoint(const TerrainGrid& grid, const TerrainHit& hit);

// The status line's words for a grid point: "x 602  y 311  level 143.2",
// followed by "  2590 m" when the height in metres is known.
std::string pointerText(const GridIndex& point, double level, std::optional<double> metres);
// Follows the height of a tiled model's readout where the finest tile in
// memory there is coarser than the full grid (or only its coarse level is
// at hand): "x 9600  y 4800  level 143.2  2590 m (approximate)".
constexpr const char* kApproximateWords = " (approximate)";

// What lies under the pointer in the view: the line of sight through the
// pixel cast against the grid. Keeps the height pyramid of the grid it last
// looked at and builds it again when the grid's revision changes.
class PointerProbe {
 public:
  // The grid point under view pixel (x, y) (origin top-left, y down) of a
  // viewWidth x viewHeight view; none over the sky and outside the view.
  std::optional<GridIndex> pointAt(const TerrainGrid& grid, const TerrainCamera& camera, int viewWidth,
                                   int viewHeight, int x, int y);
  // Where the line of sight through that pixel meets the grid, in the
  // grid's frame; none over the sky and outside the view.
  std::optional<TerrainHit> hitAt(const TerrainGrid& grid, const TerrainCamera& camera, int viewWidth,
                                  int viewHeight, int x, int y);
  // pointerText of that point, with metres when the grid has them, then
  // two spaces and what place says of the point met (column and row in
  // grid points, fractions kept) when it says anything; empty over the sky.
  // For a tiled model's coarse level, the line of sight is cast against
  // the finest of its tiles in memory (castTiledRay) for the full grid's
  // point and height, kApproximateWords after them where that tile is
  // coarser than the full grid; without tiles (or where they give no
  // hit), against the coarse level, always with kApproximateWords.
  using PlaceWords = std::function<std::string(double column, double row)>;
  std::string readout(const TerrainGrid& grid, const TerrainCamera& camera, int viewWidth, int viewHeight, int x,
                      int y, const PlaceWords& place = nullptr, const ResidentTiles* tiles = nullptr);
  // Takes a pyramid built elsewhere (on a worker thread for a large grid),
  // kept while it is for the grid looked at.
  void adopt(HeightPyramid pyramid) { pyramid_ = std::move(pyramid); }
  // True when it holds the pyramid of the grid's revision, so that a
  // readout builds nothing.
  bool hasPyramidFor(const TerrainGrid& grid) const { return pyramid_.isFor(grid); }

 private:
  HeightPyramid pyramid_;
};
