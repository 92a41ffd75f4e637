#pragma once

#include <memory>
#include <string>
#include <vector>

#include "terrain/render/terrain_renderer.h"
#include "terrain/tiles/height_source.h"
#include "terrain/tiles/resident_tiles.h"

class CachedTiles;
class TiledRenderer;

// The moving frames' renderer, whichever way the grid came: the level of
// detail for a grid read whole; for a tiled model's coarse level (one whose
// heights carry the source of the full grid's tiles) the tiled renderer,
// drawing the tiles a cache of that source reads behind it, also at rest.
// The cache and the tiled renderer are made for each new source and let go
// when a grid read whole comes in. Its picture at rest makes tiles ready
// for kRestPrepareMilliseconds at most, so that the event loop answers.
class MovingRenderer : public TerrainRenderer {
 public:
  static constexpr double kRestPrepareMilliseconds = 20.0;
  explicit MovingRenderer(std::unique_ptr<TerrainRenderer> lod);
  ~MovingRenderer() override;

  void render(const TerrainGrid& grid) override;
  void planColumns(const TerrainGrid& grid, std::vector<std::size_t>& cells) override;
  bool backgroundStep(const TerrainGrid& grid, Preparation::Step& step) override;
  void takePrepared(const TerrainGrid& grid) override;
  bool uploading() const override;
  bool uploadStep(std::size_t maxBytes) override;
  bool ready() override;
  bool available() override;
  void takeSlice(const TerrainGrid& grid, double seconds) override;
  bool fitsMemory(const TerrainGrid& grid) const override;
  bool drawsRestPicture() const override;
  void renderAtRest(const TerrainGrid& grid) override;
  void planRestPicture(const TerrainGrid& grid, std::vector<std::size_t>& cells) override;
  void renderRestPieces(const TerrainGrid& grid, int first, int last) override;
  void renderColumns(const TerrainGrid& grid, int first, int last) override;
  void setTolerance(double pixels) override;
  bool detailReduced() const override;
  bool takeTileArrivals() override;
  bool restPictureComplete() const override;
  std::size_t tilesMissing() const override;
  std::vector<std::string> takeTileMessages() override;

  // The renderer that drew the last grid: the tiled one for a tiled model,
  // else the level of detail.
  TerrainRenderer& drawing() const;
  // The tiles in memory of the grid's tiled model, which its frames are
  // drawn from; null for a grid read whole or one not drawn yet.
  const ResidentTiles* residentTiles(const TerrainGrid& grid) const;

 private:
  // The renderer for the grid: the tiled one, made for its source if need
  // be, or the level of detail.
  TerrainRenderer& pick(const TerrainGrid& grid);

  std::unique_ptr<TerrainRenderer> lod_;
  std::shared_ptr<HeightSource> source_;
  std::shared_ptr<CachedTiles> tiles_;
  std::unique_ptr<TiledRenderer> tiled_;
  double tolerance_ = 1.0;
};
