// Buffer objects are GL 1.5; Mesa's libGL exports them directly.
#define GL_GLEXT_PROTOTYPES 1
#include "terrain/render/cached_renderer.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "terrain/exact/cached_culling.h"
#include "terrain/render/immediate_renderer.h"
#include "terrain/work/cores.h"
#include "terrain/work/memory_budget.h"
#include "terrain/work/parallel_for.h"
#include "terrain/grid/terrain_cell.h"

namespace {

// GL takes offsets into the bound buffer in place of pointers.
const void* bufferOffset(std::size_t bytes) { return reinterpret_cast<const void*>(bytes); }

// Threads for filling a buffer of `columns` point columns: every usable
// core, at most 64, but one alone for a few columns.
unsigned fillThreads(std::size_t columns) { return columns < 64 ? 1u : std::min(usableCores(), 64u); }

}  // namespace

CachedRenderer::CachedRenderer() : budget_(exactCacheBudget()) {}

// Takes blocks made elsewhere, refusing another block size. The visibility flags are not resized
// here; ensureBlocks does that on the next build, when it finds the revision already matches.
void CachedRenderer::adoptBlocks(std::uint64_t revision, CellBlocks blocks) {
  if (blocks.size != kBlockCells) return;
  blocks_ = std::move(blocks);
  blocksRevision_ = revision;
  haveBlocks_ = true;
}

// Counts each point column once. Columns repeated where two buffers meet and the index buffer are
// left out, so geometryBytes can come to a little more.
std::size_t CachedRenderer::geometryBytesFor(int width, int height) {
  if (width < 1 || height < 1) return 0;
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(cachedColumnPoints(height)) * sizeof(CachedVertex);
}

std::size_t CachedRenderer::geometryBytes() const {
  std::size_t bytes = indices_.bytes();
  for (const GlBuffer& buffer : vertices_) bytes += buffer.bytes();
  return bytes;
}

// Rebuilds only when the source or the shading has changed or the buffers are gone. A failed build
// is remembered as kReference, not kEmpty, so it is not tried again on every frame.
bool CachedRenderer::prepare(const TerrainGrid& grid) {
  const GlSource now = currentGlSource(grid.revision());
  // A buffer name that no longer exists means the context was replaced,
  // even if the new one happens to sit at the old one's address.
  const bool lost = state_ == State::kCached && !glIsBuffer(vertices_.front().name());
  // The normals follow the shade model in force.
  const bool smooth = smoothShadeModel(), reshaded = smooth != smooth_;
  // Set before build, since fillVertices and adoptFill both read it.
  smooth_ = smooth;
  if (state_ == State::kEmpty || lost || !(now == source_) || reshaded) {
    // Must come before source_ is replaced: drop compares the old context with the new one to
    // decide whether the buffers may be deleted.
    drop(now);
    source_ = now;
    state_ = build(grid) ? State::kCached : State::kReference;
  }
  return state_ == State::kCached;
}

void CachedRenderer::render(const TerrainGrid& grid) {
  planColumns(grid, columnCells_);
  renderColumns(grid, 0, std::max(0, grid.width() - 1));
}

// Brings the geometry and the visibility flags up to date, then gives for each cell column the
// number of cells in its visible blocks. It must run before renderColumns, which relies on both.
void CachedRenderer::planColumns(const TerrainGrid& grid, std::vector<std::size_t>& cells) {
  prepare(grid);
  cull();
  const int cellsI = std::max(0, grid.width() - 1), cellsJ = std::max(0, grid.height() - 1);
  cells.assign(static_cast<std::size_t>(cellsI), 0);
  for (int bi = 0; bi < blocks_.columns; ++bi) {
    std::size_t inColumn = 0;
    // The last block counts only the cells it has: with blocks of 64 and 100 cells in a column,
    // two visible blocks add 64 + 36 = 100.
    for (int bj = 0; bj < blocks_.rows; ++bj)
      if (visible_[static_cast<std::size_t>(bi) * blocks_.rows + bj])
        inColumn += static_cast<std::size_t>(std::min(blocks_.size, cellsJ - bj * blocks_.size));
    const int i0 = bi * blocks_.size, i1 = std::min(i0 + blocks_.size, cellsI);
    std::fill(cells.begin() + i0, cells.begin() + i1, inColumn);
  }
}

void CachedRenderer::renderColumns(const TerrainGrid& grid, int first, int last) {
  if (state_ == State::kCached) {
    drawCached(first, last);
    lastPath_ = Path::kCached;
  } else {
    drawReference(grid, first, last);
    lastPath_ = Path::kReference;
  }
}

void CachedRenderer::releaseGeometry() {
  for (GlBuffer& buffer : vertices_) buffer.release();
  vertices_.clear();
  indices_.release();
}

