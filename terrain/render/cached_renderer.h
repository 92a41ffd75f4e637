#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "terrain/exact/cached_blocks.h"
#include "terrain/exact/cached_draw_ranges.h"
#include "terrain/exact/cached_layout.h"
#include "terrain/render/gl_buffers.h"
#include "terrain/render/terrain_renderer.h"

// The software GL failed on its first draw from a single buffer of 2.55 GB.
constexpr std::size_t kMaxVertexBufferBytes = std::size_t(1) << 30;

// Draws the same pixels as ImmediateRenderer from geometry built once into
// GL buffer objects: one shared vertex per grid point, cells as indexed
// quads in the reference order, and whole blocks of cells outside the view
// skipped. The geometry is built at the first frame of a grid in a context
// and again when the context or the grid's revision changes, in buffers of
// at most kMaxVertexBufferBytes each. Where buffer objects are missing, the
// grid's indices do not fit, the geometry is over the memory budget or GL
// runs out of memory, it sends the visible blocks' cells straight from the
// heights in immediate mode instead: the reference's pixels, more slowly.
class CachedRenderer : public TerrainRenderer {
 public:
  enum class Path { kNone, kCached, kReference };

  CachedRenderer();

  void render(const TerrainGrid& grid) override;
  void planColumns(const TerrainGrid& grid, std::vector<std::size_t>& cells) override;
  void renderColumns(const TerrainGrid& grid, int first, int last) override;
  // The background step and its slices live in cached_fill.cpp.
  //
  // Finds the blocks of the grid on every core and, when the geometry fits
  // the budget, makes its vertices there too, a vertex buffer's worth at a
  // time, a few buffers ahead of takeSlice, which makes each buffer object
  // with its vertices in the context current at its first call. The step
  // ends once all are made; the next build in that context takes the
  // buffers as they are.
  bool backgroundStep(const TerrainGrid& grid, Preparation::Step& step) override;
  void takePrepared(const TerrainGrid& grid) override;
  void takeSlice(const TerrainGrid& grid, double seconds) override;
  // The most bytes of one vertex buffer the background step makes (less
  // than the vertex buffer limit: each is one slice of the GUI thread's
  // time); takes effect at the next step.
  void setVertexChunkBytes(std::size_t bytes) { chunkBytes_ = bytes; }
  // True when the last build took the vertices the background step made.
  bool builtAside() const { return builtAside_; }

  // Builds the geometry for the grid in the current context unless it is
  // already there; render does this itself. True when frames will be drawn
  // from the cache, false when they go through the reference path.
  bool prepare(const TerrainGrid& grid);

  // Blocks built elsewhere (buildCellBlocksInParallel with kBlockCells,
  // on a worker) for the grid of the given revision: a build for that
  // revision takes them instead of making its own.
  void adoptBlocks(std::uint64_t revision, CellBlocks blocks);

  // The most bytes of geometry the cache may build; a grid needing more is
  // drawn from its heights. Takes effect at the next build.
  void setMemoryBudget(std::size_t bytes) { budget_ = bytes; }
  std::size_t memoryBudget() const { return budget_; }
  // The most bytes one vertex buffer may hold (kMaxVertexBufferBytes);
  // takes effect at the next build.
  void setVertexBufferLimit(std::size_t bytes) { bufferLimit_ = bytes; }
  // Bytes the cache needs for a width x height grid (32 a point, each
  // column padded to cachedColumnPoints).
  static std::size_t geometryBytesFor(int width, int height);
  // False when the grid's geometry is over the budget.
  bool fitsMemory(const TerrainGrid& grid) const override {
    return geometryBytesFor(grid.width(), grid.height()) <= budget_;
  }
  // True when the last build found the geometry over the budget.
  bool overBudget() const { return overBudget_; }

  // How the last frame was drawn; kNone before the first.
  Path lastPath() const { return lastPath_; }
  // Bytes of buffer objects held by the cached geometry.
  std::size_t geometryBytes() const;
  // Vertex buffers the geometry is split into.
  std::size_t vertexBufferCount() const { return vertices_.size(); }
  // Blocks the last frame planned to draw, of blockCount() in all.
  std::size_t blocksDrawn() const { return blocksDrawn_; }
  std::size_t blockCount() const { return blocks_.boxes.size(); }

 private:
  // kEmpty: nothing built yet. kCached: the buffers below hold source_'s
  // geometry. kReference: source_ cannot be cached and is drawn from its
  // heights.
  enum class State { kEmpty, kCached, kReference };

  // Builds the blocks and, where it can, the geometry; false when the
  // geometry cannot be cached.
  bool build(const TerrainGrid& grid);
  // The blocks for the grid, found here unless they are already known.
  bool ensureBlocks(const TerrainGrid& grid);
  bool buildBuffers(const TerrainGrid& grid);
  // Bands a vertex buffer of at most limit bytes holds (at least one).
  static int bandsPerBufferFor(const CachedLayout& layout, std::size_t limit);
  // Makes the index buffer and the per-frame scratch for layout_.
  bool buildIndices();
  // Takes the buffers the background step filled for this grid in this
  // context, copying what is still to come first; false when there are
  // none (or they are incomplete), leaving nothing held.
  bool adoptFill(const TerrainGrid& grid);
  void dropFill();
  bool fillVertices(const TerrainGrid& grid, std::size_t buffer);
  // Marks the blocks the current matrices may show.
  void cull();
  void drawCached(int first, int last);
  void drawReference(const TerrainGrid& grid, int first, int last);
  void drop(const GlSource& now);
  // Deletes the buffers of a build that failed part way, in its context.
  void releaseGeometry();
  // The first band and point column of vertex buffer k.
  int firstBandOf(std::size_t k) const { return static_cast<int>(k) * bandsPerBuffer_; }

  // What the geometry was built from.
  GlSource source_;
  State state_ = State::kEmpty;
  std::size_t budget_;
  std::size_t bufferLimit_ = kMaxVertexBufferBytes;
  bool overBudget_ = false;
  CachedLayout layout_;
  // Blocks are plain memory, kept across contexts for their revision.
  CellBlocks blocks_;
  std::uint64_t blocksRevision_ = 0;
  bool haveBlocks_ = false;
  // Blocks a background step fills, for the revision it was made for.
  struct PendingBlocks {
    std::uint64_t revision = 0;
    bool complete = false;
    CellBlocks blocks;
  };
  std::shared_ptr<PendingBlocks> pending_;
  // Vertices a background step makes, and the buffers they are copied to.
  struct VertexFill;
  std::shared_ptr<VertexFill> fill_;
  std::vector<GlBuffer> fillBuffers_;
  const void* fillContext_ = nullptr;
  bool fillFailed_ = false;
  std::size_t chunkBytes_ = std::size_t(32) << 20;
  // The geometry's normals are those of smooth shading (the shade model
  // of the last prepare).
  bool smooth_ = false;
  bool builtAside_ = false;
  int bandsPerBuffer_ = 0;
  std::vector<GlBuffer> vertices_;
  GlBuffer indices_;
  Path lastPath_ = Path::kNone;
  std::size_t blocksDrawn_ = 0;
  // Per-frame scratch, kept to avoid allocating each frame.
  std::vector<char> visible_;
  std::vector<std::size_t> columnCells_;
  std::vector<IndexRange> ranges_;
  std::vector<int> counts_;
  std::vector<const void*> offsets_;
};
