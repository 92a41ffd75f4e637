// Buffer objects are GL 1.5; Mesa's libGL exports them directly.
#define GL_GLEXT_PROTOTYPES 1
#include "terrain/render/lod_renderer.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

#include <algorithm>
#include <new>
#include <vector>

#include "terrain/lod/lod_normals.h"

// The upload of a mesh into the current context: its stored chunks'
// buffers and the normal map's textures, in budgeted steps.

bool LodRenderer::allocate() {
  // Later calls only report whether anything has failed, so uploadStep can ask at every step.
  if (allocated_) return !failed_;
  allocated_ = true;
  const LodMesh& m = *mesh_;
  // Segments of whole chunks, each within the buffer limit.
  chunkSegment_.assign(m.chunks.size(), -1);
  // Starts past the last chunk, so the minimum below still holds when no chunk is made on demand.
  firstOnDemand_ = m.chunks.size();
  prefixChunks_ = 0;
  for (std::size_t k = 0; k < m.chunks.size(); ++k) {
    const LodChunk& c = m.chunks[k];
    if (c.onDemand) {
      firstOnDemand_ = std::min(firstOnDemand_, k);
      continue;
    }
    // The prefix runs up to the last stored chunk of level 2 or less and takes in whatever lies
    // before it: levels 1, 2, 5, 2, 6 give a prefix of 4.
    if (c.level <= 2) prefixChunks_ = k + 1;
    const std::size_t vertexBytes = c.vertexCount * sizeof(LodVertex);
    const std::size_t indexBytes = (c.surfaceIndices + c.skirtIndices) * sizeof(std::uint16_t);
    // Either buffer going over the limit opens a new segment. A chunk too large by itself still
    // gets one, since a fresh segment takes its first chunk untested.
    if (segments_.empty() || (segments_.back().vertexCount * sizeof(LodVertex) + vertexBytes > kLodBufferBytes) ||
        (segments_.back().indexCount * sizeof(std::uint16_t) + indexBytes > kLodBufferBytes)) {
      segments_.emplace_back();
      segments_.back().firstChunk = k;
      segments_.back().firstVertex = c.firstVertex;
      segments_.back().firstIndex = c.firstIndex;
    }
    Segment& s = segments_.back();
    s.lastChunk = k + 1;
    // Measured from the segment's start to this chunk's end, not summed, so it matches the offsets
    // sendChunks writes at: a segment from vertex 100 with a chunk of 40 at 160 holds 100.
    s.vertexCount = c.firstVertex + c.vertexCount - s.firstVertex;
    s.indexCount = c.firstIndex + c.surfaceIndices + c.skirtIndices - s.firstIndex;
    chunkSegment_[k] = static_cast<int>(segments_.size() - 1);
  }
  // The segments' buffers and the normal map's tiles are made as their
  // contents go up.
  normalTextures_.assign(m.tiles.size(), 0);
  glGenTextures(static_cast<GLsizei>(normalTextures_.size()), normalTextures_.data());
  return !failed_;
}

// Buffer and texture names mean nothing in another context. Once a tile's texels have been freed
// the mesh cannot be sent again, so it is let go too, and uploadStep then finds nothing to do.
void LodRenderer::followContext() {
  if (!mesh_ || glXGetCurrentContext() == source_.context) return;
  // Another context: what went to the old one is gone with it.
  dropGl(false);
  if (released_) mesh_.reset();
  released_ = false;
  source_.context = glXGetCurrentContext();
}

// True means that no further step is of use, which covers a missing mesh and a failure as well as
// a finished upload; ready tells whether there is something to draw.
bool LodRenderer::uploadStep(std::size_t maxBytes) {
  followContext();
  if (!mesh_ || !available() || !allocate()) return true;
  LodMesh& m = *mesh_;
  // At least one byte, so that a step called with 0 still gets one piece further.
  std::size_t budget = std::max<std::size_t>(maxBytes, 1);
  const std::size_t staticEnd = std::min(firstOnDemand_, m.chunks.size());
  // The coarsest levels first, then the normal map, then the rest.
  uploadChunks(std::min(prefixChunks_, staticEnd), budget);
  if (failed_) return true;
  if (budget > 0 && normalTile_ < m.tiles.size()) uploadNormals(maxBytes, budget);
  if (failed_) return true;
  // The finer chunks wait until every normal tile is up, because ready needs the tiles but not
  // these chunks.
  if (normalTile_ == m.tiles.size()) uploadChunks(staticEnd, budget);
  if (failed_) return true;
  const bool done = normalTile_ == m.tiles.size() && uploadedChunks_ >= staticEnd;
  if (done) {
    // Swapping with an empty vector gives the memory back, where clear would keep the capacity.
    std::vector<LodVertex>().swap(m.vertices);
    std::vector<std::uint16_t>().swap(m.indices);
  }
  return done;
}

