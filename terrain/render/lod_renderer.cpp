// Buffer objects, multitexture and combiners are GL 1.3 to 1.5; Mesa's
// libGL exports them directly.
#define GL_GLEXT_PROTOTYPES 1
#include "terrain/render/lod_renderer.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>
#include <utility>

#include "terrain/lod/lod_features.h"
#include "terrain/render/lod_texture_units.h"
#include "terrain/render/lod_view_gl.h"
#include "terrain/lod/lod_select.h"
#include "terrain/work/clock.h"

namespace {

// While a buffer object is bound, GL reads its pointer arguments as byte offsets into that buffer.
const void* bufferOffset(std::size_t bytes) { return reinterpret_cast<const void*>(bytes); }

// The ramp's texture coordinate from a chunk's own z: the exact picture's
// plane over the grid's frame, taken through the chunk's scale and origin.
void rampPlane(const double grid[4], const LodChunk& c, double s, double out[4]) {
  out[0] = grid[0] * s;
  out[1] = grid[1] * s;
  out[2] = grid[2] * c.zStep;
  out[3] = grid[0] * c.x0 * s + grid[1] * c.y0 * s + grid[2] * c.zBase + grid[3];
}

// True when the eye, in the grid's frame, is over the grid and below the
// grid point nearest under it.
bool eyeUnderground(const LodMesh& m, const TerrainGrid& grid, const Vec3& eye) {
  const double s = m.spacing;
  const int eyeI = static_cast<int>(std::lround(eye.x / s)), eyeJ = static_cast<int>(std::lround(eye.y / s));
  return eyeI >= 0 && eyeJ >= 0 && eyeI < m.width && eyeJ < m.height && eye.z < grid.vertex(eyeI, eyeJ).z;
}

// Loads the chunk's frame composed with the view in double precision: in
// GL's single precision the view's large translation cancels against the
// chunk's origin differently for each chunk, and the edges two chunks
// share no longer meet exactly.
void loadChunkView(const LodView& view, const LodChunk& c, double s) {
  const double origin[3] = {c.x0 * s, c.y0 * s, c.zBase}, scale[3] = {s, s, c.zStep};
  double chunkView[16];
  for (int r = 0; r < 4; ++r) {
    chunkView[12 + r] = view.modelview[12 + r];
    for (int axis = 0; axis < 3; ++axis) {
      chunkView[axis * 4 + r] = view.modelview[axis * 4 + r] * scale[axis];
      chunkView[12 + r] += view.modelview[axis * 4 + r] * origin[axis];
    }
  }
  glLoadMatrixd(chunkView);
}

}  // namespace

struct LodRenderer::Frame {
  LodView view;
  bool textured = false;
  // The height ramp: its texture and its coordinate's plane in the grid's
  // frame, as the exact picture has them on unit 0.
  bool ramp = false;
  GLint rampTexture = 0;
  double rampPlane[4] = {0.0, 0.0, 0.0, 0.0};
  bool wireframe = false;
  Vec3 eye;
  bool underground = false;
  bool cullSurface = false;
  int boundTile = -1;  // whose normal map is bound
};

struct LodRenderer::ChunkBuffers {
  unsigned int vertexBuffer = 0, indexBuffer = 0;
  std::size_t vertexOffset = 0, indexOffset = 0;  // bytes
  std::uint32_t surface = 0, skirt = 0;           // indices
  const std::uint32_t* sides = nullptr;
};

LodRenderer::LodRenderer(TerrainRenderer* exact, std::optional<ContextClaim> claim)
    : exact_(exact ? exact : &reference_), claim_(claim), triangleBudget_(kLodTriangleBudget) {}

LodRenderer::~LodRenderer() {
  // Only the current context's objects can be deleted.
  dropGl(source_.context != nullptr && source_.context == glXGetCurrentContext());
}

std::string LodRenderer::missingFeature() {
  GlFacts facts;
  facts.version = claim_ ? claim_->version : reinterpret_cast<const char*>(glGetString(GL_VERSION));
  facts.extensions = claim_ ? claim_->extensions : reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  glGetIntegerv(GL_MAX_TEXTURE_UNITS, &facts.textureUnits);
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &facts.maxTextureSize);
  return missingLodFeature(facts, kLodTileCells);
}

bool LodRenderer::available() { return missingFeature().empty(); }

