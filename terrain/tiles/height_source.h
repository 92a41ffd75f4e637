#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "terrain/grid/georeference.h"
#include "terrain/tiles/tile_heights.h"
#include "terrain/tiles/tile_pyramid.h"

// Where a tiled grid's heights come from: a file or URL read through GDAL
// (gdal_tile_source.h), or a grid already in memory (grid_height_source.h)
// for tests and to compare the two paths. The one interface the tile cache
// and everything drawn from it read heights through.
//
// Levels are mapped as a grid read whole maps them: the model's lowest
// height is level 0, its highest level 255 (an 8-bit band keeps its bytes).
class HeightSource {
 public:
  virtual ~HeightSource() = default;
  virtual const TilePyramid& pyramid() const = 0;
  // The metres of a level (NaN when the file does not give metres).
  virtual double metresAt(double level) const = 0;
  virtual bool hasMetres() const = 0;
  // Where the grid lies, when the file says.
  virtual const Georeference* georeference() const = 0;
  // True when the file has overviews of its own, so coarse tiles are read
  // from them instead of by decimating the full grid.
  virtual bool hasOverviews() const = 0;
  // Reads one tile. Called from several worker threads at once. False,
  // with a one-line message, when the read failed (the cache then makes
  // the tile from a coarser one); the message names the kind of failure,
  // not the tile, so that the cache says each kind once. Cancel, when set,
  // stops it early.
  virtual bool read(const TileKey& key, TileHeights& out, std::string& error,
                    const std::atomic<bool>* cancel) = 0;
};