// Forgets the GL geometry but keeps the blocks, which depend on the grid's revision and not on the
// context.
void CachedRenderer::drop(const GlSource& now) {
  // Buffers of a context that is no longer current are not ours to delete
  // in this one.
  const bool sameContext = state_ != State::kEmpty && source_.context == now.context &&
                           (state_ != State::kCached || glIsBuffer(vertices_.front().name()));
  for (GlBuffer& buffer : vertices_) sameContext ? buffer.release() : buffer.abandon();
  vertices_.clear();
  sameContext ? indices_.release() : indices_.abandon();
  state_ = State::kEmpty;
}

// The blocks come first because the reference path culls with them too, so they are ready even
// when the buffers can't be made. The layout must be planned before adoptFill, which compares the
// background fill's layout with it. The early exits drop that fill, as nothing will use it.
bool CachedRenderer::build(const TerrainGrid& grid) {
  overBudget_ = false;
  builtAside_ = false;
  if (!ensureBlocks(grid)) {
    dropFill();
    return false;
  }
  if (!haveBufferObjects() || !planCachedLayout(grid.width(), grid.height(), layout_)) {
    dropFill();
    return false;
  }
  if (geometryBytesFor(grid.width(), grid.height()) > budget_) {
    dropFill();
    overBudget_ = true;
    return false;
  }
  if (adoptFill(grid)) {
    builtAside_ = true;
    return true;
  }
  return buildBuffers(grid);
}

bool CachedRenderer::ensureBlocks(const TerrainGrid& grid) {
  if (!grid.hasCells()) {
    blocks_ = CellBlocks();
    haveBlocks_ = false;
    visible_.clear();
    return false;
  }
  try {
    if (!haveBlocks_ || blocksRevision_ != grid.revision()) {
      haveBlocks_ = false;
      blocks_ = buildCellBlocks(grid, kBlockCells);
      blocksRevision_ = grid.revision();
      haveBlocks_ = true;
    }
    // One flag per box, as cull and the drawing index both arrays alike. All are hidden until cull
    // runs.
    visible_.assign(blocks_.boxes.size(), 0);
  } catch (const std::bad_alloc&) {
    blocks_ = CellBlocks();
    haveBlocks_ = false;
    visible_.clear();
    return false;
  }
  return true;
}

int CachedRenderer::bandsPerBufferFor(const CachedLayout& layout, std::size_t limit) {
  // Bands that share a buffer, whose point columns overlap by one.
  const std::size_t columnBytes = static_cast<std::size_t>(layout.columnPoints) * sizeof(CachedVertex);
  const std::size_t bandBytes = static_cast<std::size_t>(layout.bandColumns) * columnBytes;
  // One column is set aside for the overlap. With columns of 3200 bytes, bands of 10 columns and a
  // limit of 100000, (100000 - 3200) / 32000 gives 3 bands, whose 31 columns take 99200 bytes. The
  // inner max keeps the unsigned subtraction from wrapping, and at least one band is taken even if
  // it exceeds the limit.
  return static_cast<int>(std::clamp<std::size_t>((std::max(limit, columnBytes) - columnBytes) / bandBytes, 1,
                                                  static_cast<std::size_t>(layout.bandCount)));
}

// One index pattern serves all bands, because drawCached moves the vertex pointers to each band's
// first point. Runs of visible blocks need a hidden one between them, so 5 block rows give at most
// 3 runs per cell column. The vectors can throw std::bad_alloc, which the callers catch.
bool CachedRenderer::buildIndices() {
  // Room for the most runs a band can have, so that frames never allocate.
  const std::size_t runs = static_cast<std::size_t>(layout_.bandColumns) * ((blocks_.rows + 1) / 2);
  ranges_.reserve(runs);
  counts_.reserve(runs);
  offsets_.reserve(runs);
  const std::vector<std::uint16_t> pattern = bandIndexPattern(layout_);
  return indices_.allocate(GL_ELEMENT_ARRAY_BUFFER, pattern.size() * sizeof(std::uint16_t), pattern.data());
}

