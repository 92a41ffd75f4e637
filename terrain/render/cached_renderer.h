#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "terrain/render/cached_blocks.h"
#include "terrain/render/cached_draw_ranges.h"
#include "terrain/render/cached_layout.h"
#include "terrain/render/gl_buffers.h"
#include "terrain/render/immediate_renderer.h"
#include "terrain/render/terrain_renderer.h"

// Draws the same pixels as ImmediateRenderer from geometry built once into
// GL buffer objects: one shared vertex per grid point, cells as indexed
// quads in the reference order, and whole blocks of cells outside the view
// skipped. The geometry is built at the first frame of a grid in a context
// and again when the context or the grid's revision changes. Where buffer objects are missing, the
// grid's indices do not fit or GL runs out of memory, it draws through
// ImmediateRenderer instead.
class CachedRenderer : public TerrainRenderer {
 public:
  enum class Path { kNone, kCached, kReference };

  void render(const TerrainGrid& grid) override;
  // Builds the geometry for the grid in the current context unless it is
  // already there; render does this itself. True when frames will be drawn
  // from the cache, false when they go through the reference path.
  bool prepare(const TerrainGrid& grid);

  // How the last frame was drawn; kNone before the first.
  Path lastPath() const { return lastPath_; }
  // Bytes of buffer objects held by the cached geometry.
  std::size_t geometryBytes() const { return vertices_.bytes() + indices_.bytes(); }
  // Blocks the last cached frame drew, of blockCount() in all.
  std::size_t blocksDrawn() const { return blocksDrawn_; }
  std::size_t blockCount() const { return blocks_.boxes.size(); }

 private:
  // What the geometry was built from: the context and the grid's revision.
  struct Source {
    const void* context = nullptr;
    std::uint64_t revision = 0;
    bool operator==(const Source& o) const { return context == o.context && revision == o.revision; }
  };
  static Source sourceOf(const TerrainGrid& grid);
  // kEmpty: nothing built yet. kCached: the buffers below hold source_'s
  // geometry. kReference: source_ cannot be cached and is drawn through
  // the reference path.
  enum class State { kEmpty, kCached, kReference };

  // Builds the geometry for the grid; false when it cannot be cached.
  bool build(const TerrainGrid& grid);
  bool fillVertices(const TerrainGrid& grid);
  void drawCached();
  void drop(const Source& now);

  ImmediateRenderer reference_;
  Source source_;
  State state_ = State::kEmpty;
  CachedLayout layout_;
  CellBlocks blocks_;
  GlBuffer vertices_;
  GlBuffer indices_;
  Path lastPath_ = Path::kNone;
  std::size_t blocksDrawn_ = 0;
  // Per-frame scratch, kept to avoid allocating each frame.
  std::vector<char> visible_;
  std::vector<IndexRange> ranges_;
  std::vector<int> counts_;
  std::vector<const void*> offsets_;
};
