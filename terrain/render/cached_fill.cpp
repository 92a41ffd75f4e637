// Buffer objects are GL 1.5; Mesa's libGL exports them directly.
#define GL_GLEXT_PROTOTYPES 1
#include "terrain/render/cached_renderer.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "terrain/work/clock.h"
#include "terrain/work/cores.h"
#include "terrain/work/parallel_for.h"

// The background step: the blocks and the vertices made on a worker, and
// their buffers made on the GUI thread a slice at a time.

namespace {

// Buffers the worker fills ahead of the copies.
constexpr std::size_t kChunksAhead = 4;

}  // namespace

// The vertices of one grid revision, made by the background step a vertex
// buffer at a time and handed to the GUI thread through the queue. The
// buffers are small: the software GL clears a buffer's whole store when it
// makes one (about 0.8 s a GiB), so each is made in one go with its data.
struct CachedRenderer::VertexFill {
  struct Chunk {
    std::size_t buffer = 0;
    std::size_t points = 0;
    std::unique_ptr<CachedVertex[]> vertices;
  };
  std::uint64_t revision = 0;
  bool smooth = false;  // the normals' shading
  CachedLayout layout;
  int bandsPerBuffer = 0;
  // Each buffer's first and last (excluded) point column.
  std::vector<std::pair<int, int>> columns;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Chunk> ready;
  std::size_t copied = 0;  // buffers made in GL
  bool started = false;    // the step has begun
  bool ended = false;      // the step has ended, whatever it made
  bool stopped = false;    // the GUI thread wants no more

  // Runs on the worker: fills every buffer's vertices, waiting while
  // kChunksAhead are not yet copied, and returns once all are copied or it
  // is stopped.
  void produce(const TerrainGrid& grid, Preparation& p) {
    const auto wait = [&](auto done) {
      std::unique_lock<std::mutex> lock(mutex);
      while (!done() && !stopped && !p.cancelled()) changed.wait_for(lock, std::chrono::milliseconds(10));
      return !stopped && !p.cancelled();
    };
    for (std::size_t k = 0; k < columns.size(); ++k) {
      if (!wait([&] { return ready.size() < kChunksAhead; })) return;
      const int first = columns[k].first, n = columns[k].second - columns[k].first;
      Chunk chunk;
      chunk.buffer = k;
      chunk.points = static_cast<std::size_t>(n) * layout.columnPoints;
      chunk.vertices.reset(new (std::nothrow) CachedVertex[chunk.points]);
      if (!chunk.vertices) {
        std::lock_guard<std::mutex> lock(mutex);
        stopped = true;
        return;
      }
      CachedVertex* out = chunk.vertices.get();
      const std::size_t stride = static_cast<std::size_t>(layout.columnPoints);
      parallelFor(static_cast<std::size_t>(n), backgroundThreads(), [&](std::size_t q) {
        fillCachedStride(layout, grid, first + static_cast<int>(q), out + q * stride, smooth);
      });
      {
        std::lock_guard<std::mutex> lock(mutex);
        ready.push_back(std::move(chunk));
      }
      changed.notify_all();
      p.report("Building the exact geometry", static_cast<double>(k + 1) / static_cast<double>(columns.size()));
    }
    wait([&] { return copied == columns.size(); });
  }
};

bool CachedRenderer::backgroundStep(const TerrainGrid& grid, Preparation::Step& step) {
  if (!grid.hasCells()) return false;
  const bool needBlocks = !(haveBlocks_ && blocksRevision_ == grid.revision());
  dropFill();
  std::shared_ptr<VertexFill> fill;
  CachedLayout layout;
  const bool cached = state_ == State::kCached && source_.revision == grid.revision();
  if (!cached && planCachedLayout(grid.width(), grid.height(), layout) &&
      geometryBytesFor(grid.width(), grid.height()) <= budget_) {
    fill = std::make_shared<VertexFill>();
    fill->revision = grid.revision();
    fill->smooth = smooth_;
    fill->layout = layout;
    fill->bandsPerBuffer = bandsPerBufferFor(layout, std::min(bufferLimit_, chunkBytes_));
    const int buffers = (layout.bandCount + fill->bandsPerBuffer - 1) / fill->bandsPerBuffer;
    for (int k = 0; k < buffers; ++k) {
      const int first = k * fill->bandsPerBuffer * layout.bandColumns;
      fill->columns.emplace_back(first, std::min(layout.width, first + fill->bandsPerBuffer * layout.bandColumns + 1));
    }
    fill_ = fill;
  }
  if (!needBlocks && !fill) return false;
  std::shared_ptr<PendingBlocks> pending;
  if (needBlocks) {
    pending = std::make_shared<PendingBlocks>();
    pending->revision = grid.revision();
  }
  pending_ = pending;
  step.name = needBlocks ? "Finding the visible blocks" : "Building the exact geometry";
  step.run = [&grid, pending, fill](Preparation& p) {
    if (fill) {
      std::lock_guard<std::mutex> lock(fill->mutex);
      fill->started = true;
    }
    if (pending)
      pending->complete = buildCellBlocksInParallel(
          grid, kBlockCells, backgroundThreads(), pending->blocks, [&p](double share) { p.report(share); },
          p.cancelFlag());
    if (fill && !p.cancelled()) fill->produce(grid, p);
    if (fill) {
      {
        std::lock_guard<std::mutex> lock(fill->mutex);
        fill->ended = true;
      }
      fill->changed.notify_all();
    }
  };
  return true;
}