std::size_t LodRenderer::gpuBytes() const {
  std::size_t n = nearBytes_;
  for (const Segment& s : segments_) n += s.vertices.bytes() + s.indices.bytes();
  // Tile sizes come from the cell counts because the texels in memory are freed after upload.
  // Three half floats make 6 bytes a cell, so a full 2048 by 2048 tile counts 25165824 bytes.
  if (mesh_)
    for (std::size_t t = 0; t < normalTextures_.size() && t < mesh_->tiles.size(); ++t)
      n += static_cast<std::size_t>(mesh_->tiles[t].cellsI) * mesh_->tiles[t].cellsJ * 6;
  return n;
}

void LodRenderer::dropGl(bool sameContext) {
  for (Segment& s : segments_) {
    if (sameContext) {
      s.vertices.release();
      s.indices.release();
    } else {
      s.vertices.abandon();
      s.indices.abandon();
    }
  }
  for (auto& entry : near_) {
    if (sameContext) {
      entry.second->vertices.release();
      entry.second->indices.release();
    } else {
      entry.second->vertices.abandon();
      entry.second->indices.abandon();
    }
  }
  if (sameContext && !normalTextures_.empty())
    glDeleteTextures(static_cast<GLsizei>(normalTextures_.size()), normalTextures_.data());
  segments_.clear();
  normalTextures_.clear();
  near_.clear();
  nearBytes_ = 0;
  allocated_ = false;
  failed_ = false;
  uploadedChunks_ = 0;
  normalTile_ = 0;
  normalRows_ = 0;
  normalMade_ = false;
  smoothNormals_ = false;
}

void LodRenderer::syncSource(const TerrainGrid& grid) {
  const GlSource now = currentGlSource(grid.revision());
  // A buffer name that no longer exists means the context was replaced.
  const bool lost = allocated_ && !failed_ && !normalTextures_.empty() && !glIsTexture(normalTextures_[0]);
  if (now == source_ && !lost) return;
  dropGl(source_.context == now.context && !lost);
  // Data of this revision whose upload let the memory copy go is rebuilt.
  if (mesh_ && (mesh_->revision != grid.revision() || released_)) mesh_.reset();
  released_ = false;
  source_ = now;
}

// More than a query: a changed context or grid revision makes it drop GL objects, and possibly the
// mesh, before it answers.
bool LodRenderer::hasMeshFor(const TerrainGrid& grid) {
  syncSource(grid);
  return mesh_ && mesh_->revision == grid.revision();
}

void LodRenderer::setMesh(std::unique_ptr<LodMesh> mesh) {
  const GlSource now = currentGlSource(mesh ? mesh->revision : 0);
  dropGl(source_.context != nullptr && source_.context == now.context);
  mesh_ = std::move(mesh);
  released_ = false;
  source_ = now;
}

void LodRenderer::render(const TerrainGrid& grid) {
  lastChoice_ = LodChoice{};
  if (!grid.hasCells() || !available()) {
    exact_->render(grid);
    return;
  }
  syncSource(grid);
  if (!mesh_) mesh_ = buildLodMesh(grid);
  if (!mesh_ || !allocate()) {
    exact_->render(grid);
    return;
  }
  if (!ready()) uploadStep(static_cast<std::size_t>(-1));
  if (failed_ || !followShading(grid) || !unitsForColours()) {
    exact_->render(grid);
    return;
  }
  draw(grid);
}

void LodRenderer::renderAtRest(const TerrainGrid& grid) {
  // The picture at rest is not held to the moving frames' triangle budget.
  const double moving = tolerance_;
  const std::size_t budget = triangleBudget_;
  tolerance_ = std::min(moving, kLodRestTolerance);
  triangleBudget_ = 0;
  render(grid);
  tolerance_ = moving;
  triangleBudget_ = budget;
}