bool CachedRenderer::buildBuffers(const TerrainGrid& grid) {
  bool ok = false;
  try {
    bandsPerBuffer_ = bandsPerBufferFor(layout_, bufferLimit_);
    vertices_ = std::vector<GlBuffer>((layout_.bandCount + bandsPerBuffer_ - 1) / bandsPerBuffer_);
    ok = buildIndices();
    for (std::size_t k = 0; ok && k < vertices_.size(); ++k) ok = fillVertices(grid, k);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  // Unbound on failure too: with a buffer still bound, GL would read later client array pointers
  // as offsets into it.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  if (!ok) releaseGeometry();
  return ok;
}

bool CachedRenderer::fillVertices(const TerrainGrid& grid, std::size_t k) {
  const int firstColumn = firstBandOf(k) * layout_.bandColumns;
  // The extra column holds the right-hand corners of the last band's cells. With 3 bands of 10
  // columns to a buffer, the first holds points 0 to 30 and the next starts again at 30. The
  // grid's width cuts the last one short.
  const int lastColumn = std::min(layout_.width, firstColumn + bandsPerBuffer_ * layout_.bandColumns + 1);
  const std::size_t points = static_cast<std::size_t>(lastColumn - firstColumn) * layout_.columnPoints;
  if (!vertices_[k].allocate(GL_ARRAY_BUFFER, points * sizeof(CachedVertex), nullptr)) return false;
  // Allocated without data and written through the mapping, so no second copy of the vertices is
  // needed in main memory.
  auto* out = static_cast<CachedVertex*>(glMapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY));
  if (!out) return false;
  // The mapped store is plain memory: threads fill disjoint columns of it.
  const std::size_t columns = static_cast<std::size_t>(lastColumn - firstColumn);
  parallelFor(columns, fillThreads(columns), [&](std::size_t c) {
    fillCachedStride(layout_, grid, firstColumn + static_cast<int>(c), out + c * layout_.columnPoints, smooth_);
  });
  // False when the store was lost while mapped; its contents are undefined.
  return glUnmapBuffer(GL_ARRAY_BUFFER) == GL_TRUE;
}

// Reads the matrices from GL, so the camera must be set before planColumns is called.
void CachedRenderer::cull() {
  double projection[16], modelview[16];
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
  const ViewVolume volume(projection, modelview);
  blocksDrawn_ = 0;
  for (std::size_t k = 0; k < blocks_.boxes.size(); ++k) {
    visible_[k] = volume.mayTouch(blocks_.boxes[k]);
    blocksDrawn_ += visible_[k];
  }
}

void CachedRenderer::drawCached(int first, int last) {
  if (blocksDrawn_ == 0) return;
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_.name());
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  const GLsizei stride = sizeof(CachedVertex);
  // Widened to whole bands: with bands of 10 columns, cell columns 25 to 42 (excluded) touch bands
  // 2, 3 and 4. visibleBandRanges gets first and last as well, since the outer bands are only
  // partly asked for.
  const int firstBand = std::max(0, first / layout_.bandColumns);
  const int lastBand = std::min(layout_.bandCount, (last + layout_.bandColumns - 1) / layout_.bandColumns);
  for (int band = firstBand; band < lastBand; ++band) {
    visibleBandRanges(layout_, blocks_, visible_, band, first, last, ranges_);
    if (ranges_.empty()) continue;
    counts_.clear();
    offsets_.clear();
    for (const IndexRange& r : ranges_) {
      counts_.push_back(static_cast<int>(r.count));
      offsets_.push_back(bufferOffset(r.first * sizeof(std::uint16_t)));
    }
    // The band's indices count from its first point, in its buffer.
    const std::size_t k = static_cast<std::size_t>(band / bandsPerBuffer_);
    // In bytes. With 3 bands to a buffer, band 7 is in buffer 2, which starts at band 6, so its
    // base is one band's points. Starting each band at its own base keeps the indices small enough
    // for 16 bits.
    const std::size_t base =
        static_cast<std::size_t>(band - firstBandOf(k)) * layout_.bandColumns * layout_.columnPoints * stride;
    // Bound before the pointer calls, which record the buffer bound at that moment.
    glBindBuffer(GL_ARRAY_BUFFER, vertices_[k].name());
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

// Sends the cells one by one when there are no buffers, using the flags cull left.
void CachedRenderer::drawReference(const TerrainGrid& grid, int first, int last) {
  if (!grid.hasCells()) return;
  const int cellsI = grid.width() - 1, cellsJ = grid.height() - 1;
  // Without blocks (no memory for them) every cell is one block.
  const bool culled = !blocks_.boxes.empty();
  const int size = culled ? blocks_.size : cellsJ, rows = culled ? blocks_.rows : 1;
  // The reference's cells in its order, columns outer, leaving out the
  // blocks outside the view.
  const CellSending sending = currentCellSending();
  beginCells(sending);
  for (int i = std::max(0, first); i < std::min(last, cellsI); ++i) {
    // The same order as buildCellBlocks stores its boxes in: block column times rows, plus block
    // row.
    const std::size_t blockColumn = static_cast<std::size_t>(i / size) * rows;
    for (int bj = 0; bj < rows; ++bj) {
      if (culled && !visible_[blockColumn + bj]) continue;
      const int j1 = std::min((bj + 1) * size, cellsJ);
      for (int j = bj * size; j < j1; ++j) {
        drawCellImmediate(grid, terrainCell(grid, i, j), sending);
      }
    }
  }
  glEnd();
}