bool LodRenderer::makeSegmentStore(Segment& s) {
  if (s.vertices.name() != 0) return true;
  // The software GL clears a new buffer's store, about a second a
  // gigabyte: each segment's comes with the step that first fills it.
  if (s.vertices.allocate(GL_ARRAY_BUFFER, std::max<std::size_t>(1, s.vertexCount * sizeof(LodVertex)), nullptr) &&
      s.indices.allocate(GL_ELEMENT_ARRAY_BUFFER, std::max<std::size_t>(1, s.indexCount * sizeof(std::uint16_t)),
                         nullptr))
    return true;
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  // Ends the whole upload: uploadStep returns true from now on and ready stays false.
  failed_ = true;
  return false;
}

void LodRenderer::uploadChunks(std::size_t end, std::size_t& budget) {
  const LodMesh& m = *mesh_;
  while (budget > 0 && uploadedChunks_ < end) {
    // A run of chunks of one segment within the budget, at least one.
    const std::size_t first = uploadedChunks_;
    if (chunkSegment_[first] < 0) {
      ++uploadedChunks_;
      continue;
    }
    Segment& s = segments_[chunkSegment_[first]];
    if (!makeSegmentStore(s)) return;
    std::size_t last = first, bytes = 0;
    // The first chunk goes whatever its size, and the last may overshoot: with a budget of 100 and
    // chunks of 60 bytes, two go up and the budget drops to 0.
    while (last < end && last < s.lastChunk && (last == first || bytes < budget)) {
      const LodChunk& c = m.chunks[last];
      bytes += c.vertexCount * sizeof(LodVertex) + (c.surfaceIndices + c.skirtIndices) * sizeof(std::uint16_t);
      ++last;
    }
    sendChunks(s, first, last);
    uploadedChunks_ = last;
    budget = bytes >= budget ? 0 : budget - bytes;
  }
}

// Sends chunks [first, last) with one call per buffer. They must be a non-empty run within segment
// s, whose stores exist already, and lie one after another in the mesh's arrays.
void LodRenderer::sendChunks(const Segment& s, std::size_t first, std::size_t last) {
  const LodMesh& m = *mesh_;
  const LodChunk &a = m.chunks[first], &b = m.chunks[last - 1];
  const std::size_t v0 = a.firstVertex, v1 = b.firstVertex + b.vertexCount;
  const std::size_t i0 = a.firstIndex, i1 = b.firstIndex + b.surfaceIndices + b.skirtIndices;
  glBindBuffer(GL_ARRAY_BUFFER, s.vertices.name());
  glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>((v0 - s.firstVertex) * sizeof(LodVertex)),
                  static_cast<GLsizeiptr>((v1 - v0) * sizeof(LodVertex)), &m.vertices[v0]);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.indices.name());
  glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>((i0 - s.firstIndex) * sizeof(std::uint16_t)),
                  static_cast<GLsizeiptr>((i1 - i0) * sizeof(std::uint16_t)), &m.indices[i0]);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

bool LodRenderer::makeNormalStore(const LodNormalTile& tile) {
  glBindTexture(GL_TEXTURE_2D, normalTextures_[normalTile_]);
  // The default minifying filter needs smaller levels, without which the texture would count as
  // incomplete; only level 0 is made here.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Older errors go first, so that the check below speaks for this allocation alone.
  clearGLErrors();
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB16F, tile.cellsI, tile.cellsJ, 0, GL_RGB, GL_HALF_FLOAT, nullptr);
  if (glGetError() != GL_NO_ERROR) {
    failed_ = true;
    return false;
  }
  // Remembered between steps, as the rows may only start to go up in the next one.
  normalMade_ = true;
  return true;
}