// Returns the cached buffers of an on-demand chunk, making them on first use, or null when memory
// or buffers can't be had. The cache keeps ownership; the pointer holds until trimNear or dropGl
// removes the entry.
LodRenderer::Near* LodRenderer::nearChunk(const TerrainGrid& grid, int chunk) {
  auto found = near_.find(chunk);
  if (found != near_.end()) return found->second.get();
  LodChunkGeometry g;
  try {
    g = lodChunkGeometry(*mesh_, grid, chunk);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  auto n = std::make_unique<Near>();
  const bool ok =
      !g.vertices.empty() &&
      n->vertices.allocate(GL_ARRAY_BUFFER, g.vertices.size() * sizeof(LodVertex), g.vertices.data()) &&
      n->indices.allocate(GL_ELEMENT_ARRAY_BUFFER, g.indices.size() * sizeof(std::uint16_t), g.indices.data());
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  // Nothing is cached on failure, so the next frame that chooses the chunk tries again.
  if (!ok) return nullptr;
  n->surfaceIndices = g.surfaceIndices;
  n->skirtIndices = static_cast<std::uint32_t>(g.indices.size()) - g.surfaceIndices;
  std::copy(g.skirtSides, g.skirtSides + 4, n->skirtSides);
  n->bytes = n->vertices.bytes() + n->indices.bytes();
  nearBytes_ += n->bytes;
  ++lastMade_;
  return near_.emplace(chunk, std::move(n)).first->second.get();
}

void LodRenderer::trimNear() {
  if (nearBytes_ <= kLodNearBytes) return;
  std::vector<std::pair<std::uint64_t, int>> byAge;
  // Chunks drawn in this frame are never candidates, so the cache can stay above its limit when
  // one view needs that much.
  for (const auto& entry : near_)
    if (entry.second->lastFrame != frame_) byAge.emplace_back(entry.second->lastFrame, entry.first);
  // Pairs sort by frame first, so the chunks unused for longest go first.
  std::sort(byAge.begin(), byAge.end());
  for (const auto& old : byAge) {
    if (nearBytes_ <= kLodNearBytes) break;
    auto found = near_.find(old.second);
    nearBytes_ -= found->second->bytes;
    near_.erase(found);
  }
}

void LodRenderer::draw(const TerrainGrid& grid) {
  Frame frame;
  frame.view = currentLodView(tolerance_, triangleBudget_);
  choose(frame.view);
  frame.textured = glIsEnabled(GL_TEXTURE_2D) == GL_TRUE;
  frame.ramp = !frame.textured && glIsEnabled(GL_TEXTURE_1D) == GL_TRUE;
  if (frame.ramp) {
    glGetIntegerv(GL_TEXTURE_BINDING_1D, &frame.rampTexture);
    glGetTexGendv(GL_S, GL_OBJECT_PLANE, frame.rampPlane);
  }
  GLint polygonMode[2];
  glGetIntegerv(GL_POLYGON_MODE, polygonMode);
  frame.wireframe = polygonMode[0] == GL_LINE;
  // Skirts hide gaps seen from above the ground; from under it they would
  // only wall the view.
  frame.eye = lodEye(frame.view);
  frame.underground = eyeUnderground(*mesh_, grid, frame.eye);
  // Faces turned away are hidden behind the upper side from above: culling
  // them spares the rasterizer their setup (a sixth to a quarter of the
  // frame at the start camera). Wireframe shows every edge, as the exact
  // picture does.
  frame.cullSurface = !frame.wireframe && lodEyeSeesTopSideOnly(*mesh_, grid, chosen_, frame.view);
  beginChunks(frame);
  for (int k : chosen_) drawChunk(grid, frame, k);
  glLoadMatrixd(frame.view.modelview);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glPopClientAttrib();
  glPopAttrib();
  trimNear();
}

void LodRenderer::choose(const LodView& view) {
  const LodMesh& m = *mesh_;
  const auto start = std::chrono::steady_clock::now();
  chosen_.clear();
  const std::size_t drawable = uploadedChunks_ >= firstOnDemand_ ? m.chunks.size() : uploadedChunks_;
  lastChoice_ = selectLodChunks(m, view, drawable, chosen_);
  lastSelectMs_ = millisecondsSince(start);
  ++frame_;
  lastMade_ = 0;
  lastTriangles_ = 0;
  lastChunks_ = chosen_.size();
}

void LodRenderer::beginChunks(const Frame& frame) {
  glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_LIGHTING_BIT | GL_CURRENT_BIT | GL_POLYGON_BIT);
  glCullFace(GL_BACK);
  glFrontFace(lodFrameMirrors(frame.view) ? GL_CW : GL_CCW);
  if (frame.cullSurface) glEnable(GL_CULL_FACE);
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glDisable(GL_LIGHTING);
  glActiveTexture(GL_TEXTURE0);
  enableTexGen();
  if (!frame.textured) {
    // Unit 0: the cell's normal dotted with the light; unit 1: times the
    // diffuse colour, plus the ambient under the sun.
    const FrameLight light = frameLight(frame.view);
    glDisable(GL_TEXTURE_1D);
    combineWithConstant(GL_DOT3_RGB, GL_TEXTURE, light.encoded);
    glActiveTexture(GL_TEXTURE1);
    if (light.hasAmbient())
      combineWithAmbient(light);
    else
      combineWithConstant(GL_MODULATE, GL_PREVIOUS, light.diffuse);
    if (frame.ramp) {
      // Unit 2: times the ramp.
      glActiveTexture(GL_TEXTURE2);
      glBindTexture(GL_TEXTURE_1D, static_cast<GLuint>(frame.rampTexture));
      glEnable(GL_TEXTURE_1D);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
      glEnable(GL_TEXTURE_GEN_S);
    }
    glActiveTexture(GL_TEXTURE0);
  }
  glEnableClientState(GL_VERTEX_ARRAY);
  glMatrixMode(GL_MODELVIEW);
}

