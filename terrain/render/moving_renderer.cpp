/*
 * Passes each call on to one of two renderers, chosen by whether the grid's heights carry a tile
 * source. Drawing, planning and preparing go through pick, which builds or drops the tile cache
 * and its renderer when the source changes. Calls without a grid go to whichever renderer the last
 * pick left in place, so after a new grid they answer for the old one until a call with the grid
 * has been made.
 */
#include "terrain/render/moving_renderer.h"

#include <utility>

#include "terrain/render/tiled_renderer.h"
#include "terrain/tiles/cached_tiles.h"

// Must not be null: drawing falls back on it whenever there is no tiled renderer.
MovingRenderer::MovingRenderer(std::unique_ptr<TerrainRenderer> lod) : lod_(std::move(lod)) {}

// The tiled renderer lets its buffers go before the cache's workers stop.
MovingRenderer::~MovingRenderer() = default;

TerrainRenderer& MovingRenderer::pick(const TerrainGrid& grid) {
  const std::shared_ptr<HeightSource>& source = grid.heights().tiles();
  // Compared by pointer, so grids sharing a source keep the cache and the tiles already read.
  if (source != source_) {
    tiled_.reset();
    tiles_.reset();
    source_ = source;
    if (source_) {
      tiles_ = std::make_shared<CachedTiles>(std::make_shared<TileCache>(source_));
      tiled_ = std::make_unique<TiledRenderer>(tiles_);
      // A new tiled renderer starts from the last tolerance set, not from its own default.
      tiled_->setTolerance(tolerance_);
      tiled_->setRestPrepareMilliseconds(kRestPrepareMilliseconds);
    }
  }
  return drawing();
}

TerrainRenderer& MovingRenderer::drawing() const { return tiled_ ? *tiled_ : *lod_; }

const ResidentTiles* MovingRenderer::residentTiles(const TerrainGrid& grid) const {
  // Being const, this cannot switch renderers; for a grid of another source it gives null rather
  // than the old model's tiles.
  return tiles_ && grid.heights().tiles() == source_ ? tiles_.get() : nullptr;
}

void MovingRenderer::render(const TerrainGrid& grid) { pick(grid).render(grid); }

void MovingRenderer::planColumns(const TerrainGrid& grid, std::vector<std::size_t>& cells) {
  pick(grid).planColumns(grid, cells);
}

bool MovingRenderer::backgroundStep(const TerrainGrid& grid, Preparation::Step& step) {
  return pick(grid).backgroundStep(grid, step);
}

void MovingRenderer::takePrepared(const TerrainGrid& grid) { pick(grid).takePrepared(grid); }
bool MovingRenderer::uploading() const { return drawing().uploading(); }
bool MovingRenderer::uploadStep(std::size_t maxBytes) { return drawing().uploadStep(maxBytes); }
bool MovingRenderer::ready() { return drawing().ready(); }
bool MovingRenderer::available() { return drawing().available(); }
void MovingRenderer::takeSlice(const TerrainGrid& grid, double seconds) { pick(grid).takeSlice(grid, seconds); }
bool MovingRenderer::fitsMemory(const TerrainGrid& grid) const {
  // Asked about a grid not picked yet, the level of detail answers, since the current renderer
  // belongs to another source.
  return grid.heights().tiles() == source_ ? drawing().fitsMemory(grid) : lod_->fitsMemory(grid);
}
bool MovingRenderer::drawsRestPicture() const { return drawing().drawsRestPicture(); }
void MovingRenderer::renderAtRest(const TerrainGrid& grid) { pick(grid).renderAtRest(grid); }
void MovingRenderer::planRestPicture(const TerrainGrid& grid, std::vector<std::size_t>& cells) {
  pick(grid).planRestPicture(grid, cells);
}
void MovingRenderer::renderRestPieces(const TerrainGrid& grid, int first, int last) {
  pick(grid).renderRestPieces(grid, first, last);
}
void MovingRenderer::renderColumns(const TerrainGrid& grid, int first, int last) {
  pick(grid).renderColumns(grid, first, last);
}

void MovingRenderer::setTolerance(double pixels) {
  // Kept for the tiled renderer that pick may make later.
  tolerance_ = pixels;
  drawing().setTolerance(pixels);
}

bool MovingRenderer::detailReduced() const { return drawing().detailReduced(); }
bool MovingRenderer::restPictureComplete() const { return drawing().restPictureComplete(); }
bool MovingRenderer::takeTileArrivals() { return tiles_ && tiles_->cache().takeArrivals(); }
// The tiles the last frame's choice wanted and did not have: the cache's own
// count is of its last want list, whose tiles may have come since, while
// the next choice would want finer ones in their place.
std::size_t MovingRenderer::tilesMissing() const { return tiled_ ? tiled_->lastChoice().wanted.size() : 0; }
std::vector<std::string> MovingRenderer::takeTileMessages() {
  return tiles_ ? tiles_->cache().takeMessages() : std::vector<std::string>();
}