void LodRenderer::uploadNormals(std::size_t maxBytes, std::size_t& budget) {
  LodMesh& m = *mesh_;
  glPushAttrib(GL_TEXTURE_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  // A texel is three 2-byte halves, so a row of 5 takes 30 bytes; the default alignment of 4 would
  // step 32 and shear the picture.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
  while (budget > 0 && normalTile_ < m.tiles.size()) {
    LodNormalTile& tile = m.tiles[normalTile_];
    if (normalRows_ == 0 && !normalMade_) {
      // Making a tile's store takes a while: a step of its own.
      if (!makeNormalStore(tile)) break;
      // Only an unlimited upload goes straight on to the rows. The budget left over is not spent
      // on chunks, since the tile is not finished.
      if (maxBytes != static_cast<std::size_t>(-1)) break;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(tile.cellsI) * 6;
    // Whole rows only, and at least one: a budget of 1000 with 64 cells a row, 384 bytes, sends 2
    // rows.
    const std::size_t rows =
        std::min<std::size_t>(tile.cellsJ - normalRows_, std::max<std::size_t>(1, budget / rowBytes));
    glBindTexture(GL_TEXTURE_2D, normalTextures_[normalTile_]);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, static_cast<GLint>(normalRows_), tile.cellsI, static_cast<GLsizei>(rows),
                    GL_RGB, GL_HALF_FLOAT, &tile.rgb[normalRows_ * tile.cellsI * 3]);
    normalRows_ += rows;
    budget = rows * rowBytes >= budget ? 0 : budget - rows * rowBytes;
    if (normalRows_ == static_cast<std::size_t>(tile.cellsJ)) {
      // The context holds it now.
      std::vector<std::uint16_t>().swap(tile.rgb);
      // From here on the mesh cannot be uploaded to another context; followContext reads this.
      released_ = true;
      ++normalTile_;
      normalRows_ = 0;
      normalMade_ = false;
    }
  }
  glPopClientAttrib();
  glPopAttrib();
}

// Refills the normal tiles when GL's shade model has changed since they were made, all in one call
// and without a budget. The texels are worked out again from the grid, since the mesh's own were
// freed after upload.
bool LodRenderer::followShading(const TerrainGrid& grid) {
  const bool smooth = smoothShadeModel();
  if (smooth == smoothNormals_) return true;
  glPushAttrib(GL_TEXTURE_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
  clearGLErrors();
  bool ok = true;
  // Caught here so that the two attribute stacks are popped even when memory runs out.
  try {
    ok = fillShadedNormals(grid, smooth);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  glPopClientAttrib();
  glPopAttrib();
  // Set on failure too, so the same refill is not tried at every frame.
  smoothNormals_ = smooth;
  if (!ok) failed_ = true;
  return ok;
}

bool LodRenderer::fillShadedNormals(const TerrainGrid& grid, bool smooth) {
  bool ok = true;
  for (std::size_t t = 0; ok && t < mesh_->tiles.size(); ++t) {
    // The tile's place only: its uploaded texels were let go.
    LodNormalTile tile;
    tile.i0 = mesh_->tiles[t].i0;
    tile.j0 = mesh_->tiles[t].j0;
    tile.cellsI = mesh_->tiles[t].cellsI;
    tile.cellsJ = mesh_->tiles[t].cellsJ;
    if (smooth)
      tile.rgb = lodbuild::pointNormalTexels(grid, tile, 0);
    else
      lodbuild::fillNormals(grid, tile, 0);
    // Smooth normals take one texel more each way, 65 x 65 for 64 x 64 cells, and are blended
    // between; flat ones keep one texel per cell, unblended.
    const GLint filter = smooth ? GL_LINEAR : GL_NEAREST, extra = smooth ? 1 : 0;
    glBindTexture(GL_TEXTURE_2D, normalTextures_[t]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    // The size changes with the shading, so the store is made anew rather than overwritten.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB16F, tile.cellsI + extra, tile.cellsJ + extra, 0, GL_RGB, GL_HALF_FLOAT,
                 tile.rgb.data());
    ok = glGetError() == GL_NO_ERROR;
  }
  return ok;
}

// The light takes units 0 and 1, so a 1D texture needs a third. With 2D texturing enabled as well
// GL ignores the 1D one, and the question does not arise.
bool LodRenderer::unitsForColours() {
  if (glIsEnabled(GL_TEXTURE_2D) == GL_TRUE || glIsEnabled(GL_TEXTURE_1D) != GL_TRUE) return true;
  GLint units = 0;
  glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
  return units >= 3;
}

bool LodRenderer::ready() {
  if (!mesh_ || !allocated_ || failed_) return false;
  // The coarse prefix is enough to draw from, so frames can start while finer chunks are still
  // going up. The minimum is the same bound uploadStep stops at.
  return normalTile_ == mesh_->tiles.size() && uploadedChunks_ >= std::min(prefixChunks_, firstOnDemand_);
}