void CachedRenderer::takePrepared(const TerrainGrid& grid) {
  if (pending_ && pending_->complete && pending_->revision == grid.revision())
    adoptBlocks(pending_->revision, std::move(pending_->blocks));
  pending_.reset();
}

void CachedRenderer::takeSlice(const TerrainGrid& grid, double seconds) {
  if (!fill_ || fillFailed_ || fill_->revision != grid.revision()) return;
  VertexFill& fill = *fill_;
  const void* context = glXGetCurrentContext();
  const auto fail = [&] {
    fillFailed_ = true;
    {
      std::lock_guard<std::mutex> lock(fill.mutex);
      fill.stopped = true;
    }
    fill.changed.notify_all();
    for (GlBuffer& buffer : fillBuffers_) context == fillContext_ ? buffer.release() : buffer.abandon();
    fillBuffers_.clear();
  };
  if (!fillContext_) {
    fillContext_ = context;
    if (!context || !haveBufferObjects()) return fail();
    fillBuffers_ = std::vector<GlBuffer>(fill.columns.size());
  } else if (context != fillContext_ || (fillBuffers_.front().name() != 0 && !glIsBuffer(fillBuffers_.front().name()))) {
    return fail();
  }
  const double start = steadySeconds();
  for (;;) {
    VertexFill::Chunk chunk;
    {
      std::lock_guard<std::mutex> lock(fill.mutex);
      if (fill.ready.empty()) break;
      chunk = std::move(fill.ready.front());
      fill.ready.pop_front();
    }
    const bool made =
        fillBuffers_[chunk.buffer].allocate(GL_ARRAY_BUFFER, chunk.points * sizeof(CachedVertex), chunk.vertices.get());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (!made) return fail();
    {
      std::lock_guard<std::mutex> lock(fill.mutex);
      ++fill.copied;
    }
    fill.changed.notify_all();
    if (steadySeconds() - start >= seconds) break;
  }
}

void CachedRenderer::dropFill() {
  if (fill_) {
    {
      std::lock_guard<std::mutex> lock(fill_->mutex);
      fill_->stopped = true;
    }
    fill_->changed.notify_all();
  }
  const bool sameContext = fillContext_ && fillContext_ == glXGetCurrentContext() && !fillBuffers_.empty() &&
                           glIsBuffer(fillBuffers_.front().name());
  for (GlBuffer& buffer : fillBuffers_) sameContext ? buffer.release() : buffer.abandon();
  fillBuffers_.clear();
  fill_.reset();
  fillContext_ = nullptr;
  fillFailed_ = false;
}

bool CachedRenderer::adoptFill(const TerrainGrid& grid) {
  if (!fill_ || fill_->revision != grid.revision() || fill_->smooth != smooth_ || fillFailed_ ||
      (fillContext_ && fillContext_ != glXGetCurrentContext()) || !(fill_->layout == layout_) ||
      bandsPerBufferFor(layout_, bufferLimit_) < fill_->bandsPerBuffer) {
    dropFill();
    return false;
  }
  VertexFill& fill = *fill_;
  // A frame that needs the exact picture now waits for the rest, copying
  // it as it comes.
  for (;;) {
    takeSlice(grid, 1.0);
    if (fillFailed_) break;
    std::unique_lock<std::mutex> lock(fill.mutex);
    if (fill.copied == fill.columns.size() || !fill.started || (fill.ended && fill.ready.empty())) break;
    if (fill.ready.empty()) fill.changed.wait_for(lock, std::chrono::milliseconds(5));
  }
  bool complete = false;
  {
    std::lock_guard<std::mutex> lock(fill.mutex);
    complete = fill.copied == fill.columns.size();
  }
  if (!complete || fillFailed_ || !fillContext_) {
    dropFill();
    return false;
  }
  bandsPerBuffer_ = fill.bandsPerBuffer;
  vertices_.swap(fillBuffers_);
  fillBuffers_.clear();
  fill_.reset();
  fillContext_ = nullptr;
  bool ok = false;
  try {
    ok = buildIndices();
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  if (!ok) releaseGeometry();
  return ok;
}
