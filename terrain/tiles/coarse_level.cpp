/*
 * Puts one whole pyramid level together from its tiles. coarseLevelFor picks the level by its
 * points a side; readCoarseLevel makes a field of that size, then several threads read the tiles
 * and copy each to its place. One failed tile or a cancel discards the whole field. Metres, full
 * size and georeference are set last, the georeference from the strides between the full grid's
 * points and the level's.
 */
#include "terrain/tiles/coarse_level.h"

#include <cmath>
#include <mutex>
#include <vector>

#include "terrain/work/cores.h"
#include "terrain/work/parallel_for.h"

namespace {

// Full points from one level point to the next, on average: 1000 points read as 251 give 999 / 250
// = 3.996, not 4. A side of one point has no gaps to divide by.
double strideOf(int fullPoints, int points) { return points >= 2 ? (fullPoints - 1.0) / (points - 1.0) : 1.0; }

// A tile's samples into the level's field at the tile's place.
void placeTile(const TileHeights& tile, HeightField& field) {
  const int i0 = tile.key.x * kTileCells, j0 = tile.key.y * kTileCells;
  for (int l = 0; l < tile.samplesJ; ++l) {
    float* row = field.levels() + static_cast<std::size_t>(j0 + l) * field.width() + i0;
    for (int k = 0; k < tile.samplesI; ++k) row[k] = tile.level(k, l);
  }
}

}  // namespace

int coarseLevelFor(const TilePyramid& pyramid, int maxSide) {
  // The coarsest level goes untested, being the answer even when it exceeds maxSide.
  for (int level = 0; level < pyramid.coarsest(); ++level)
    if (pyramid.pointsI(level) <= maxSide && pyramid.pointsJ(level) <= maxSide) return level;
  return pyramid.coarsest();
}

Georeference coarseGeoreference(const Georeference& full, double strideI, double strideJ) {
  Georeference coarse = full;
  const double* t = full.transform;
  double* c = coarse.transform;
  // Centre of coarse pixel (i, j) = centre of full pixel (i strideI, j strideJ).
  c[1] = t[1] * strideI;
  c[2] = t[2] * strideJ;
  c[4] = t[4] * strideI;
  c[5] = t[5] * strideJ;
  // The transform starts at a pixel's corner, so the origin moves to keep the centres: t[0] = 100,
  // t[1] = 10, t[2] = 0 and stride 4 give c[1] = 40 and c[0] = 85, and both first centres lie at
  // 105.
  c[0] = t[0] + 0.5 * (t[1] - c[1]) + 0.5 * (t[2] - c[2]);
  c[3] = t[3] + 0.5 * (t[4] - c[4]) + 0.5 * (t[5] - c[5]);
  coarse.columnMetres = full.columnMetres * strideI;
  coarse.rowMetres = full.rowMetres * strideJ;
  return coarse;
}

GridHeights readCoarseLevel(HeightSource& source, int level, std::string& error, const std::atomic<bool>* cancel) {
  const TilePyramid& pyramid = source.pyramid();
  if (level < 0 || level >= pyramid.levels()) {
    error = "no such level";
    return GridHeights();
  }
  std::unique_ptr<HeightField> field = HeightField::create(pyramid.pointsI(level), pyramid.pointsJ(level));
  if (!field) {
    error = "out of memory for the coarse level";
    return GridHeights();
  }
  const int tilesI = pyramid.tilesI(level);
  const std::size_t tiles = static_cast<std::size_t>(tilesI) * pyramid.tilesJ(level);
  std::mutex failure;
  std::string firstError;
  parallelFor(tiles, backgroundThreads(), [&](std::size_t n) {
    TileHeights tile;
    std::string message;
    const TileKey key{level, static_cast<int>(n % tilesI), static_cast<int>(n / tilesI)};
    if (source.read(key, tile, message, cancel)) {
      placeTile(tile, *field);
      return;
    }
    const std::lock_guard<std::mutex> lock(failure);
    // An empty message gets a text, since an empty firstError means success below.
    if (firstError.empty()) firstError = message.empty() ? "a tile could not be read" : message;
  });
  // A cancelled read may leave a message of its own, so the flag has the last word.
  if (cancel && cancel->load()) firstError = "cancelled";
  if (!firstError.empty()) {
    error = firstError;
    return GridHeights();
  }
  if (source.hasMetres()) field->setMetres(source.metresAt(0.0), source.metresAt(1.0) - source.metresAt(0.0));
  field->setFullSize(pyramid.width(), pyramid.height());
  if (const Georeference* place = source.georeference())
    field->setGeoreference(coarseGeoreference(*place, strideOf(pyramid.width(), field->width()),
                                              strideOf(pyramid.height(), field->height())));
  return GridHeights(std::move(field));
}
