// Buffer objects are GL 1.5; Mesa's libGL exports them directly.
#define GL_GLEXT_PROTOTYPES 1
#include "terrain/render/cached_renderer.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

#include <cstddef>
#include <cstdint>
#include <new>

#include "terrain/render/cached_culling.h"

namespace {

// GL takes offsets into the bound buffer in place of pointers.
const void* bufferOffset(std::size_t bytes) { return reinterpret_cast<const void*>(bytes); }

}  // namespace

CachedRenderer::Source CachedRenderer::sourceOf(const TerrainGrid& grid) {
  return Source{glXGetCurrentContext(), grid.revision()};
}

bool CachedRenderer::prepare(const TerrainGrid& grid) {
  const Source now = sourceOf(grid);
  // A buffer name that no longer exists means the context was replaced,
  // even if the new one happens to sit at the old one's address.
  const bool lost = state_ == State::kCached && !glIsBuffer(vertices_.name());
  if (state_ == State::kEmpty || lost || !(now == source_)) {
    drop(now);
    source_ = now;
    state_ = build(grid) ? State::kCached : State::kReference;
  }
  return state_ == State::kCached;
}

void CachedRenderer::render(const TerrainGrid& grid) {
  if (prepare(grid)) {
    drawCached();
    lastPath_ = Path::kCached;
  } else {
    reference_.render(grid);
    lastPath_ = Path::kReference;
  }
}

void CachedRenderer::drop(const Source& now) {
  // Buffers of a context that is no longer current are not ours to delete
  // in this one.
  const bool sameContext = state_ != State::kEmpty && source_.context == now.context &&
                           (state_ != State::kCached || glIsBuffer(vertices_.name()));
  if (sameContext) {
    vertices_.release();
    indices_.release();
  } else {
    vertices_.abandon();
    indices_.abandon();
  }
  state_ = State::kEmpty;
}

bool CachedRenderer::build(const TerrainGrid& grid) {
  if (!grid.hasCells() || !haveBufferObjects() || !planCachedLayout(grid.width(), grid.height(), layout_)) return false;
  bool ok = false;
  try {
    blocks_ = buildCellBlocks(grid, kBlockCells);
    // Room for the most runs a band can have, so that frames never allocate.
    const std::size_t runs = static_cast<std::size_t>(layout_.bandColumns) * ((blocks_.rows + 1) / 2);
    visible_.assign(blocks_.boxes.size(), 0);
    ranges_.reserve(runs);
    counts_.reserve(runs);
    offsets_.reserve(runs);
    const std::vector<std::uint16_t> pattern = bandIndexPattern(layout_);
    ok = fillVertices(grid) &&
         indices_.allocate(GL_ELEMENT_ARRAY_BUFFER, pattern.size() * sizeof(std::uint16_t), pattern.data());
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  if (!ok) {
    vertices_.release();
    indices_.release();
  }
  return ok;
}

bool CachedRenderer::fillVertices(const TerrainGrid& grid) {
  if (!vertices_.allocate(GL_ARRAY_BUFFER, layout_.pointCount() * sizeof(CachedVertex), nullptr)) return false;
  auto* out = static_cast<CachedVertex*>(glMapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY));
  if (!out) return false;
  for (int i = 0; i < layout_.width; ++i) fillCachedColumn(grid, i, out + static_cast<std::size_t>(i) * layout_.height);
  // False when the store was lost while mapped; its contents are undefined.
  return glUnmapBuffer(GL_ARRAY_BUFFER) == GL_TRUE;
}

void CachedRenderer::drawCached() {
  double projection[16], modelview[16];
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
  const ViewVolume volume(projection, modelview);
  blocksDrawn_ = 0;
  for (std::size_t k = 0; k < blocks_.boxes.size(); ++k) {
    visible_[k] = volume.mayTouch(blocks_.boxes[k]);
    blocksDrawn_ += visible_[k];
  }
  if (blocksDrawn_ == 0) return;

  glBindBuffer(GL_ARRAY_BUFFER, vertices_.name());
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_.name());
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  const GLsizei stride = sizeof(CachedVertex);
  for (int band = 0; band < layout_.bandCount; ++band) {
    visibleBandRanges(layout_, blocks_, visible_, band, ranges_);
    if (ranges_.empty()) continue;
    counts_.clear();
    offsets_.clear();
    for (const IndexRange& r : ranges_) {
      counts_.push_back(static_cast<int>(r.count));
      offsets_.push_back(bufferOffset(r.first * sizeof(std::uint16_t)));
    }
    // The band's indices count from its first point.
    const std::size_t base = static_cast<std::size_t>(band) * layout_.bandColumns * layout_.height * stride;
    glVertexPointer(3, GL_FLOAT, stride, bufferOffset(base + offsetof(CachedVertex, position)));
    glNormalPointer(GL_FLOAT, stride, bufferOffset(base + offsetof(CachedVertex, normal)));
    glTexCoordPointer(2, GL_FLOAT, stride, bufferOffset(base + offsetof(CachedVertex, texCoord)));
    glMultiDrawElements(GL_QUADS, counts_.data(), GL_UNSIGNED_SHORT, offsets_.data(),
                        static_cast<GLsizei>(counts_.size()));
  }
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}