bool LodRenderer::chunkBuffers(const TerrainGrid& grid, int k, ChunkBuffers& out) {
  const LodChunk& c = mesh_->chunks[k];
  if (c.onDemand) {
    Near* n = nearChunk(grid, k);
    if (!n) return false;
    n->lastFrame = frame_;
    out.vertexBuffer = n->vertices.name();
    out.indexBuffer = n->indices.name();
    out.surface = n->surfaceIndices;
    out.skirt = n->skirtIndices;
    out.sides = n->skirtSides;
    return true;
  }
  const Segment& seg = segments_[chunkSegment_[k]];
  out.vertexBuffer = seg.vertices.name();
  out.indexBuffer = seg.indices.name();
  out.vertexOffset = (c.firstVertex - seg.firstVertex) * sizeof(LodVertex);
  out.indexOffset = (c.firstIndex - seg.firstIndex) * sizeof(std::uint16_t);
  out.surface = c.surfaceIndices;
  out.skirt = c.skirtIndices;
  out.sides = c.skirtSides;
  return true;
}

void LodRenderer::placeTexture(Frame& frame, const LodChunk& c) {
  const LodMesh& m = *mesh_;
  if (frame.textured) {
    texGenPlane(GL_S, 0, -c.x0, m.width - 1);
    texGenPlane(GL_T, 1, -c.y0, m.height - 1);
    return;
  }
  if (frame.boundTile != c.tile) {
    glBindTexture(GL_TEXTURE_2D, normalTextures_[c.tile]);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, normalTextures_[c.tile]);
    glActiveTexture(GL_TEXTURE0);
    frame.boundTile = c.tile;
  }
  const LodNormalTile& tile = m.tiles[c.tile];
  // Smooth: texel k's centre on the tile's point k.
  const double half = smoothNormals_ ? 0.5 : 0.0, extra = smoothNormals_ ? 1.0 : 0.0;
  texGenPlane(GL_S, 0, tile.i0 - c.x0 - half, tile.cellsI + extra);
  texGenPlane(GL_T, 1, tile.j0 - c.y0 - half, tile.cellsJ + extra);
  if (frame.ramp) {
    double plane[4];
    rampPlane(frame.rampPlane, c, m.spacing, plane);
    glActiveTexture(GL_TEXTURE2);
    glTexGendv(GL_S, GL_OBJECT_PLANE, plane);
    glActiveTexture(GL_TEXTURE0);
  }
}

void LodRenderer::drawChunk(const TerrainGrid& grid, Frame& frame, int k) {
  const LodChunk& c = mesh_->chunks[k];
  ChunkBuffers b;
  if (!chunkBuffers(grid, k, b) || b.surface == 0) return;
  lastTriangles_ += b.surface / 3;
  placeTexture(frame, c);
  loadChunkView(frame.view, c, mesh_->spacing);
  glBindBuffer(GL_ARRAY_BUFFER, b.vertexBuffer);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.indexBuffer);
  glVertexPointer(3, GL_SHORT, sizeof(LodVertex), bufferOffset(b.vertexOffset));
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.surface), GL_UNSIGNED_SHORT, bufferOffset(b.indexOffset));
  if (!frame.wireframe && !frame.underground && b.skirt > 0)
    drawSkirts(frame, c, b.sides, b.indexOffset + b.surface * sizeof(std::uint16_t));
}

void LodRenderer::drawSkirts(const Frame& frame, const LodChunk& c, const std::uint32_t sides[4],
                             std::size_t offset) {
  // Each side is a vertical wall facing outward, seen from the front with
  // the eye beyond its plane. From below all of the chunk the gap shows
  // from its own side instead, onto the wall's back.
  const Vec3& eye = frame.eye;
  const bool below = eye.z < c.groundLow;
  const bool beyond[4] = {eye.x < c.box.min[0], eye.x > c.box.max[0], eye.y < c.box.min[1], eye.y > c.box.max[1]};
  if (!frame.cullSurface) glEnable(GL_CULL_FACE);
  if (below) glCullFace(GL_FRONT);
  for (int side = 0; side < 4; ++side) {
    if (beyond[side] != below && sides[side] > 0)
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(sides[side]), GL_UNSIGNED_SHORT, bufferOffset(offset));
    offset += sides[side] * sizeof(std::uint16_t);
  }
  if (below) glCullFace(GL_BACK);
  if (!frame.cullSurface) glDisable(GL_CULL_FACE);
}
