#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "terrain/render/gl_buffers.h"
#include "terrain/render/terrain_renderer.h"
#include "terrain/tiles/resident_tiles.h"
#include "terrain/tiles/tile_mesh.h"
#include "terrain/tiles/tile_select.h"

// Draws a grid too large to hold from the tiles in memory (resident_tiles.h),
// block by block as selectTiles chooses them each frame: each tile a
// regular grid of its samples (tile_mesh.h) in a buffer object, at its
// place under the grid's scale, its blocks drawn with skirts on the edges
// where a neighbour may be coarser, to hide the gaps.
// The frame never waits for a read: what is missing is drawn from the
// coarser tiles in memory and wanted from the tiles' source.
//
// - Lit by GL's lighting with per-vertex normals: under smooth shading the
//   samples' normals; under flat shading each cell's own normal, on the
//   vertex its triangles end at, which GL's flat shading takes.
// - Height ramp: the exact picture's coordinate from z, carried into each
//   tile's frame. Texture: stretched once over the whole grid from the
//   grid position, through object-linear coordinates.
// - Wireframe: the tiles' triangles as lines, without skirts.
//
// A tile's buffer is made on the GUI thread, a few milliseconds' worth a
// frame (a tile not made yet is drawn as its parent), and let go when the
// tiles' source drops the tile or when the buffers pass kTiledGpuBytes and
// the tile was not drawn lately. The frame's scale is taken from the grid
// render is given (GridScale; its heights are not read) and its size from
// the tiles' pyramid.
class TiledRenderer : public TerrainRenderer {
 public:
  explicit TiledRenderer(std::shared_ptr<ResidentTiles> tiles);
  ~TiledRenderer() override;
  TiledRenderer(const TiledRenderer&) = delete;
  TiledRenderer& operator=(const TiledRenderer&) = delete;

  // Buffer objects are needed; without them nothing is drawn.
  bool available() override { return haveBufferObjects(); }
  void render(const TerrainGrid& grid) override;
  // The finest tiles in memory at kLodRestTolerance, without the triangle
  // budget, every buffer it needs made first; its error counts the shading
  // too, so that flat facets are the grid's own where their light differs.
  bool drawsRestPicture() const override { return true; }
  void renderAtRest(const TerrainGrid& grid) override;
  // Its pieces: a tile of the picture at rest each, chosen when it is
  // planned.
  void planRestPicture(const TerrainGrid& grid, std::vector<std::size_t>& cells) override;
  void renderRestPieces(const TerrainGrid& grid, int first, int last) override;
  void setTolerance(double pixels) override { tolerance_ = pixels; }
  bool detailReduced() const override { return lastChoice_.reduced; }

  // The most surface triangles a frame draws (0: no limit), kLodTriangleBudget
  // unless set.
  void setTriangleBudget(std::size_t triangles) { triangleBudget_ = triangles; }
  // Milliseconds a frame may spend making tiles' buffers (at least one
  // tile is made when any is waiting; negative: no limit).
  void setPrepareMilliseconds(double ms) { prepareMs_ = ms; }
  // Milliseconds the picture at rest drawn in pieces may spend making
  // buffers when it is planned (negative, as unless set: every one it
  // needs); the tiles it could not make in time are drawn as their parents
  // and restPictureComplete is false. renderAtRest makes every one.
  void setRestPrepareMilliseconds(double ms) { restPrepareMs_ = ms; }
  bool restPictureComplete() const override { return lastChoice_.toPrepare.empty(); }

  const TileChoice& lastChoice() const { return lastChoice_; }
  // True when the last frame drew coarser tiles than it wanted: some were
  // missing from memory or had no buffer yet, so a later frame is finer.
  bool wantsMore() const { return !lastChoice_.wanted.empty() || !lastChoice_.toPrepare.empty(); }
  std::size_t preparedTiles() const { return tiles_.size(); }
  std::size_t gpuBytes() const { return gpuBytes_; }
  // Tiles whose buffers the last frame made.
  std::size_t lastPrepared() const { return lastPrepared_; }

 private:
  struct Tile {
    TileState state;
    GlBuffer vertices;
    std::uint64_t lastFrame = 0;
  };
  struct Indices {
    TileIndices layout;
    GlBuffer buffer;
  };
  struct Frame;

  void followContext();
  void dropGone();
  TileChoice choose(const TerrainGrid& grid, double tolerance, std::size_t budget, TileErrors errors);
  TileState state(const TileKey& key);
  // Makes the buffers of the tiles in order, for at most ms milliseconds
  // (negative: all of them).
  void prepare(const std::vector<TileKey>& keys, double ms);
  bool prepareTile(const TileKey& key);
  Indices* indicesFor(int samplesI, int samplesJ);
  void askForTiles(const TileChoice& choice);
  // Draws choice's blocks [first, last) of those it draws (all by default).
  void draw(const TerrainGrid& grid, const TileChoice& choice, std::size_t first = 0, std::size_t last = SIZE_MAX);
  // The choice of the picture at rest, its buffers made first for up to
  // prepareMs milliseconds (negative: all of them).
  void chooseAtRest(const TerrainGrid& grid, double prepareMs);
  // Sets up the tile's frame, texture coordinates and arrays; false when
  // it cannot be drawn.
  const Indices* beginTile(const Frame& frame, const TileKey& key, Tile& tile);
  // Where the eye is against the drawn surface under it: below it, or
  // above it by more than the near plane.
  struct EyeGround {
    bool under = false;
    bool topOnly = false;
  };
  EyeGround eyeGround(const Frame& frame, const TileChoice& choice) const;
  void trim();

  std::shared_ptr<ResidentTiles> source_;
  double tolerance_ = 1.0;
  std::size_t triangleBudget_;
  double prepareMs_ = 4.0;
  double restPrepareMs_ = -1.0;
  const void* context_ = nullptr;
  std::unordered_map<TileKey, Tile, TileKeyHash> tiles_;
  // What the choice knows of tiles in memory without buffers yet.
  std::unordered_map<TileKey, TileState, TileKeyHash> resident_;
  std::map<std::pair<int, int>, std::unique_ptr<Indices>> indices_;
  std::size_t gpuBytes_ = 0;
  std::uint64_t frame_ = 0;
  std::size_t lastPrepared_ = 0;
  TileChoice lastChoice_;
  // The picture at rest last planned, which its pieces draw.
  TileChoice restChoice_;
};

// Buffer bytes kept for tiles not drawn in the current frame.
constexpr std::size_t kTiledGpuBytes = std::size_t{256} << 20;
